// The achievements list in its locked and unlocked forms.
#include "screens/screens.hpp"

#include "support/support.hpp"

namespace yq::test {
namespace {

using Achievements = GameTest;

// The list is drawn once per flag value, so the same twelve lines are compared in full and only
// the first entry, its colour, its condition and its description vary with ac[0].
TEST_F(Achievements, FirstAchievementShowsItsSecretOnlyOnceEarned) {
    struct Case {
        int flag;
        const char* entry;
        int colour;
        const char* condition;
        const char* description;
    };
    const Case cases[] = {
        {0, "成就1:[数学天才!](未解锁)", grey, "获得条件:-", "描述:-"},
        {1, "成就1:[数学天才!](已解锁)", bright_green, "获得条件:在第四关内使用电视收听榆叔的发言",
         "描述:谁教你这么计算的???"},
        // Only 1 counts as earned.
        {2, "成就1:[数学天才!](未解锁)", grey, "获得条件:-", "描述:-"},
    };
    // Each case has a console of its own, because frames and pauses add up in a backend:
    // frames().at(0) must be this case's screen and not the first case's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        ScriptBackend fresh;
        set_console(&fresh);
        ac[0] = c.flag;
        fresh.tap();
        atimet(&fresh);
        EXPECT_EQ(fresh.pauses(), 1);
        // The single tap must be used up by the single wait. A second wait would run the script
        // out, and the ScriptEnd it throws is not caught here.
        EXPECT_EQ(fresh.steps_left(), 0u);
        const Frame& f = fresh.frames().at(0);
        auto lines = f.lines();
        // An assertion, since the checks below index up to lines[11].
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(lines[0], "成就列表(2)");
        EXPECT_EQ(lines[1], c.entry);
        EXPECT_EQ(lines[2], "获得难度:简单");
        EXPECT_EQ(lines[3], c.condition);
        EXPECT_EQ(lines[4], c.description);
        EXPECT_EQ(lines[5], "成就2:[极限拉扯I](未制作)");
        EXPECT_EQ(lines[6], "获得难度:中等");
        EXPECT_EQ(lines[7], "获得条件:-");
        EXPECT_EQ(lines[8], "描述:-");
        EXPECT_EQ(lines[9], "");
        EXPECT_EQ(lines[10], "按任意键返回首页");
        EXPECT_EQ(lines[11], "");
        EXPECT_EQ(f.attribute_of("成就列表(2)"), bright_blue);
        EXPECT_EQ(f.attribute_of(c.entry), c.colour);
        EXPECT_EQ(f.attribute_of("获得难度:简单"), white);
        EXPECT_EQ(f.attribute_of(c.description), white);
        EXPECT_EQ(f.attribute_of("成就2:[极限拉扯I](未制作)"), grey);
        EXPECT_EQ(f.attribute_of("获得难度:中等"), white);
        EXPECT_EQ(f.attribute_of("按任意键返回首页"), white);
        EXPECT_EQ(fresh.attribute(), white);
        // Showing the list must leave the flag as it was: a 2 stays 2 and is not tidied into 0 or
        // 1.
        EXPECT_EQ(ac[0], c.flag);
    }
}

TEST_F(Achievements, AnyKeyLeadsBackWithoutAClear) {
    // The home screen clears before opening the list; the list itself only
    // draws and waits, whatever key ends the wait.
    con.hold("B9");
    atimet(&con);
    EXPECT_EQ(con.clears(), 0);
    EXPECT_EQ(con.pauses(), 1);
}

} // namespace
} // namespace yq::test
