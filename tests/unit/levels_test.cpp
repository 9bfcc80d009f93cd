// The rules all five levels share, said once and played on each level: the
// intro of a first play with the stories shown, a first win saved before
// the last key wait, a fresh map at every play; and the checks of the
// endings and standings that each level's test lists.
#include <set>

#include "levels/levels.hpp"
#include "state/save.hpp"

#include "support/level_support.hpp"

namespace yq::test {
namespace {

// A level as the shared rules need it: its intro, a winning route and a
// route that changes its map.
struct Rules {
    const char* name;
    LevelPlay play;
    int difficulty;
    std::string intro; // the intro's screen (UTF-8)
    // From the first turn to the win, without the key wait after its text.
    std::string win_route;
    const char* win_first_line;
    bool waits_after_win;
    // Turns that change the map (or, in level 4's simple mode, the spikes),
    // the level still running...
    std::string changing_route;
    // ... and a route after which a line of the screen shows what only a
    // play from the initial map shows.
    std::string fresh_route;
    int fresh_line;
    const char* fresh_text;
    // A turn with no key held draws the same screen again (level 4's
    // spikes move on).
    bool idle_turn_stays;
};
void PrintTo(const Rules& r, std::ostream* os) {
    *os << r.name;
}

const std::string press_on = "按任意键继续游戏";

const Rules levels[] = {
    {"Level1", case1, normal_mode,
     // The text's last byte, a space, makes the empty line above the prompt.
     typed_then("你重重摔落在地上,你环顾四周,发现自己身处在一个黑暗且潮湿的通道中 "
                "你不禁联想到这几天电视播报的人口失踪案件,警方目前没有找到任何线索 "
                "你根本记不清你是怎么来到这里的,不管如何,你打算先从这里出去 "
                "殊不知,你将会在这个亿--点都不坑的矩阵里找到一个惊天的秘密......",
                press_on),
     "S*3 D*5 S D*2 S*2 A*3 S A*4 S A*4", "你生气极了,觉得自己被门戏弄了,你一脚向门踹去", false,
     // The key flees to (6,1); a new play has no key on row 6.
     "S*3 D*5 S D*2 S*2 A*3 S A*4 D*3 W*6", "", 8, "墙          墙墙  墙", true},
    {"Level2", case2, normal_mode,
     typed_then("你的头上出现了一个提示:千万别手欠! "
                "你瞬间回想起在一款名为砚青棠梨坊v2.5.0的游戏里的惨痛经历...... "
                "好在你积攒了足够的经验,继续努力吧!",
                press_on),
     "W T - D", "你发现墙上有一个洞,你钻了过去,眼前豁然开朗", false,
     // The passage walls up (8,1); a new play has it open.
     "W T -", "", 10, "墙  墙墙墙墙墙墙墙墙墙墙", true},
    {"Level3", case3, simple_mode,
     // No line asks for the key, unlike the other levels.
     typed("密码游戏,都玩过吧? 特别是那种靠推理获取信息的游戏? "
           "你钻过那个洞后,眼前豁然开朗,眼前有一扇巨大的密码门 上面显示:请输入3位密码 "
           "继续探索这里,试着找找关于密码的线索吧!"),
     "=SS. =SDDSSDSDDSSAAAASA >137", "你输完密码,石头上突然出现一条裂痕,你掉了下去", true,
     // The candy brings the stone to (10,1); a new play has none there.
     "=SS.", "", 12, "墙    墙墙  墙  墙墙墙墙", true},
    {"Level4Simple", case4, simple_mode,
     typed_then("你发现自己居然回到了自己的房间里 "
                "你还没高兴0.145秒钟,你两边的墙壁就突然向你压了过来 "
                "作为数学天才的你一下子就计算出你还有走6步的时间逃离这里 "
                "请动动你聪明的脑袋,尽快离开这里吧!",
                press_on),
     "=113AAAAAAAA", "你赶紧抓住机会向大门跑去,你进入了一片黑暗中......", true,
     // The spikes halt on rows 0 to 2; a new play has them on row 0 only.
     "=113", "", 2, "墙                          墙", false},
    {"Level4Normal", case4, normal_mode,
     typed_then("你发现自己居然回到了自己的房间里 "
                "你还没高兴0.145秒钟,你两边的墙壁就突然向你压了过来 "
                "作为数学天才的你一下子就计算出你还有走5步的时间逃离这里 "
                "请动动你聪明的脑袋,尽快离开这里吧!",
                press_on),
     "=DDE2 AK", "你开始和发表离谱言论的榆叔争论,但他坚持不听", true,
     // Key 2 puts the figure on (7,10); a new play has none.
     "=DDE2", "", 8, "墙门              我  电    墙", false},
    {"Level5", case5, normal_mode,
     typed_then("你来到了一个黑暗的空间,你根本看不清前面有什么东西, "
                "回去的路也被阻断了,你只能在黑暗中继续探索 "
                "你只能看到以自己为中心一定范围内的路况 你只能尽可能快地离开了...",
                press_on),
     "=SSSDDDSSSSAAA =DDDWWWWWDDDWWDDD =AAASSDSDDWDWDWDDDDSSSSDDDWWWDDDDDSSSDDWWDDWW",
     "在你的不懈努力下,终于找到了这个矩阵的出口", true,
     // The torch is taken; in a new play it lies on (8,1) again.
     "=SSSDDDSSSSAAA", "=SSSDDDSSSSAAA", 0, "你拾取了道具:手电筒x1", true},
};

class LevelRules : public LevelTest, public ::testing::WithParamInterface<Rules> {
  protected:
    int number() const { return number_of(GetParam().play); }

