// The home screen and its key tests.
#include "screens/screens.hpp"
#include "state/save.hpp"

#include "support/support.hpp"

namespace yq::test {
namespace {

using Home = GameTest;

TEST_F(Home, LinesAndColoursFollowTheProgress) {
    struct Case {
        int progress;
        const char* chapter;
        int colour;
    };
    // Values 4 and 5 sit on either side of the change: at 4 the chapter is still red and in
    // progress, at 5 it turns green and cleared.
    const Case cases[] = {
        {0, "第一章节:矩阵探秘(冒险中)", bright_red},
        {4, "第一章节:矩阵探秘(冒险中)", bright_red},
        {5, "第一章节:矩阵探秘(已通关)", bright_green},
    };
    for (const auto& c : cases) {
        // A new backend for each case keeps frame 0 the one drawn with that case's progress.
        ScriptBackend fresh;
        set_console(&fresh);
        cs[1] = c.progress;
        // The tap ends the key wait but is no longer held when the keys are tested, so home
        // returns after a single drawing.
        fresh.tap();
        home(&fresh);
        const Frame& f = fresh.frames().at(0);
        auto lines = f.lines();
        ASSERT_GE(lines.size(), 9u);
        EXPECT_EQ(lines[0], "新·砚青棠梨坊");
        EXPECT_EQ(lines[1], "请选择想要游玩的章节:");
        EXPECT_EQ(lines[2], c.chapter);
        EXPECT_EQ(lines[3], "第二章节:敬请期待");
        EXPECT_EQ(lines[4], "成就列表:按下数字9查看");
        EXPECT_EQ(lines[5], "");
        EXPECT_EQ(lines[6], "想要查看游戏动态?按Ctrl+Z查看公告!");
        EXPECT_EQ(lines[7], "按数字0对游戏进度进行存档");
        EXPECT_EQ(lines[8], "冷知识:按下Ctrl+E即可进入控制台!");
        EXPECT_EQ(f.attribute_of(c.chapter), c.colour);
        EXPECT_EQ(f.attribute_of("请选择想要游玩的章节:"), grey);
        EXPECT_EQ(f.attribute_of("第二章节:敬请期待"), grey);
        EXPECT_EQ(f.attribute_of("成就列表:按下数字9查看"), white);
        EXPECT_EQ(f.attribute_of("想要查看游戏动态?"), bright_blue);
        EXPECT_EQ(f.attribute_of("按数字0对游戏进度进行存档"), bright_magenta);
        EXPECT_EQ(f.attribute_of("冷知识:按下Ctrl+E即可进入控制台!"), bright_yellow);
        EXPECT_EQ(fresh.attribute(), white);
    }
}

TEST_F(Home, SaveWritesTheFileAndShowsTheCode) {
    coin = 30;
    cs[1] = 2;
    con.hold("0");
    home(&con);
    // Coins come first and chapter progress second, matching the 30 and 2 set above. The expected
    // code comes from out itself, so this checks what is saved and shown, not the encoding.
    std::string code = out(30, 2, 0, 0);
    EXPECT_EQ(save_file().value_or(""), code);
    const Frame& s = con.screen();
    EXPECT_EQ(s.attribute_of("./file/userdata.txt修改已生效:" + code), red);
    // Scripted time in microseconds: the save's 1000 ms sleep accounts for all of it.
    EXPECT_EQ(con.now_us(), 1'000'000);
    EXPECT_EQ(con.attribute(), white);
    // Saving twice writes the same code again and shows it again.
    con.hold("0");
    home(&con);
    EXPECT_EQ(save_file().value_or(""), code);
    EXPECT_TRUE(con.screen().contains("./file/userdata.txt修改已生效:" + code));
}

TEST_F(Home, FailedSaveSaysSoAndShowsTheCodeToNoteDown) {
    std::filesystem::remove_all(dir() / "file");
    // A plain file now takes the directory's name, so file/userdata.txt cannot be created beneath
    // it and the save has to fail.
    std::ofstream(dir() / "file") << "";
    con.hold("0");
    home(&con);
    std::string code = out(0, 0, 0, 0);
    const Frame& s = con.screen();
    EXPECT_EQ(s.attribute_of("./file/userdata.txt写入失败,请记下读档码:" + code), bright_red);
    EXPECT_FALSE(s.contains("修改已生效"));
    EXPECT_EQ(con.now_us(), 1'000'000);
    EXPECT_EQ(con.attribute(), white);
}

TEST_F(Home, SaveAndItsWaitComeBeforeTheNextTest) {
    // 0 and 9 held together; 9 let go during the save's wait.
    con.hold_then("09", 500, "0");
    home(&con);
    // With 9 released at 500 ms, inside the 1000 ms sleep, its test finds nothing held. Testing 9
    // before saving would open the achievements and log more after the sleep.
    EXPECT_EQ(con.log().back(), "sleep 1000");
    EXPECT_TRUE(save_file().has_value());
}

TEST_F(Home, AKeyLetGoBeforeTheTestsOnlyRedraws) {
    con.tap().tap();
    // The loop has no exit of its own; it ends when the script runs out of keys.
    play([](Handle h) {
        for (;;)
            home(h);
    });
    // Two taps finish two turns, and the third frame is drawn before the wait that finds no key
    // left.
    EXPECT_EQ(con.frames().size(), 3u);
    EXPECT_EQ(con.frames()[0].text(), con.frames()[2].text());
    EXPECT_FALSE(save_file().has_value());
}

TEST_F(Home, RunStartsWithTheLoginAndClearsProgress) {
    // Starts at a value other than the expected 3, so the check below passes only if the run
    // itself changes it.
    cs[1] = 4;
    con.type("xcan");
    play(run);
    EXPECT_EQ(cs[1], 3);
    ASSERT_EQ(con.frames().size(), 1u);
    EXPECT_EQ(con.frames()[0].lines()[0], "新·砚青棠梨坊");
}

} // namespace
} // namespace yq::test
