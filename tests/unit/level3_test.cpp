// Level 3, the password maze, played as a player would on the scripted
// console. Its intro, its first win and its fresh map are the rules of
// every level (levels_test.cpp).
#include "levels/levels.hpp"
#include "state/save.hpp"

#include "support/level_support.hpp"
#include "support/passing_console.hpp"

namespace yq::test {
namespace {

using level::Outcome;
using level::Pos;

// The map starts below the status line and an empty line; a cell is two
// bytes wide.
Frame::Cell at(const Frame& f, int row, int col) {
    return f.cell(2 + row, 2 * col);
}
std::string glyph(const Frame& f, int row, int col) {
    return at(f, row, col).glyph;
}

// Simple mode: down onto the good candy (its text waits for a key), then
// from (3,1) round the poisoned candy to the stone at (10,1).
const std::string to_candy = "=SS. ";
const std::string candy_to_stone = "=SDDSSDSDDSSAAAASA ";
const std::string stone = to_candy + candy_to_stone;
// Normal mode: onto (1,3), then seven pushes, the last one walking into
// the opened wall, and on to the monster at (10,1).
const std::string seven_pushes = "D*2 D*7 ";
const std::string monster = seven_pushes + "=DDDSSAAAASSSDSSSAASA ";
// Simple mode: across to the flower at (6,10), then up to the door.
const std::string to_flower = "=DDSSSSDDDSDDDD ";
const std::string flower_to_door = "=WWWWW ";
// The ending screen's key wait.
const std::string any_key = "- ";

const char* const right_ending = "你输完密码,石头上突然出现一条裂痕,你掉了下去";
const char* const wrong_ending = "你输完密码,却只听见一阵刺耳的警报声:";
const char* const lost_prompt = "过关失败,按任意键返回主页";
const char* const won_prompt = "按任意键返回首页";

// The endings' texts, as typed.
const char* const right_text = "你输完密码,石头上突然出现一条裂痕,你掉了下去 "
                               "再次睁开眼时,你发现自己身处一个温馨的房间 "
                               "难道......你已经回到家了吗?";
const char* const wrong_text = "你输完密码,却只听见一阵刺耳的警报声: 密码错误!密码错误! "
                               "地上突然裂开一个口子,你尖叫着掉了下去";
const char* const poison_text = "你发现了一颗糖果,你高兴极了, 觉得多吃这些糖果能让你变成超人 "
                                "你一口吞下了糖果,不久就腹痛难忍,口吐白沫 "
                                "你在闭上眼睛的最后一刻喊道:nm的这糖果有毒!!!";
const char* const door_text = "你来到门前,发现这个门的颜色有点不对! "
                              "你刚想离开,门自动打开了,里面漆黑一片 "
                              "出于好奇,你往里面看去, 你在门内发现了一具s体 "
                              "你刚想跑,一股巨大的吸力把你吸了进去";

// Paths that end the level (played and checked by levels_test.cpp).
const Ending endings[] = {
    {"CandyStoneRightAnswer", case3, simple, 2, stone + ">137 " + any_key,
     typed_then(right_text, won_prompt), Outcome::won},
    {"ReplayOfAPassedLevel", case3, simple, 3, stone + ">371 " + any_key,
     typed_then(right_text, won_prompt), Outcome::won},
    {"WrongAnswer", case3, simple, 2, stone + ">138 " + any_key,
     typed_then(wrong_text, lost_prompt), Outcome::lost},
    {"SameDigitsOneRepeated", case3, simple, 2, stone + ">133 " + any_key,
     typed_then(wrong_text, lost_prompt), Outcome::lost},
    {"EndOfInputIsWrong", case3, simple, 2, stone + any_key, typed_then(wrong_text, lost_prompt),
     Outcome::lost},
    {"PushesMonsterRightAnswer", case3, normal, 2, monster + ">713 " + any_key,
     typed_then(right_text, won_prompt), Outcome::won},
    {"PoisonedCandyOfNormalMode", case3, normal, 2, to_candy, typed_then(poison_text, lost_prompt),
     Outcome::lost},
    {"SecondCandyOfSimpleMode", case3, simple, 2, to_candy + "=SDDSSDSS.",
     typed_then(poison_text, lost_prompt), Outcome::lost},
    {"FalseDoor", case3, simple, 2, to_flower + flower_to_door + any_key,
     typed_then(door_text, lost_prompt), Outcome::lost},
};
INSTANTIATE_TEST_SUITE_P(Level3, LevelEnding, ::testing::ValuesIn(endings), RowName{});

using Level3 = LevelTest;

TEST_F(Level3, TheMapsOfBothDifficulties) {
    struct Case {
        int difficulty;
        int candy_colour;
        std::string below_push_cell;
    };
    const Case cases[] = {{1, bright_red, "  "}, {2, red, "墙"}};
    for (const auto& k : cases) {
        ScriptBackend run;
        set_settings({.difficulty = k.difficulty, .stories = false});
        play_on(run, case3);
        const Frame& f = run.frames().at(0);
        auto lines = f.lines();
        ASSERT_EQ(lines.size(), 15u); // status, empty line, 12 rows, end
        EXPECT_EQ(lines[0], "提示:你只有1次机会输入密码");
        EXPECT_EQ(f.attribute_of("提示:你只有1次机会输入密码"), bright_magenta);
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[3], "墙我    墙      墙墙门墙");
        EXPECT_EQ(at(f, 1, 1).attribute, white);
        EXPECT_EQ(at(f, 0, 0).attribute, bright_green);
        EXPECT_EQ(at(f, 1, 10).attribute, blue);
        EXPECT_EQ(glyph(f, 3, 1), "糖");
        EXPECT_EQ(at(f, 3, 1).attribute, k.candy_colour);
        EXPECT_EQ(glyph(f, 6, 10), "花");
        EXPECT_EQ(at(f, 6, 10).attribute, bright_yellow);
        EXPECT_EQ(glyph(f, 2, 3), k.below_push_cell);
        EXPECT_EQ(glyph(f, 10, 1), "  ");
        EXPECT_EQ(run.attribute(), white);
    }
    set_console(&con);
}

TEST_F(Level3, TheGoodCandyBringsTheStoneAndASecondCandy) {
    set_settings(simple);
    script(con, to_candy + "W");
    play(case3);
    const auto& frames = con.frames();
    ASSERT_EQ(frames.size(), 5u);
    auto text = frames[2].lines();
    EXPECT_EQ(text.at(0), "你发现了一颗糖果,你觉得应该挺好吃的,");
    EXPECT_EQ(text.at(2), "唱着《七里香》继续前进");
    EXPECT_EQ(text.at(3), "");
    EXPECT_EQ(text.at(4), "按任意键继续游戏");
    const Frame& after = frames[3];
    EXPECT_EQ(glyph(after, 3, 1), "我");
    EXPECT_EQ(glyph(after, 8, 4), "糖");
    EXPECT_EQ(at(after, 8, 4).attribute, red);
    EXPECT_EQ(glyph(after, 10, 1), "石");
    EXPECT_EQ(at(after, 10, 1).attribute, bright_blue);
    EXPECT_EQ(glyph(frames[4], 3, 1), "  ");
    EXPECT_EQ(glyph(frames[4], 2, 1), "我");
}

TEST_F(Level3, BeforeTheCandyTheStoneCellIsEmptyGround) {
    set_settings(simple);
    // Round the candy to (10,1) without eating it: nothing happens there.
    script(con, "=DDSSSSSDSSSAASA");
    play(case3);
    const Frame& last = con.frames().back();
    EXPECT_EQ(glyph(last, 10, 1), "我");
    EXPECT_EQ(glyph(last, 3, 1), "糖");
    EXPECT_EQ(glyph(last, 8, 4), "  ");
}

TEST_F(Level3, PushesAgainstTheWallOpenItOnTheSeventh) {
    struct Case {
        const char* name;
        int difficulty;
        std::string script;
        Pos before_last; // where the player stands one turn before the end
        Pos at_end;
        bool opened;
    };
    const Case cases[] = {
        // Six turns in place against (1,4), the seventh walks in.
        {"seven on (1,3)", 2, seven_pushes, {1, 3}, {1, 4}, true},
        // Presses away from (1,3) count as well once the count has begun.
        {"two of them elsewhere", 2, "D*2 A*2 D*2 D*4 D", {1, 3}, {1, 4}, true},
        // Six are not enough.
        {"six", 2, "D*2 D*6", {1, 3}, {1, 3}, false},
        // In simple mode the count never starts.
        {"simple mode", 1, "D*2 D*10", {1, 3}, {1, 3}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto frames =
            frames_of(case3, {.difficulty = k.difficulty, .stories = false}, k.script);
        ASSERT_GE(frames.size(), 3u);
        const Frame& last = frames.back();
        const Frame& before = frames[frames.size() - 2];
        EXPECT_EQ(glyph(before, k.before_last.row, k.before_last.col), "我");
        EXPECT_EQ(glyph(last, k.at_end.row, k.at_end.col), "我");
        if (k.at_end != Pos{1, 4}) {
            EXPECT_EQ(glyph(last, 1, 4), "墙");
        }
        EXPECT_EQ(glyph(last, 10, 1), k.opened ? "怪" : "  ");
        if (k.opened) {
            EXPECT_EQ(at(last, 10, 1).attribute, bright_blue);
            EXPECT_EQ(glyph(before, 1, 4), "墙");
        }
    }
}

TEST_F(Level3, DAndAHeldTogetherEndWhereTheyBegan) {
    set_settings(simple);
    script(con, "D DA");
    play(case3);
    EXPECT_EQ(glyph(con.frames().at(2), 1, 2), "我");
}

TEST_F(Level3, TheFlowerChangesTheStatusLineForTheRestOfTheVisit) {
    const auto frames = frames_of(case3, simple, to_flower + "W S A");
    const std::size_t on_flower = steps_in(to_flower);
    ASSERT_EQ(frames.size(), on_flower + 4);
    const char* const flowers = "你在地上发现了三朵小花,十分漂亮";
    EXPECT_EQ(frames[on_flower - 1].lines().at(0), "提示:你只有1次机会输入密码");
    for (std::size_t i = on_flower; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].lines().at(0), flowers) << "frame " << i;
        EXPECT_EQ(frames[i].attribute_of(flowers), bright_magenta);
        EXPECT_EQ(glyph(frames[i], 6, 10), i == on_flower || i == on_flower + 2 ? "我" : "花");
    }
}