    // Plays the level from the given progress on a console of its own.
    std::vector<Frame> played(std::string_view route, int progress, bool stories) {
        cs[1] = progress;
        return frames_of(GetParam().play, {.difficulty = GetParam().difficulty, .stories = stories},
                         route);
    }
    // The first turn of a play, drawn before any key.
    Frame first_turn() { return played("", number() - 1, false).at(0); }
};

TEST_P(LevelRules, TheIntroComesOnlyWithTheFirstPlayAndTheStoriesShown) {
    const Rules& r = GetParam();
    const Frame start = first_turn();
    // The level current, just passed, and progress 4 and 5 (for level 1,
    // passed long ago).
    for (int progress : std::set<int>{number() - 1, number(), 4, chapter1_passed})
        for (bool stories : {true, false}) {
            SCOPED_TRACE(testing::Message() << "progress " << progress << ", stories " << stories);
            auto frames = played("-", progress, stories);
            ASSERT_EQ(frames.size(), 2u);
            if (progress == number() - 1 && stories) {
                EXPECT_EQ(frames[0].text(), r.intro);
                EXPECT_EQ(frames[0].attribute_of(frames[0].lines().at(0)), bright_magenta);
                if (frames[0].contains(press_on)) {
                    EXPECT_EQ(frames[0].attribute_of(press_on), white);
                }
                EXPECT_EQ(frames[1].gbk(), start.gbk()) << "the level begins after the key";
            } else {
                EXPECT_EQ(frames[0].gbk(), start.gbk()) << "no intro";
                if (r.idle_turn_stays) {
                    EXPECT_EQ(frames[1].gbk(), start.gbk()) << "no key held, nothing changes";
                }
            }
        }
}

TEST_P(LevelRules, AFirstWinIsSavedBeforeTheLastKeyWait) {
    const Rules& r = GetParam();
    cs[1] = number() - 1;
    coin = 120;
    set_settings({.difficulty = r.difficulty, .stories = false});
    script(con, r.win_route);
    bool stopped_at_a_wait = false;
    try {
        EXPECT_EQ(r.play(&con), level::Outcome::won);
    } catch (const ScriptEnd&) {
        // The player leaves at the key wait after the win's text.
        stopped_at_a_wait = true;
    }
    EXPECT_EQ(stopped_at_a_wait, r.waits_after_win);
    EXPECT_EQ(con.steps_left(), 0u);
    EXPECT_EQ(con.screen().lines().at(0), r.win_first_line);
    EXPECT_EQ(cs[1], number());
    EXPECT_EQ(save_file(), out(120, number(), ac[0], reserved_clear));
}

TEST_P(LevelRules, EveryPlayStartsFromTheInitialMap) {
    const Rules& r = GetParam();
    played(r.changing_route, number() - 1, false);
    auto again = played(r.fresh_route, number() - 1, false);
    EXPECT_EQ(again.back().lines().at(static_cast<std::size_t>(r.fresh_line)), r.fresh_text);
}

INSTANTIATE_TEST_SUITE_P(EachLevel, LevelRules, ::testing::ValuesIn(levels), RowName{});

// The rows: each level's test instantiates these with its own.

TEST_P(LevelEnding, EndsWithItsScreenAndOutcomeAndRecordsOnlyAFirstWin) {
    const Ending& e = GetParam();
    const int n = number_of(e.play);
    ASSERT_GT(n, 0) << "not a level of the chapter";
    set_settings(e.settings);
    cs[1] = e.progress;
    coin = 70;
    script(con, e.route);

    std::optional<level::Outcome> outcome;
    try {
        outcome = e.play(&con);
    } catch (const ScriptEnd&) {}
    ASSERT_TRUE(outcome) << "the level was still running when the keys ran out";
    EXPECT_EQ(*outcome, e.outcome);
    EXPECT_EQ(con.steps_left(), 0u) << "the level ended before the last key";

    EXPECT_EQ(con.screen().text(), e.screen);
    EXPECT_EQ(con.screen().attribute_of(con.screen().lines().at(0)), e.first_colour);
    EXPECT_EQ(con.attribute(), white);

    const bool first_win = e.outcome == level::Outcome::won && e.progress == n - 1;
    EXPECT_EQ(cs[1], first_win ? n : e.progress);
    if (first_win || e.saves_achievement) {
        EXPECT_EQ(save_file(), out(70, cs[1], ac[0], reserved_clear));
    } else {
        EXPECT_EQ(save_file(), std::nullopt);
    }
}

TEST_P(LevelStanding, LeavesTheLevelInItsState) {
    const Standing& s = GetParam();
    set_settings(s.settings);
    cs[1] = s.progress;
    script(con, s.route);
    bool returned = true;
    try {
        s.play(&con);
    } catch (const ScriptEnd&) {
        returned = false;
    }
    ASSERT_FALSE(returned) << "the level ended";
    ASSERT_EQ(con.steps_left(), 0u);
    const Frame& last = con.frames().back();
    EXPECT_EQ(turn_of(last).status, s.status);
    EXPECT_EQ(last.attribute_of(s.status), bright_magenta);
    EXPECT_EQ(cells_showing(last, "我"), std::vector<level::Pos>{s.player});
    if (s.item) {
        EXPECT_EQ(cells_showing(last, s.item), s.item_cells);
    }
    EXPECT_EQ(cs[1], s.progress);
    EXPECT_EQ(save_file(), std::nullopt);
}

} // namespace
} // namespace yq::test
