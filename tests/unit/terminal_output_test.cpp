// The game's console on the POSIX port, on a pseudo-terminal inside the
// test: what it tells the terminal, in which order, and that it gives the
// terminal back. The
// terminal's answers are written before the game asks, so nothing waits.
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "console/gbk.hpp"
#include "console/keys.hpp"
#include "platform/posix/posix_port.hpp"
#include "port/platform_console.hpp"

namespace yq {
namespace {

constexpr const char* kitty_answers = "\x1b[?0u\x1b[?62;22c";
constexpr const char* legacy_answer = "\x1b[?1;2c";

using Keys = PlatformConsole::Options::Keys;

class TerminalOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        // No echo, so that answers written ahead do not come back as text.
        termios t{};
        ::tcgetattr(slave_, &t);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::tcgetattr(slave_, &start_);
    }
    void TearDown() override {
        backend_.reset();
        ::close(master_);
        ::close(slave_);
    }

    PlatformConsole&
    backend(Keys keys = Keys::automatic, std::int64_t reply_timeout_us = 5'000'000,
            PosixPort::Options::Encoding encoding = PosixPort::Options::Encoding::utf8) {
        PosixPort::Options o;
        o.in_fd = slave_;
        o.out_fd = slave_;
        o.encoding = encoding;
        backend_.reset();
        backend_ = std::make_unique<PlatformConsole>(
            std::make_unique<PosixPort>(o), PlatformConsole::Options{keys, reply_timeout_us});
        return *backend_;
    }
    // What the terminal sends to the game.
    void answer(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the game wrote since the last look.
    std::string output() {
        std::string s;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            s.append(buffer, static_cast<std::size_t>(n));
        }
        return s;
    }
    bool settings_back() const {
        termios now{};
        ::tcgetattr(slave_, &now);
        return now.c_lflag == start_.c_lflag && now.c_iflag == start_.c_iflag &&
               now.c_oflag == start_.c_oflag;
    }
    // The sequences appear in this order.
    static ::testing::AssertionResult in_order(const std::string& out,
                                               std::initializer_list<std::string_view> parts) {
        std::size_t at = 0;
        for (auto part : parts) {
            auto found = out.find(part, at);
            if (found == std::string::npos)
                return ::testing::AssertionFailure() << "missing, or out of order: "
                                                     << ::testing::PrintToString(std::string(part))
                                                     << " in " << ::testing::PrintToString(out);
            at = found + part.size();
        }
        return ::testing::AssertionSuccess();
    }

    int master_ = -1, slave_ = -1;
    termios start_{};
    std::unique_ptr<PlatformConsole> backend_;
};

TEST_F(TerminalOutput, KittyTerminalGetsTheFlagsPushedOnTheAlternateScreen) {
    auto& t = backend();
    t.clear();
    t.write("ok\n");
    answer(kitty_answers);
    EXPECT_FALSE(t.key_down('D'));
    answer("\x1b[100u\x1b[97u"); // a poll takes in what is waiting
    EXPECT_TRUE(t.exact_keys());
    EXPECT_TRUE(t.key_down('D'));
    EXPECT_TRUE(t.key_down('A'));
    EXPECT_TRUE(in_order(
        output(), {"\x1b[?1049h", "\x1b[?25l", "ok", "\x1b[?u\x1b[c", "\x1b[>11u", "\x1b[?1004h"}));
    answer("\x1b[100;1:3u");
    EXPECT_FALSE(t.key_down('D'));
    EXPECT_TRUE(t.key_down('A'));

    // The pop is fenced by a question: what the terminal sent under the
    // protocol is read before the answer, never left for the shell.
    answer(legacy_answer);
    t.give_back();
    EXPECT_EQ(output(), "\x1b[<u\x1b[c\x1b[0m\x1b[?25h\x1b[?1004l\x1b[?1049l");
    EXPECT_TRUE(settings_back());
    t.give_back();
    EXPECT_EQ(output(), "") << "giving back twice changes nothing";
}