TEST_F(Level3, AcceptsEveryOrderingOfTheThreeDigitsAndNothingElse) {
    struct Case {
        const char* typed;
        bool right;
    };
    const Case cases[] = {
        {"137", true},     {"173", true},          {"317", true},   {"371", true},
        {"713", true},     {"731", true},          {"0137", true},  {"+713", true},
        {"  371  ", true}, {"371 and more", true}, {"133", false},  {"113", false},
        {"777", false},    {"-137", false},        {"1370", false}, {"13", false},
        {"0", false},      {"99999999999", false}, {"abc", false},  {"+", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        ScriptBackend run;
        set_console(&run);
        game_input().reset();
        cs[1] = 2;
        set_settings(simple);
        script(run, stone + any_key);
        run.type(k.typed);
        case3(&run);
        EXPECT_TRUE(run.typeahead_discarded());
        EXPECT_EQ(run.frames().back().lines().at(0), k.right ? right_ending : wrong_ending);
        EXPECT_EQ(cs[1], k.right ? 3 : 2);
    }
    set_console(&con);
}

// The scripted console, remembering what the screen showed when the player
// was asked to type.
class WatchedConsole final : public PassingConsole {
  public:
    explicit WatchedConsole(ScriptBackend& script) : PassingConsole(script), script_(script) {}
    std::optional<std::string> read_line() override {
        at_read = script_.screen();
        discarded_before_read = script_.typeahead_discarded();
        return script_.read_line();
    }

    Frame at_read;
    bool discarded_before_read = false;

  private:
    ScriptBackend& script_;
};

TEST_F(Level3, ThePromptFollowsTheTextOnTheLineBelow) {
    struct Case {
        int difficulty;
        std::string script;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {1,
         stone,
         {"你来到突然出现的石头前,原来它才是真正的大门!", "你用手触碰上面的符文,一个显示屏凭空出现",
          "请输入密码", ""}},
        {2,
         monster,
         {"你来到突然出现的怪物前,怪物一口把你吞了,你来到了一个密室里!",
          "密室里有一块石头,你用手触碰上面的符文,", "一个显示屏凭空出现:请输入密码!", ""}},
    };
    for (const auto& k : cases) {
        ScriptBackend run;
        WatchedConsole watched(run);
        set_console(&watched);
        game_input().reset();
        set_settings({.difficulty = k.difficulty, .stories = false});
        script(run, k.script + any_key);
        run.type("137");
        case3(&watched);
        EXPECT_EQ(watched.at_read.lines(), k.shown);
        EXPECT_TRUE(watched.discarded_before_read);
        EXPECT_EQ(run.frames().back().lines().at(0), right_ending);
    }
    set_console(&con);
}

TEST_F(Level3, LettersAtThePromptCountOnceThenTheNextVisitWaitsForTheAnswer) {
    cs[1] = 2;
    set_settings(simple);
    script(con, stone + any_key);
    con.type("abc");
    case3(&con);
    EXPECT_EQ(con.frames().back().lines().at(0), wrong_ending);
    EXPECT_EQ(cs[1], 2);
    EXPECT_EQ(game_input().pending(), "");

    // The same run: the level again, and this time the right answer.
    script(con, stone + any_key);
    con.type("731");
    case3(&con);
    EXPECT_EQ(con.line_reads(), 2);
    EXPECT_EQ(con.frames().back().lines().at(0), right_ending);
    EXPECT_EQ(cs[1], 3);
    EXPECT_EQ(save_file().value_or("none"), out(coin, 3, ac[0], cs[0]));
}

TEST_F(Level3, TheRestOfTheLoginLineIsReadFirst) {
    // The player typed the save code and then a number on the same line.
    con.type("0baa 317");
    ASSERT_EQ(game_input().read_token(con).value_or(""), "0baa");
    cs[1] = 2;
    set_settings(simple);
    script(con, stone + any_key);
    case3(&con);
    EXPECT_EQ(con.line_reads(), 1); // no new line was asked for
    EXPECT_TRUE(con.typeahead_discarded());
    EXPECT_EQ(con.frames().back().lines().at(0), right_ending);
    EXPECT_EQ(cs[1], 3);
}

} // namespace
} // namespace yq::test
