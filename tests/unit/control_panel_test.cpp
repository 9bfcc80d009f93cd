// The control panel: its two pages, their key orders and the settings.
#include "screens/screens.hpp"

#include "support/support.hpp"

namespace yq::test {
namespace {

using ControlPanel = GameTest;

// Opens the panel with one key step per string; true when it was left.
bool run_panel(ScriptBackend& con, std::initializer_list<const char*> steps) {
    for (const char* keys : steps)
        con.hold(keys);
    // ctrl returns only when the panel is left. Otherwise it asks for another key, the script has
    // none, and ScriptEnd is thrown: false means the panel was still open after the last step.
    try {
        ctrl(&con);
        return true;
    } catch (const ScriptEnd&) {
        return false;
    }
}

TEST_F(ControlPanel, FirstPageMarksTheChosenDifficulty) {
    for (int difficulty : {1, 2}) {
        ScriptBackend fresh;
        set_console(&fresh);
        set_settings({.difficulty = difficulty});
        // No steps at all: the page is drawn once and the script ends at the first key wait. The
        // result is not needed, as only that first frame is looked at.
        run_panel(fresh, {});
        const Frame& f = fresh.frames().at(0);
        auto lines = f.lines();
        ASSERT_GE(lines.size(), 9u);
        EXPECT_EQ(lines[0], "控制台(第1页)");
        EXPECT_EQ(lines[1], difficulty == 1 ? "1.简单模式(已选择)" : "1.简单模式");
        EXPECT_EQ(lines[2], difficulty == 2 ? "2.普通模式(已选择)" : "2.普通模式");
        EXPECT_EQ(lines[3], "3.困难模式(未开发)");
        EXPECT_EQ(lines[4], "按下对应数字调整难度");
        EXPECT_EQ(lines[5], "");
        EXPECT_EQ(lines[6], "D->下一页");
        EXPECT_EQ(lines[7], "单击B返回首页");
        EXPECT_EQ(lines[8], "");
        EXPECT_EQ(f.attribute_of("控制台(第1页)"), grey);
        EXPECT_EQ(f.attribute_of("1.简单模式"), bright_green);
        EXPECT_EQ(f.attribute_of("2.普通模式"), bright_yellow);
        // The mark takes the colour of the line it stands on, so it moves from green to yellow
        // with the choice.
        EXPECT_EQ(f.attribute_of("(已选择)"), difficulty == 1 ? bright_green : bright_yellow);
        EXPECT_EQ(f.attribute_of("3.困难模式(未开发)"), bright_red);
        EXPECT_EQ(f.attribute_of("按下对应数字调整难度"), grey);
        EXPECT_EQ(f.attribute_of("D->下一页"), bright_blue);
        EXPECT_EQ(f.attribute_of("单击B返回首页"), bright_blue);
        EXPECT_EQ(fresh.attribute(), white);
    }
}

TEST_F(ControlPanel, SecondPageShowsBothSettings) {
    struct Case {
        bool stories, all_names;
        const char* story;
        const char* names_line;
    };
    // The two settings are opposite in each case, so a page that mixed them up, or showed one of
    // them twice, would fail.
    const Case cases[] = {
        {true, false, "目前状态:显示剧情", "目前状态:只显示已通过的关卡"},
        {false, true, "目前状态:不显示剧情", "目前状态:显示所有关卡"},
    };
    for (const auto& c : cases) {
        ScriptBackend fresh;
        set_console(&fresh);
        set_settings({.stories = c.stories, .all_names = c.all_names});
        run_panel(fresh, {"D"});
        // Frame 0 is page one, drawn on opening; the D step brings up page two as frame 1.
        const Frame& f = fresh.frames().at(1);
        auto lines = f.lines();
        ASSERT_GE(lines.size(), 9u);
        EXPECT_EQ(lines[0], "控制台(第2页)");
        EXPECT_EQ(lines[1], "游戏剧情设置:剧情显示调节(0/1)");
        EXPECT_EQ(lines[2], c.story);
        EXPECT_EQ(lines[3], "游戏设置:关卡名显示调节(y/n)");
        EXPECT_EQ(lines[4], c.names_line);
        EXPECT_EQ(lines[5], "");
        EXPECT_EQ(lines[6], "A<-上一页");
        EXPECT_EQ(lines[7], "单击B返回首页");
        EXPECT_EQ(f.attribute_of("控制台(第2页)"), grey);
        EXPECT_EQ(f.attribute_of("游戏剧情设置"), bright_green);
        EXPECT_EQ(f.attribute_of(c.story), bright_red);
        EXPECT_EQ(f.attribute_of("游戏设置"), bright_green);
        EXPECT_EQ(f.attribute_of(c.names_line), bright_red);
        EXPECT_EQ(f.attribute_of("A<-上一页"), bright_blue);
        EXPECT_EQ(fresh.attribute(), white);
    }
}

TEST_F(ControlPanel, KeysActInTheirOrderOnEachPage) {
    struct Case {
        const char* name;
        // One string for each key wait, its letters held down together. An empty string is a wait
        // that ends with no key held.
        std::vector<const char*> steps;
        // In the order difficulty, stories, all_names.
        Settings after;
        bool left;
        const char* last_page; // the heading of the page drawn last
    };
    // At most one key acts per wait, and the cases with two keys fix which one wins: 1 before B, 2
    // before D, 0 before 1, Y before N, A before B. "2D" follows a "1" because normal is already
    // the difficulty after a reset, so the 2 would otherwise leave no trace. The same digit means
    // different things on the two pages: 1 chooses easy on the first and hides the stories on the
    // second.
    const Case cases[] = {
        {"1 chooses easy", {"1"}, {simple_mode, true, false}, false, "控制台(第1页)"},
        {"1 and B: easy, the panel stays",
         {"1B"},
         {simple_mode, true, false},
         false,
         "控制台(第1页)"},
        {"2 and D: normal, page 1 stays",
         {"1", "2D"},
         {normal_mode, true, false},
         false,
         "控制台(第1页)"},
        {"3 cannot be chosen", {"3"}, {normal_mode, true, false}, false, "控制台(第1页)"},
        {"D then 1 hides the stories",
         {"D", "1"},
         {normal_mode, false, false},
         false,
         "控制台(第2页)"},
        {"0 and 1 together show them",
         {"D", "1", "01"},
         {normal_mode, true, false},
         false,
         "控制台(第2页)"},
        {"Y names all levels", {"D", "Y"}, {normal_mode, true, true}, false, "控制台(第2页)"},
        {"Y before N", {"D", "YN"}, {normal_mode, true, true}, false, "控制台(第2页)"},
        {"N hides them again", {"D", "Y", "N"}, {normal_mode, true, false}, false, "控制台(第2页)"},
        {"A goes back", {"D", "A"}, {normal_mode, true, false}, false, "控制台(第1页)"},
        {"2 on page 2 is nothing",
         {"1", "D", "2"},
         {simple_mode, true, false},
         false,
         "控制台(第2页)"},
        {"D on page 2 is nothing", {"D", "D"}, {normal_mode, true, false}, false, "控制台(第2页)"},
        {"A on page 1 is nothing", {"A"}, {normal_mode, true, false}, false, "控制台(第1页)"},
        {"B leaves page 1", {"B"}, {normal_mode, true, false}, true, "控制台(第1页)"},
        {"B leaves page 2", {"D", "1", "B"}, {normal_mode, false, false}, true, "控制台(第2页)"},
        {"A before B", {"D", "AB"}, {normal_mode, true, false}, false, "控制台(第1页)"},
        {"a key let go", {""}, {normal_mode, true, false}, false, "控制台(第1页)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptBackend fresh;
        set_console(&fresh);
        // Settings outlast a console, so they are put back for every case. "B leaves page 2" ends
        // with the stories hidden, while the next case expects them shown.
        reset_state();
        for (const char* keys : c.steps)
            fresh.hold(keys);
        // The steps are a vector here, which run_panel's initializer_list cannot take, so its loop
        // and its catch are repeated.
        bool left = false;
        try {
            ctrl(&fresh);
            left = true;
        } catch (const ScriptEnd&) {}
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(settings(), c.after);
        // The page is drawn again after a step that keeps the panel open, so the last frame shows
        // where the keys led. When B left the panel, it is the page B was pressed on.
        EXPECT_EQ(fresh.frames().back().lines().at(0), c.last_page);
    }
}

TEST_F(ControlPanel, TheNewSettingShowsAtOnce) {
    run_panel(con, {"1", "D", "1", "Y"});
    // Four steps give five frames: the opening one, then one after each step. So [1] follows the
    // 1, [2] is page two just opened, [3] follows the second 1 and [4] the Y.
    ASSERT_EQ(con.frames().size(), 5u);
    EXPECT_TRUE(con.frames()[1].contains("1.简单模式(已选择)"));
    EXPECT_FALSE(con.frames()[1].contains("2.普通模式(已选择)"));
    EXPECT_TRUE(con.frames()[3].contains("目前状态:不显示剧情"));
    EXPECT_TRUE(con.frames()[4].contains("目前状态:显示所有关卡"));
}

TEST_F(ControlPanel, EveryOpeningStartsOnPageOne) {
    EXPECT_TRUE(run_panel(con, {"D", "B"}));
    // The first run left the panel from page two. The second uses the same console and the same
    // state, so only the opening itself can bring page one back. Frames of both runs are kept
    // together, hence back() for the newest.
    EXPECT_FALSE(run_panel(con, {}));
    EXPECT_EQ(con.frames().back().lines().at(0), "控制台(第1页)");
}

} // namespace
} // namespace yq::test
