// Plays recorded and played back: the file format, and a scripted play
// recorded and replayed giving the same output call for call.
#include <algorithm>
#include <gtest/gtest.h>

#include "plays/cast_backend.hpp"
#include "plays/play_file.hpp"
#include "plays/record_backend.hpp"
#include "plays/replay_backend.hpp"
#include "port/platform_console.hpp"
#include "screens/screens.hpp"

#include "support/fake_port.hpp"
#include "support/keyed_console.hpp"
#include "support/passing_console.hpp"
#include "support/support.hpp"

namespace yq::test {
namespace {

struct Played {
    std::string output; // every output call, in order
    int status = -1;
};

class PlayTest : public GameTest {
  protected:
    // Plays the whole game from the login on a keyed console, recording.
    Played record(std::string_view route, bool exact = true) {
        KeyedConsole platform(exact);
        platform.route(route);
        RecordBackend rec(
            platform, [&](std::string_view t) { file += t; }, settings());
        Played p;
        p.status = run_game(rec);
        rec.finish(p.status);
        p.output = platform.log();
        // The replay's output has no key waits of its own to show.
        for (auto at = p.output.find("<pause>"); at != std::string::npos;
             at = p.output.find("<pause>"))
            p.output.erase(at, 7);
        return p;
    }

    Played replay(const std::string& text, double speed = 0) {
        reset_state();
        game_input().reset();
        Play play = parse_play(text);
        set_settings(play.settings);
        KeyedConsole out;
        ReplayBackend rp(std::move(play), &out, {speed, false});
        Played p;
        p.status = run_game(rp);
        EXPECT_TRUE(rp.done()) << "events left unplayed";
        p.output = out.log();
        return p;
    }

    int run_game(Backend& b) {
        set_console(&b);
        try {
            run(&b);
        } catch (const GameExit& e) {
            set_console(&con);
            return e.status;
        }
        set_console(&con);
        return -1;
    }