TEST_F(TerminalOutput, DetectionAndForcedModes) {
    struct Case {
        const char* name;
        Keys keys;
        const char* answers;
        std::int64_t timeout_us;
        bool asks, exact;
    };
    const Case cases[] = {
        {"legacy terminal", Keys::automatic, legacy_answer, 5'000'000, true, false},
        {"silent terminal", Keys::automatic, "", 0, true, false},
        {"forced legacy", Keys::legacy, "", 5'000'000, false, false},
        {"forced kitty", Keys::kitty, "", 5'000'000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& t = backend(c.keys, c.timeout_us);
        answer(c.answers);
        EXPECT_FALSE(t.key_down('A'));
        EXPECT_EQ(t.exact_keys(), c.exact);
        std::string out = output();
        EXPECT_EQ(out.find("\x1b[?u") != std::string::npos, c.asks);
        EXPECT_EQ(out.find("\x1b[>11u") != std::string::npos, c.exact);
        EXPECT_NE(out.find("\x1b[?1004h"), std::string::npos);
        answer(legacy_answer); // for the fence of the pop, if any
        t.give_back();
        EXPECT_TRUE(settings_back());
        output();
    }
}

TEST_F(TerminalOutput, KeysTypedWhileTheTerminalIsAskedAreKept) {
    auto& t = backend();
    // The player presses 0 before the answers arrive.
    answer(std::string("0") + legacy_answer);
    t.pause();
    EXPECT_FALSE(t.exact_keys());
    EXPECT_TRUE(t.key_down('0'));
}

TEST_F(TerminalOutput, LineInsideKeyModePopsTheFlagsAndPushesThemAfter) {
    auto& t = backend();
    t.clear();
    answer(kitty_answers);
    EXPECT_FALSE(t.key_down('D'));
    answer("\x1b[100u");
    EXPECT_TRUE(t.key_down('D'));
    output();
    // The answer to the pop's question, then the typed line.
    answer(std::string(legacy_answer) + "42\n");
    auto line = t.read_line();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, "42\n");
    EXPECT_TRUE(in_order(output(), {"\x1b[<u\x1b[c", "\x1b[?1004l", "\x1b[?25h", "\x1b[>11u",
                                    "\x1b[?1004h", "\x1b[?25l"}));
    // D's release came while the flags were popped: it is forgotten.
    EXPECT_FALSE(t.key_down('D'));
    EXPECT_TRUE(t.exact_keys());
    answer(legacy_answer); // for the fence of the pop, if any
    t.give_back();
    EXPECT_TRUE(in_order(output(), {"\x1b[<u", "\x1b[?1049l"}));
    EXPECT_TRUE(settings_back());
}

TEST_F(TerminalOutput, TypedLineEchoesInTheColourTheGameSet) {
    // As the login and level 3's password stone: a prompt in one colour,
    // then the resting colour for what the player types.
    struct Case {
        const char* name;
        Keys keys;
        const char* answers; // the terminal's answers before the line
    };
    const Case cases[] = {
        {"line mode from the start", Keys::legacy, ""},
        {"a line inside key mode", Keys::automatic, kitty_answers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& t = backend(c.keys);
        t.clear();
        if (*c.answers != '\0') {
            answer(c.answers);
            EXPECT_FALSE(t.key_down('D'));
            answer(legacy_answer); // for the pop's question
        }
        t.set_attribute(10);
        t.write("prompt\n");
        t.set_attribute(7);
        output();
        answer("x0an\n");
        ASSERT_EQ(t.read_line(), "x0an\n");
        std::string out = output();
        EXPECT_TRUE(in_order(out, {"\x1b[92mprompt", "\x1b[37m"})) << out;
        answer(legacy_answer); // for the fence of the pop, if any
        t.give_back();
        output();
    }
}

TEST_F(TerminalOutput, FocusLostForgetsHeldKeys) {
    auto& t = backend();
    answer(kitty_answers);
    EXPECT_FALSE(t.key_down('0'));
    answer("\x1b[48u\x1b[57u");
    EXPECT_TRUE(t.key_down('0'));
    answer("\x1b[O");
    EXPECT_FALSE(t.key_down('0'));
    EXPECT_FALSE(t.key_down('9'));
    // The fence at the end is answered: nothing waits out its timeout.
    answer(legacy_answer);
    t.give_back();
}

TEST_F(TerminalOutput, GbkTerminalGetsTheGameBytesUnchanged) {
    backend(Keys::legacy, 5'000'000, PosixPort::Options::Encoding::gbk);
    backend_->key_down('A');
    output();
    backend_->write("离线登录"_gbk);
    backend_->flush();
    // The first words start the game's own screen; the text goes as it is.
    std::string out = output();
    EXPECT_TRUE(
        in_order(out, {"\x1b[?1049h", "\x1b[H", "\x1b[37m" + "离线登录"_gbk, "\x1b[?2026l"}));
    EXPECT_EQ(out.find("离线登录"), std::string::npos) << "no UTF-8";
    EXPECT_EQ(backend_->traits().output, GbkDecoder::Target::gbk);
}

} // namespace
} // namespace yq
