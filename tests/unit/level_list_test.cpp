// Chapter 1's level list and its launch screens.
#include <algorithm>

#include "screens/screens.hpp"

#include "support/passing_console.hpp"
#include "support/support.hpp"

namespace yq::test {
namespace {

// Records everything written, screen by screen, even the screens that no key
// wait shows (the launch screen), and passes every call on to the script.
class Tape final : public PassingConsole {
  public:
    explicit Tape(ScriptBackend& script) : PassingConsole(script) {}

    // pages[k]: what was written after the kth clear.
    std::vector<Frame> pages = std::vector<Frame>(1);

    // Stores each piece of text with the colour in force when it was written, so a later colour
    // change does not alter what is already on the page. An empty write leaves no chunk but is
    // still passed on. The list of pages starts with one frame, so text written before the first
    // clear has somewhere to go.
    void write(std::string_view gbk) override {
        if (!gbk.empty()) pages.back().chunks.push_back({std::string(gbk), attribute_});
        inner_.write(gbk);
    }
    void set_attribute(int attribute) override {
        attribute_ = attribute;
        inner_.set_attribute(attribute);
    }
    void clear() override {
        // Each clear adds a page, so the number of pages is one more than the number of clears.
        pages.emplace_back();
        inner_.clear();
    }

  private:
    int attribute_ = white;
};

class LevelList : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // Comes after the base set-up, so that the tape is the console left installed when the
        // test body starts.
        set_console(&tape);
    }

    // Opens the list; true when it returned before the script ran out.
    bool open() {
        // The script throws ScriptEnd when it has no more input, which is how a list that is still
        // waiting for a key shows itself here. Other exceptions go on to the test.
        try {
            ch_case1(&tape);
            return true;
        } catch (const ScriptEnd&) {
            return false;
        }
    }
    // The screen drawn after the list was left by a level key, if any.
    const Frame* launch_screen() const {
        // Looks for a page with the list's heading followed by one without it; a redrawn list has
        // the heading on both and is passed over. The pointer goes into the tape's pages, so a
        // later clear, which may move them, can make it invalid.
        for (std::size_t k = 0; k + 1 < tape.pages.size(); ++k)
            if (tape.pages[k].contains("开始冒险吧!") && !tape.pages[k + 1].contains("开始冒险吧!"))
                return &tape.pages[k + 1];
        return nullptr;
    }
    // Counts the frames taken at key waits, not the tape's pages, so a list drawn without a wait
    // afterwards is not counted.
    int lists_drawn() const {
        int n = 0;
        for (const auto& f : con.frames())
            n += f.contains("开始冒险吧!") ? 1 : 0;
        return n;
    }

    Tape tape{con};
};

struct Entry {
    const char* text;
    int colour;
};

