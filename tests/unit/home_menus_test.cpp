// The home screen with its menus in place: a key still held when a menu
// closes goes on to the home screen's later tests in the same turn.
#include <algorithm>
#include <filesystem>

#include "screens/screens.hpp"

#include "support/support.hpp"

namespace yq::test {
namespace {

using HomeMenus = GameTest;

bool is_home(const Frame& f) {
    return f.contains("请选择想要游玩的章节:");
}
bool is_list(const Frame& f) {
    return f.contains("开始冒险吧!");
}

TEST_F(HomeMenus, LeavingAMenuWithKeyOneHeldOpensTheLevelListAtOnce) {
    struct Case {
        const char* name;
        const char* open;
        const char* menu_heading;
    };
    const Case cases[] = {
        {"achievements", "9", "成就列表(2)"},
        {"notice board", "^Z", "按任意键返回首页"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptBackend fresh;
        set_console(&fresh);
        fresh.hold(c.open).hold("1");
        try {
            home(&fresh);
        } catch (const ScriptEnd&) {}
        const auto& frames = fresh.frames();
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_TRUE(is_home(frames[0]));
        EXPECT_TRUE(frames[1].contains(c.menu_heading));
        EXPECT_FALSE(is_home(frames[1]));
        EXPECT_TRUE(is_list(frames[2]));
    }
}

TEST_F(HomeMenus, KeyOneLetGoBeforeTheMenuClosesLeadsHome) {
    con.hold("9").tap();
    try {
        for (;;)
            home(&con);
    } catch (const ScriptEnd&) {}
    const auto& frames = con.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[1].contains("成就列表(2)"));
    EXPECT_TRUE(is_home(frames[2]));
}

TEST_F(HomeMenus, AchievementsAfterASaveOnlyIfNineIsStillHeld) {
    struct Case {
        const char* name;
        int release_ms; // 9 let go this long after the key wait; 0: held throughout
        bool opens;
    };
    const Case cases[] = {
        {"held through the wait", 0, true},
        {"let go during the wait", 500, false},
        {"let go just before the wait ends", 999, false},
        {"let go just after the wait", 1001, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptBackend fresh;
        set_console(&fresh);
        if (c.release_ms == 0)
            fresh.hold("09");
        else
            fresh.hold_then("09", c.release_ms, "0");
        try {
            home(&fresh);
        } catch (const ScriptEnd&) {}
        EXPECT_TRUE(std::filesystem::exists(dir() / "file" / "userdata.txt"));
        const auto& log = fresh.log();
        auto sleep = std::find(log.begin(), log.end(), "sleep 1000");
        ASSERT_NE(sleep, log.end());
        // The save's message and wait come first, then perhaps the list.
        bool opened = false;
        for (const auto& f : fresh.frames())
            opened = opened || f.contains("成就列表(2)");
        EXPECT_EQ(opened, c.opens);
        if (c.opens) {
            EXPECT_EQ(std::count(sleep, log.end(), "clear"), 1);
            EXPECT_EQ(fresh.frames().size(), 2u);
        } else {
            EXPECT_EQ(fresh.frames().size(), 1u);
        }
        std::filesystem::remove(dir() / "file" / "userdata.txt");
    }
}

TEST_F(HomeMenus, AfterALevelTheHomeScreenComesNext) {
    con.hold("1").hold("4").hold("");
    try {
        for (;;)
            home(&con);
    } catch (const ScriptEnd&) {}
    const auto& frames = con.frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(is_list(frames[1]));
    // Whatever key waits the level has, the list is not drawn again.
    for (std::size_t i = 2; i < frames.size(); ++i)
        EXPECT_FALSE(is_list(frames[i]));
}

TEST_F(HomeMenus, ControlPanelSettingsShowInTheLevelList) {
    // Ctrl+E, page 2, Y, B, then key 1 on the home screen: the list names
    // the locked levels. (Key 1 cannot close the panel: both pages poll it.)
    con.hold("^E").hold("D").hold("Y").hold("B").hold("1");
    try {
        for (;;)
            home(&con);
    } catch (const ScriptEnd&) {}
    EXPECT_TRUE(settings().all_names);
    const Frame& list = con.frames().back();
    EXPECT_TRUE(is_list(list));
    EXPECT_TRUE(list.contains("第二关:千万别手欠!(未解锁)"));
    EXPECT_TRUE(list.contains("第六关:大逃亡(敬请期待)"));
}

} // namespace
} // namespace yq::test