    std::string file;
};

// Login with progress 1, the control panel to simple mode, a save with 0
// held through the save's one-second wait, then level 2 won after its
// intro, and Ctrl+C on the home screen.
const char* const level2_route = ">xaan ^E 1 B 0@1500 1 5 - W T - D ^C";

TEST_F(PlayTest, AScriptedPlayReplaysCallForCall) {
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact keys" : "approximate keys");
        file.clear();
        reset_state();
        game_input().reset();
        Played recorded = record(level2_route, exact);
        ASSERT_EQ(recorded.status, 130);
        ASSERT_NE(recorded.output.find(gbk("已解锁第三关")), std::string::npos)
            << "the route did not win level 2";
        std::filesystem::remove(dir() / "file" / "userdata.txt");
        Played replayed = replay(file);
        EXPECT_EQ(replayed.status, recorded.status);
        EXPECT_EQ(replayed.output, recorded.output);
        // Paced or not, the game sees the same clock.
        EXPECT_EQ(replay(file, 3).output, recorded.output);
    }
}

TEST_F(PlayTest, AReplayOnATerminalShowsTheTypedCodeWhereTheEchoWas) {
    record(level2_route);
    for (bool echo : {true, false}) {
        SCOPED_TRACE(echo ? "on a terminal" : "a transcript");
        reset_state();
        game_input().reset();
        KeyedConsole out;
        ReplayBackend rp(parse_play(file), &out, {0, echo});
        run_game(rp);
        // The login's screen: all before the first clear.
        const std::string login = out.log().substr(0, out.log().find("<clear>"));
        EXPECT_EQ(login.find("xaan\n") != std::string::npos, echo) << login;
    }
}

// The screen a replay shows, with when each frame of it began: a replay at
// speed N shows each frame at its play's time divided by N.
class FrameTimes final : public PassingConsole {
  public:
    using PassingConsole::PassingConsole;
    void clear() override {
        at_ms.push_back(inner_.now_us() / 1000);
        PassingConsole::clear();
    }
    std::vector<std::int64_t> at_ms;
};

TEST_F(PlayTest, AReplayShowsEachFrameWhenThePlayDidAtItsSpeed) {
    KeyedConsole live_console;
    live_console.route(level2_route);
    FrameTimes live(live_console);
    {
        RecordBackend rec(
            live, [&](std::string_view t) { file += t; }, settings());
        rec.finish(run_game(rec));
    }
    for (double speed : {1.0, 2.0}) {
        SCOPED_TRACE(speed);
        reset_state();
        game_input().reset();
        std::filesystem::remove(dir() / "file" / "userdata.txt");
        KeyedConsole out_console;
        FrameTimes out(out_console);
        ReplayBackend rp(parse_play(file), &out, {speed, false});
        run_game(rp);
        ASSERT_EQ(out.at_ms.size(), live.at_ms.size());
        for (std::size_t i = 0; i < live.at_ms.size(); ++i)
            EXPECT_NEAR(static_cast<double>(out.at_ms[i]), live.at_ms[i] / speed, 1.0) << i;
    }
}

TEST_F(PlayTest, TheTypeaheadLevelThreeThrowsAwayIsInThePlayAndReplayed) {
    // Level 3 in normal mode, won: its password is typed after the keys
    // typed ahead of it are thrown away.
    Played recorded = record(">xban 1 6 - =DDDDDDDDDDDDSSAAAASSSDSSSAASA >713 - ^C");
    Play p = parse_play(file);
    EXPECT_EQ(std::count_if(p.events.begin(), p.events.end(),
                            [](const PlayEvent& e) { return e.kind == PlayEvent::Kind::discard; }),
              1);
    std::filesystem::remove(dir() / "file" / "userdata.txt");
    Played replayed = replay(file);
    EXPECT_EQ(replayed.status, recorded.status);
    EXPECT_EQ(replayed.output, recorded.output);
}

// Keys a hand pressed together, and apart, on a real console (a page's
// keys here): the replay's polls find what the live game's found, the
// chord window's taps included.
TEST_F(PlayTest, KeysPressedTogetherByHandReplayAsTheyWerePlayed) {
    Port::Traits page;
    page.screen = page.keyboard = page.reported_keys = true;
    FakePort port(page);
    auto key = [&](std::int64_t at, const char* code, bool down) {
        PageEvent e;
        e.code = code;
        e.type = down ? InputEvent::Type::press : InputEvent::Type::release;
        port.page(at, e);
    };
    key(100, "KeyD", true), key(112, "KeyD", false); // together: a chord
    key(130, "KeyA", true), key(142, "KeyA", false);
    key(1500, "KeyD", true), key(1512, "KeyD", false); // apart: two turns
    key(1750, "KeyA", true), key(1762, "KeyA", false);
    PlatformConsole platform(port, {});
    RecordBackend rec(
        platform, [&](std::string_view t) { file += t; }, Settings{});
    // What the polls of each turn find: D and A, and again after a timed wait.
    auto turns = [](Backend& b) {
        std::string seen;
        for (int turn = 0; turn < 3; ++turn) {
            b.pause();
            for (char k : {'D', 'A'})
                seen += b.key_down(k) ? k : '.';
            b.sleep_until(b.now_us() + 100'000);
            for (char k : {'D', 'A'})
                seen += b.key_down(k) ? k : '.';
            seen += ' ';
        }
        return seen;
    };
    std::string live = turns(rec);
    rec.finish(0);
    EXPECT_EQ(live, "DA.. D... .A.. ");
    ReplayBackend rp(parse_play(file), nullptr, {0, false});
    EXPECT_EQ(turns(rp), live);
}

TEST_F(PlayTest, TheFileKeepsEverySettingsChoice) {
    for (int difficulty : {simple_mode, normal_mode})
        for (bool stories : {true, false})
            for (bool all_names : {true, false}) {
                const Settings chosen{
                    .difficulty = difficulty, .stories = stories, .all_names = all_names};
                SCOPED_TRACE(::testing::Message() << difficulty << stories << all_names);
                Play p;
                p.game = YANQING_VERSION;
                p.settings = chosen;
                EXPECT_EQ(parse_play(format_header(p)).settings, chosen);
            }
}

TEST_F(PlayTest, TheFileKeepsSettingsLoginKeysAndEnd) {
    const Settings chosen{.difficulty = simple_mode, .stories = true, .all_names = true};
    set_settings(chosen);
    record(">x0an ^C");
    Play p = parse_play(file);
    EXPECT_EQ(p.game, YANQING_VERSION);
    EXPECT_EQ(p.keys, Play::Keys::exact);
    EXPECT_EQ(p.settings, chosen);
    EXPECT_EQ(p.login, "x0an\n");
    ASSERT_FALSE(p.events.empty());
    EXPECT_EQ(p.events.back().kind, PlayEvent::Kind::end);
    EXPECT_EQ(p.events.back().status, 130);
    // Ctrl held, then C with it: the interrupt, heard before the end.
    bool ctrl_c = false;
    for (const auto& e : p.events)
        if (e.kind == PlayEvent::Kind::key && e.key.vk == 'C' && e.key.ctrl) ctrl_c = true;
    EXPECT_TRUE(ctrl_c);
}

// A route's walk of single letters holds each key 100 ms, or as long as its
// "@" says: the slower walk the README's picture is played at.
TEST_F(PlayTest, AWalkOfLettersHoldsEachKeyAsLongAsTheRouteSays) {
    struct Case {
        const char* route;
        std::int64_t held_ms;
    };
    for (const Case& c : {Case{">x0an =... ^C", 100}, Case{">x0an =...@450 ^C", 450}}) {
        SCOPED_TRACE(c.route);
        file.clear();
        record(c.route);
        Play p = parse_play(file);
        std::vector<std::int64_t> pressed, held;
        for (const auto& e : p.events) {
            if (e.kind != PlayEvent::Kind::key || e.key.vk != vk::space) continue;
            if (e.key.type == InputEvent::Type::press)
                pressed.push_back(e.ms);
            else if (e.key.type == InputEvent::Type::release && !pressed.empty())
                held.push_back(e.ms - pressed.back());
        }
        EXPECT_EQ(held, std::vector<std::int64_t>(3, c.held_ms));
    }
}

// A console that forgets the held keys as soon as a typed line begins, the
// clock moving on while the player types (the browser does so at the login).
class ForgettingConsole final : public PassingConsole {
  public:
    using PassingConsole::PassingConsole;
    std::optional<std::string> read_line() override {
        inner_.keyboard()->forget();
        return inner_.read_line();
    }
};

TEST_F(PlayTest, WhatHappensWhileTheLoginIsTypedComesNoEarlierThanTheLogin) {
    KeyedConsole keys(true);
    keys.route(">x0an 0 ^C");
    ForgettingConsole platform(keys);
    RecordBackend rec(
        platform, [&](std::string_view t) { file += t; }, settings());
    int status = run_game(rec);
    rec.finish(status);
    Play p = parse_play(file); // throws on a time that goes back
    ASSERT_FALSE(p.events.empty());
    EXPECT_EQ(p.events.front().kind, PlayEvent::Kind::forget);
    EXPECT_GE(p.events.front().ms, p.login_ms);
    EXPECT_EQ(replay(file).status, 130);
}

TEST_F(PlayTest, ARefusedSaveCodeEndsThePlayWithItsStatus) {
    record(">zzzz");
    Play p = parse_play(file);
    EXPECT_EQ(p.login, "zzzz\n");
    ASSERT_FALSE(p.events.empty());
    EXPECT_EQ(p.events.back().kind, PlayEvent::Kind::end);
    EXPECT_EQ(p.events.back().status, 1);
    // After the one-second wait of the refusal.
    EXPECT_EQ(p.events.back().ms, p.login_ms + 1000);
    Played r = replay(file);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(gbk("读入存档码错误")), std::string::npos);
}

TEST_F(PlayTest, APlayWithoutItsEndStopsAtItsLastKeyWait) {
    record(">x0an 9 - 1 B ^C");
    // Cut after the third key wait's "go": what a killed game leaves.
    std::size_t at = 0;
    for (int go = 0; go < 3; ++go)
        at = file.find(" go\n", at) + 4;
    std::string cut = file.substr(0, at);
    Played r = replay(cut);
    EXPECT_EQ(r.status, 0);
    // The level list was drawn after the third key, and is the last frame.
    auto last = r.output.rfind("<clear>");
    EXPECT_NE(r.output.find(gbk("开始冒险吧!"), last), std::string::npos);
}

TEST_F(PlayTest, AnEndDuringATimedWaitStopsTheReplayThere) {
    record(">xaan 1 5 - ^C");
    // Ctrl+C 500 ms into the launch screen's three seconds: what was shown
    // then is all the replay shows.
    std::size_t launch = file.find(" press 5\n");
    ASSERT_NE(launch, std::string::npos);
    std::size_t go = file.find(" go\n", launch) + 4;
    std::int64_t at = std::stoll(file.substr(file.rfind('\n', go - 5) + 1)) + 500;
    std::string cut = file.substr(0, go) + std::to_string(at) + " end 130\n";
    Played r = replay(cut);
    EXPECT_EQ(r.status, 130);
    EXPECT_TRUE(r.output.ends_with(gbk("游戏将在3秒后开始") + "\n"))
        << "the level began after the end";
}

TEST_F(PlayTest, APlayThatDoesNotFitTheGameIsToldWhere) {
    // The game waits for a key on the home screen; the play types a line.
    std::string text = "yanqing-play 1\ngame " YANQING_VERSION
                       "\nkeyboard exact\nlogin 10 x0an\\n\n20 press 1\n30 line 42\\n\n";
    try {
        replay(text);
        FAIL() << "replayed";
    } catch (const PlayError& e) {
        EXPECT_EQ(e.line, 6);
        EXPECT_NE(std::string(e.what()).find("the game waits for a key where the play has a "
                                             "typed line"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(PlayTest, KeysDuringATimedWaitComeBeforeItsDeadline) {
    // 0 held past the save's one-second wait: its release comes during
    // the wait, so it is stamped before the wait's end.
    record(">x0an 0@1500 ^C");
    Play p = parse_play(file);
    std::int64_t go_ms = -1, release_ms = -1;
    for (const auto& e : p.events) {
        if (e.kind == PlayEvent::Kind::go && go_ms < 0) go_ms = e.ms;
        if (e.kind == PlayEvent::Kind::key && e.key.vk == '0' &&
            e.key.type == InputEvent::Type::release)
            release_ms = e.ms;
    }
    ASSERT_GE(go_ms, 0);
    EXPECT_EQ(release_ms, go_ms + 1500);
    EXPECT_LT(release_ms, go_ms + 1000 + 1000) << "after the wait that followed the save";
}

TEST_F(PlayTest, ARefusedCodesMessageOutlivesTheGameThroughEveryPlayConsole) {
    // The message is printed again after the game's screen is gone: the
    // consoles that record, replay and cast must hand it on.
    const std::string message = "读入存档码错误,代码:0x01";
    {
        ScriptBackend shown;
        KeyedConsole platform(true, &shown);
        platform.route(">zzzz");
        RecordBackend rec(
            platform, [&](std::string_view t) { file += t; }, Settings{});
        EXPECT_EQ(run_game(rec), 1);
        rec.finish(1);
        EXPECT_TRUE(shown.kept_after_exit().contains(message)) << "recording";
    }
    ScriptBackend replayed;
    reset_state();
    game_input().reset();
    ReplayBackend rp(parse_play(file), &replayed, {0, false});
    std::string cast;
    {
        CastBackend cb(
            rp, [&](std::string_view t) { cast += t; }, {80, 30}, 0);
        EXPECT_EQ(run_game(cb), 1);
    }
    EXPECT_TRUE(replayed.kept_after_exit().contains(message)) << "replay with a cast";
}

TEST_F(PlayTest, ACastOfAReplayKeepsThePlaysTimesAtAnySpeed) {
    record(level2_route);
    auto cast_of = [&](double speed) {
        reset_state();
        game_input().reset();
        KeyedConsole out;
        ReplayBackend rp(parse_play(file), &out, {speed, false});
        std::string cast;
        {
            CastBackend cb(
                rp, [&](std::string_view t) { cast += t; }, {100, 30}, 0);
            run_game(cb);
        }
        return cast;
    };
    std::string cast = cast_of(0);
    EXPECT_EQ(cast_of(2), cast);
    // The screen under the cast shows what it would without one, colours
    // and all.
    auto shown = [&](bool with_cast) {
        reset_state();
        game_input().reset();
        KeyedConsole out;
        ReplayBackend rp(parse_play(file), &out, {0, false});
        if (with_cast) {
            CastBackend cb(
                rp, [](std::string_view) {}, {100, 30}, 0);
            run_game(cb);
        } else {
            run_game(rp);
        }
        return out.log();
    };
    EXPECT_EQ(shown(true), shown(false));
    ASSERT_TRUE(cast.starts_with("{\"version\": 2, \"width\": 100, \"height\": 30, \"title\": "))
        << cast.substr(0, 200);
    EXPECT_EQ(cast.find("timestamp"), std::string::npos) << "a replay's cast has no date";
    // One event a line, in time order, the frames in UTF-8 terminal form.
    std::istringstream lines(cast.substr(cast.find('\n') + 1));
    std::string l;
    double last = 0;
    int events = 0;
    while (std::getline(lines, l)) {
        ASSERT_TRUE(l.starts_with("[") && l.ends_with("\"]")) << l;
        double t = std::stod(l.substr(1));
        EXPECT_GE(t, last) << l;
        last = t;
        ++events;
    }
    EXPECT_GT(events, 100);
    EXPECT_NE(cast.find("\\u001b[95m任务3:不要进门!"), std::string::npos);
    // The typed save code shows where the terminal echoed it, at its time.
    Play p = parse_play(file);
    char at[64];
    std::snprintf(at, sizeof at, "[%.6f, \"o\", \"\\u001b[37mxaan", p.login_ms / 1000.0);
    EXPECT_NE(cast.find(at), std::string::npos) << at;
    // The Ctrl+C that ended the play comes last, as the play's end.
    EXPECT_NEAR(last, p.events.back().ms / 1000.0, 1e-6);
}

TEST(CastText, IsOneJsonStringWithControlsEscaped) {
    EXPECT_EQ(CastBackend::json_string("a\"b\\c\x1b[0m\r\n墙"),
              "\"a\\\"b\\\\c\\u001b[0m\\u000d\\u000a墙\"");
}

// Files that are refused, with the line they name and what they say.
struct BadFile {
    const char* name;
    std::string text;
    int line;
    const char* message;
};

const std::string head = "yanqing-play 1\ngame " YANQING_VERSION "\nkeyboard exact\n";

const BadFile bad_files[] = {
    {"Empty", "", 0, "the file is empty"},
    {"NotAPlay", "hello\n", 1, "not a play file"},
    {"UnknownVersion", "yanqing-play 2\ngame 0.4.0\n", 1, "unknown play format version '2'"},
    {"OtherMajorVersion", "yanqing-play 1\ngame 9.0.0\nkeyboard exact\n", 0,
     "recorded by yanqing 9.0.0"},
    {"GameVersionWithControls", "yanqing-play 1\ngame \x1b[2J\nkeyboard exact\n", 2,
     "bad game version '?[2J'"},
    {"BadTime", head + "100 press D\n1x0 release D\n", 5, "bad time '1x0'"},
    {"NegativeTime", head + "-5 press D\n", 4, "unknown header field '-5'"},
    {"TimeGoesBack", head + "200 press D\n100 release D\n", 5, "time goes back: 100 after 200"},
    {"BadEvent", head + "100 jump D\n", 4, "unknown event 'jump'"},
    {"UnknownKey", head + "100 press F13\n", 4, "unknown key 'F13'"},
    {"PressWithoutKey", head + "100 press\n", 4, "'press' needs a key"},
    {"BadFlag", head + "100 press D shift\n", 4, "unknown key flag 'shift'"},
    {"BadLineText", head + "100 line a\\q\n", 4, "bad typed text"},
    {"EventAfterEnd", head + "100 end 0\n200 go\n", 5, "an event after the end"},
    {"BadStatus", head + "100 end 300\n", 4, "bad exit status '300'"},
    {"StatusPastAByte", head + "100 end 256\n", 4, "bad exit status '256'"},
    {"UnknownField", head + "colour blue\n", 4, "unknown header field 'colour'"},
    {"BadDifficulty", head + "difficulty 3\n", 4, "difficulty must be 1 or 2"},
    {"TwoValues", head + "difficulty 1 2\n", 4, "'difficulty' takes one value"},
    {"BadKeyboard", "yanqing-play 1\ngame 0.4.0\nkeyboard telepathy\n", 3,
     "unknown keyboard mode 'telepathy'"},
    {"TruncatedLine", head + "100 press D\n200 rel", 5, "cut off: its last line has no line end"},
    {"TruncatedHeader", "yanqing-play 1\ngame 0.4.0\n", 2, "cut off: the header has no 'keyboard'"},
    {"EventBeforeHeader", "yanqing-play 1\n100 press D\n", 2, "the header has no 'game' line"},
};

class BadPlayFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadPlayFile, IsRefusedNamingTheLine) {
    const BadFile& b = GetParam();
    try {
        parse_play(b.text);
        FAIL() << "accepted";
    } catch (const PlayError& e) {
        EXPECT_EQ(e.line, b.line);
        EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BadPlayFile, ::testing::ValuesIn(bad_files),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PlayFormat, EventsAndTextSurviveTheRoundTrip) {
    Play p;
    p.game = YANQING_VERSION;
    p.keys = Play::Keys::approximate;
    p.login = "x0an\n";
    p.login_ms = 1200;
    auto key = [](std::int64_t ms, int vk, InputEvent::Type t, bool ctrl, bool exact) {
        PlayEvent e;
        e.ms = ms;
        e.key = {vk, t, ctrl, exact};
        return e;
    };
    p.events.push_back(key(1300, 'D', InputEvent::Type::press, false, false));
    p.events.push_back(key(1300, vk::control, InputEvent::Type::repeat, false, true));
    p.events.push_back(key(1310, 'E', InputEvent::Type::release, true, false));
    p.events.push_back(key(1320, 200, InputEvent::Type::press, false, false));
    PlayEvent line;
    line.ms = 1400;
    line.kind = PlayEvent::Kind::line;
    line.text = std::string("4 2\\\x01\xb0\xa1\n", 8);
    p.events.push_back(line);
    PlayEvent eof = line;
    eof.text.reset();
    p.events.push_back(eof);
    PlayEvent empty = line;
    empty.text = "";
    p.events.push_back(empty);
    for (auto kind : {PlayEvent::Kind::forget, PlayEvent::Kind::go, PlayEvent::Kind::discard}) {
        PlayEvent e;
        e.ms = 1500;
        e.kind = kind;
        p.events.push_back(e);
    }
    PlayEvent end;
    end.ms = 1600;
    end.kind = PlayEvent::Kind::end;
    end.status = 143;
    p.events.push_back(end);

    std::string text = format_header(p);
    for (const auto& e : p.events)
        text += format_event(e, p.keys);
    Play back = parse_play(text);
    EXPECT_EQ(back.login, p.login);
    EXPECT_EQ(back.login_ms, 1200);
    EXPECT_EQ(back.keys, p.keys);
    EXPECT_EQ(back.events, p.events);
    // Written as a player can read it.
    EXPECT_NE(text.find("1300 press D\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1310 release E ctrl\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1300 repeat Ctrl exact\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1400 line 4\\x202\\\\\\x01\\xb0\\xa1\\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1400 eof\n"), std::string::npos) << text;
}

TEST(PlayFormat, AReplaysKeyboardHoldsAKeyUntilItsReleaseHoweverLong) {
    // A key held through the save's second, with no repeat between.
    for (auto keys : {Play::Keys::exact, Play::Keys::approximate}) {
        Keyboard k = played_keyboard(keys);
        k.begin_wait(0);
        k.report({'0', InputEvent::Type::press, false, true}, 0);
        ASSERT_TRUE(k.end_wait(0));
        EXPECT_TRUE(k.held('0', 1'500'000));
        // Let go, it counts no more from the next wait on.
        k.report({'0', InputEvent::Type::release, false, true}, 1'600'000);
        k.begin_wait(1'700'000);
        k.report({'D', InputEvent::Type::press, false, true}, 1'800'000);
        ASSERT_TRUE(k.end_wait(1'800'000));
        EXPECT_FALSE(k.held('0', 1'800'000));
    }
}

TEST(PlayFormat, KeyNamesGoBothWays) {
    for (int vk = 1; vk <= 255; ++vk)
        EXPECT_EQ(key_of_name(key_name(vk)), vk) << key_name(vk);
    EXPECT_EQ(key_name('W'), "W");
    EXPECT_EQ(key_name(vk::control), "Ctrl");
    EXPECT_EQ(key_of_name("vk017"), -1);
    EXPECT_EQ(key_of_name("vk65"), -1) << "A has its own name";
    EXPECT_EQ(key_of_name("w"), -1);
}

} // namespace
} // namespace yq::test