// With progress p, entries 1 to p are passed, entry p+1 is being played and the rest are locked.
// The names setting alters only the locked entries and the sixth line: at progress 2, entry 4
// hides or shows its name while entries 1 to 3 read the same.
TEST_F(LevelList, EntriesFollowProgressAndTheNamesSetting) {
    struct Case {
        int progress;
        int names;
        Entry entries[5];
        const char* sixth;
    };
    const Case cases[] = {
        {0,
         0,
         {{"第一关:初探矩阵(冒险中)", bright_red},
          {"第二关:暂未解锁", grey},
          {"第三关:暂未解锁", grey},
          {"第四关:暂未解锁", grey},
          {"第五关:暂未解锁", grey}},
         "第六关:暂未制作,敬请期待!"},
        {0,
         1,
         {{"第一关:初探矩阵(冒险中)", bright_red},
          {"第二关:千万别手欠!(未解锁)", grey},
          {"第三关:我的密码!(未解锁)", grey},
          {"第四关:两面夹击(未解锁)", grey},
          {"第五关:天黑请闭眼(未解锁)", grey}},
         "第六关:大逃亡(敬请期待)"},
        {2,
         0,
         {{"第一关:初探矩阵(已通关)", bright_green},
          {"第二关:千万别手欠!(已通关)", bright_green},
          {"第三关:我的密码!(冒险中)", bright_red},
          {"第四关:暂未解锁", grey},
          {"第五关:暂未解锁", grey}},
         "第六关:暂未制作,敬请期待!"},
        {2,
         1,
         {{"第一关:初探矩阵(已通关)", bright_green},
          {"第二关:千万别手欠!(已通关)", bright_green},
          {"第三关:我的密码!(冒险中)", bright_red},
          {"第四关:两面夹击(未解锁)", grey},
          {"第五关:天黑请闭眼(未解锁)", grey}},
         "第六关:大逃亡(敬请期待)"},
        {5,
         0,
         {{"第一关:初探矩阵(已通关)", bright_green},
          {"第二关:千万别手欠!(已通关)", bright_green},
          {"第三关:我的密码!(已通关)", bright_green},
          {"第四关:两面夹击(已通关)", bright_green},
          {"第五关:天黑请闭眼(已通关)", bright_green}},
         "第六关:暂未制作,敬请期待!"},
        {5,
         1,
         {{"第一关:初探矩阵(已通关)", bright_green},
          {"第二关:千万别手欠!(已通关)", bright_green},
          {"第三关:我的密码!(已通关)", bright_green},
          {"第四关:两面夹击(已通关)", bright_green},
          {"第五关:天黑请闭眼(已通关)", bright_green}},
         "第六关:大逃亡(敬请期待)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("progress " + std::to_string(c.progress) + ", names " +
                     std::to_string(c.names));
        // A new backend for each row keeps its frames apart from the last row's. It has no keys,
        // so the list is drawn once and the script ends at the first wait, which gives the single
        // frame expected below.
        ScriptBackend fresh;
        set_console(&fresh);
        cs[1] = c.progress;
        set_settings({.all_names = c.names != 0});
        try {
            ch_case1(&fresh);
        } catch (const ScriptEnd&) {}
        ASSERT_EQ(fresh.frames().size(), 1u);
        const Frame& f = fresh.frames()[0];
        auto lines = f.lines();
        ASSERT_GE(lines.size(), 11u);
        EXPECT_EQ(lines[0], "开始冒险吧!");
        EXPECT_EQ(f.attribute_of("开始冒险吧!"), grey);
        for (int n = 0; n < 5; ++n) {
            EXPECT_EQ(lines[1 + n], c.entries[n].text);
            EXPECT_EQ(f.attribute_of(c.entries[n].text), c.entries[n].colour);
        }
        EXPECT_EQ(lines[6], c.sixth);
        EXPECT_EQ(f.attribute_of(c.sixth), grey);
        EXPECT_EQ(lines[7], "");
        EXPECT_EQ(lines[8], "如果想游玩关卡,请按下关卡编号+3对应的数字按键");
        EXPECT_EQ(lines[9], "小贴士:单击按键B即可返回首页!");
        EXPECT_EQ(f.attribute_of("如果想游玩关卡"), bright_blue);
        EXPECT_EQ(f.attribute_of("小贴士"), bright_blue);
        EXPECT_EQ(lines[10], "");
        // The list must put the colour back to white after its last blue line.
        EXPECT_EQ(fresh.attribute(), white);
        EXPECT_EQ(f.attribute_of("第一关"), c.entries[0].colour);
    }
}

// The keys of a row are all held at one wait, so the order of polling decides and not their order
// in the string: "B45678" starts level 1. Key n+3 starts level n once progress is at least n-1,
// which is why "76" at progress 2 passes over level 4 and starts level 3.
TEST_F(LevelList, TheFirstKeyThatMayStartALevelDecides) {
    enum Outcome { redraw, home, launch };
    struct Case {
        int progress;
        const char* keys;
        Outcome outcome;
        int level = 0; // the level launched
    };
    const Case cases[] = {
        {1, "45", launch, 1},     // 4 is polled first
        {0, "5B", home},          // 5 is locked at progress 0: B decides
        {1, "6", redraw},         // level 3 is locked at progress 1
        {0, "9", redraw},         // there is no sixth level to start
        {0, "", redraw},          // let go before the polls
        {0, "B", home},           //
        {2, "76", launch, 3},     // 7 is locked, 6 is not
        {3, "8", redraw},         // level 5 only from progress 4
        {4, "8", launch, 5},      //
        {5, "8", launch, 5},      // a passed level can be played again
        {5, "B45678", launch, 1}, //
        {5, "B7", launch, 4},     // a level key beats B
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("progress ") + std::to_string(c.progress) + ", keys \"" + c.keys +
                     "\"");
        ScriptBackend script;
        Tape fresh(script);
        set_console(&fresh);
        cs[1] = c.progress;
        script.hold(c.keys);
        bool returned = false;
        // Stays false when the script runs out inside the call, which tells a redrawn list,
        // waiting again, from a return home.
        try {
            ch_case1(&fresh);
            returned = true;
        } catch (const ScriptEnd&) {}
        bool launched = false;
        // The launch screen has no key wait, so it has to be looked for on the tape and not in the
        // script's frames.
        for (const auto& page : fresh.pages)
            launched = launched || page.contains("游戏将在3秒后开始");
        if (c.outcome != launch) {
            EXPECT_FALSE(launched);
            // A launch sleeps for three seconds, so a clock still at zero shows that none was
            // begun.
            EXPECT_EQ(script.now_us(), 0);
            if (c.outcome == home) {
                EXPECT_TRUE(returned);
                EXPECT_EQ(script.pauses(), 1);
            } else {
                EXPECT_FALSE(returned);
                // The first wait takes the row's keys and the second finds the script at its end,
                // so the list must have been drawn twice, with the same text.
                ASSERT_EQ(script.frames().size(), 2u);
                EXPECT_EQ(script.frames()[1].text(), script.frames()[0].text());
            }
            continue;
        }
        static const char* const titles[] = {"第一关:初探矩阵", "第二关:千万别手欠!",
                                             "第三关:我的密码!", "第四关:两面夹击",
                                             "第五关:天黑请闭眼"};
        EXPECT_TRUE(launched);
        // Page 0 is what came before the first clear, page 1 the list and page 2 the launch
        // screen.
        ASSERT_GE(fresh.pages.size(), 3u);
        auto lines = fresh.pages[2].lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], titles[c.level - 1]);
        // Whatever the level does, the list is not drawn again after it.
        EXPECT_EQ(std::count_if(script.frames().begin(), script.frames().end(),
                                [](const Frame& f) { return f.contains("开始冒险吧!"); }),
                  1);
    }
}

TEST_F(LevelList, LaunchScreenShowsTitleDifficultyAndIndex) {
    struct Case {
        int level;
        int difficulty;
        const char* title;
        const char* index;
    };
    const Case cases[] = {
        {1, 1, "第一关:初探矩阵", "综合难度:1.0 坑人指数:0.5"},
        {1, 2, "第一关:初探矩阵", "综合难度:1.0 坑人指数:0.6"},
        {2, 1, "第二关:千万别手欠!", "综合难度:1.0 坑人指数:0.7"},
        {2, 2, "第二关:千万别手欠!", "综合难度:1.0 坑人指数:0.7"},
        {3, 1, "第三关:我的密码!", "综合难度:1.0 坑人指数:0.8"},
        {3, 2, "第三关:我的密码!", "综合难度:1.0 坑人指数:1.0"},
        {4, 1, "第四关:两面夹击", "综合难度:1.0 坑人指数:0.9"},
        {4, 2, "第四关:两面夹击", "综合难度:1.1 坑人指数:1.0"},
        {5, 1, "第五关:天黑请闭眼", "综合难度:1.1 坑人指数:0.8"},
        {5, 2, "第五关:天黑请闭眼", "综合难度:1.1 坑人指数:0.8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + ", difficulty " + std::to_string(c.difficulty));
        ScriptBackend script;
        Tape fresh(script);
        set_console(&fresh);
        cs[1] = 5;
        // No intro stories once the levels are there.
        set_settings({.difficulty = c.difficulty, .stories = false});
        // Level 1 gives the key '4' and level 5 the key '8', so the sum stays a single digit.
        script.hold(std::string(1, static_cast<char>('0' + c.level + 3)));
        try {
            ch_case1(&fresh);
        } catch (const ScriptEnd&) {}
        ASSERT_GE(fresh.pages.size(), 3u);
        const Frame& f = fresh.pages[2];
        auto lines = f.lines();
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[0], "新·砚青棠梨坊");
        EXPECT_EQ(lines[1], c.title);
        EXPECT_EQ(f.attribute_of(c.title), white);
        const char* label = c.difficulty == 1 ? "简单模式" : "普通模式";
        EXPECT_EQ(lines[2], std::string("当前难度:") + label);
        EXPECT_EQ(f.attribute_of("当前难度:"), grey);
        EXPECT_EQ(f.attribute_of(label), c.difficulty == 1 ? bright_green : bright_yellow);
        EXPECT_EQ(lines[3], c.index);
        EXPECT_EQ(f.attribute_of(c.index), bright_magenta);
        EXPECT_EQ(lines[4], "游戏将在3秒后开始");
        EXPECT_EQ(f.attribute_of("游戏将在3秒后开始"), cyan);
        // The three seconds come before anything of the level.
        auto sleep = std::find(script.log().begin(), script.log().end(), "sleep 3000");
        ASSERT_NE(sleep, script.log().end());
        // The two clears are those of the list and the launch screen; a third before the sleep
        // would mean the level had started drawing too early.
        EXPECT_EQ(std::count(script.log().begin(), sleep, "clear"), 2);
        if (fresh.pages.size() == 3) {
            // Nothing came after the launch screen (the level is still to
            // come): it would begin in cyan.
            EXPECT_EQ(lines[5], "");
            EXPECT_EQ(script.attribute(), cyan);
        }
    }
}

// The first wait gets 4, which starts level 1, open even at progress 0. What open() returns is not
// checked, since the test is about the number of lists drawn.
TEST_F(LevelList, AfterALevelTheListReturnsAtOnce) {
    cs[1] = 0;
    con.hold("4").hold("B");
    open();
    // The script's B is left over: the list was not drawn after the level.
    EXPECT_EQ(lists_drawn(), 1);
    // Stops the test here if no launch screen was found, as the next line dereferences the
    // pointer.
    ASSERT_NE(launch_screen(), nullptr);
    EXPECT_TRUE(launch_screen()->contains("第一关:初探矩阵"));
}

} // namespace
} // namespace yq::test
