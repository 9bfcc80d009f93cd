// --continue: the login takes the save file's code as if it had been typed,
// and falls back to a typed code, after a grey line, when there is none.
#include "state/saved_code.hpp"

#include <filesystem>
#include <fstream>
#include <functional>

#include "console/palette.hpp"
#include "screens/login.hpp"
#include "state/save.hpp"
#include "state/state.hpp"
#include "support/support.hpp"

namespace yq::test {
namespace {

// Adds a save file written byte for byte to the shared fixture, and makes sure the option does not
// outlive the test.
struct Continue : GameTest {
    void TearDown() override {
        // The option is a setting outside the fixture object, so it is switched off here; a later
        // test would otherwise find it still on.
        continue_from_save(false);
        GameTest::TearDown();
    }
    void save(const std::string& bytes) {
        // Binary mode keeps the bytes as given: on Windows a text stream would turn "\n" into
        // "\r\n" and change the cases about line ends. The folder already exists, made by SetUp.
        std::ofstream(save_file_path(), std::ios::binary) << bytes;
    }
    std::filesystem::path save_file_path() const { return dir() / "file" / "userdata.txt"; }
};

const char* const none = "没有可读的存档";

TEST_F(Continue, TheSavedCodeIsShownAsTypedAndLoads) {
    save("7fkn");
    continue_from_save(true);
    con.type("x0an"); // never read: the save answers the login
    read(&con);
    // These three values must come from 7fkn alone. The typed line is a decoy, and the count of
    // line reads shows that it was left untouched.
    EXPECT_EQ(coin, 10);
    EXPECT_EQ(cs[1], 5);
    EXPECT_EQ(ac[0], 1);
    EXPECT_EQ(con.line_reads(), 0);
}

// Each file is judged twice, by saved_code directly and then through the login, so that the two
// cannot disagree on what a readable save is.
TEST_F(Continue, WhatCountsAsASave) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(Continue&)> setup;
        std::optional<std::string> code; // nothing: no readable save
    };
    const Case cases[] = {
        {"four bytes, as the game writes them", [](Continue& t) { t.save("x0an"); }, "x0an"},
        {"three bytes load as typed ones do", [](Continue& t) { t.save("xbk"); }, "xbk"},
        {"a line end and blanks, as an editor leaves them",
         [](Continue& t) { t.save("  7fkn\r\n"); }, "7fkn"},
        {"the first token only", [](Continue& t) { t.save("x0an rest\n"); }, "x0an"},
        {"any printable coin symbol, as the login takes it", [](Continue& t) { t.save("!0an"); },
         "!0an"},
        {"no file", [](Continue&) {}, std::nullopt},
        {"an empty file", [](Continue& t) { t.save(""); }, std::nullopt},
        {"blanks only", [](Continue& t) { t.save(" \n\t"); }, std::nullopt},
        {"a code the login refuses (0x01)", [](Continue& t) { t.save("x9an"); }, std::nullopt},
        {"a code the login refuses (0x02)", [](Continue& t) { t.save("x0"); }, std::nullopt},
        {"control bytes", [](Continue& t) { t.save("x0a\x1b[2J"); }, std::nullopt},
        {"a GBK glyph",
         [](Continue& t) {
             t.save("x0a"
                    "\xce\xd2");
         },
         std::nullopt},
        {"far too long", [](Continue& t) { t.save("x0an" + std::string(5000, 'n')); },
         std::nullopt},
        {"a folder in its place", [](Continue& t) { fs::create_directory(t.save_file_path()); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The last case's save has to go first, or "no file" would find the one written before it.
        // remove_all also takes away a folder, and the error code keeps a failure from throwing.
        fs::remove_all(save_file_path(), ec);
        c.setup(*this);
        EXPECT_EQ(saved_code(save_path), c.code);

        ScriptBackend fresh;
        set_console(&fresh);
        // The input is shared by all passes while the console is new in each, so anything left
        // from the last case is dropped before the login runs.
        game_input().reset();
        continue_from_save(true);
        // A typed code is ready in every case and differs from every saved one, so the code
        // returned tells which source answered.
        fresh.type("xaan");
        std::string got = login_code(&fresh);
        const Frame& s = fresh.screen();
        if (c.code) {
            EXPECT_EQ(got, *c.code);
            EXPECT_EQ(s.attribute_of(*c.code), white);
            EXPECT_FALSE(s.contains(none));
            EXPECT_EQ(fresh.line_reads(), 0);
        } else {
            EXPECT_EQ(got, "xaan"); // typed, as without --continue
            EXPECT_EQ(s.attribute_of(none), grey);
            // Only the notice is grey; the colour is white again by the time the login returns.
            EXPECT_EQ(fresh.attribute(), white);
        }
        // fresh ends with this pass, so the fixture's console, which lives as long as the test, is
        // installed again.
        set_console(&con);
    }
}

// A readable save alone changes nothing: with the option off, neither its code nor the notice
// about a missing save may appear.
TEST_F(Continue, WithoutTheOptionTheLoginWaitsForATypedCode) {
    save("7fkn");
    con.type("x0an");
    EXPECT_EQ(login_code(&con), "x0an");
    EXPECT_FALSE(con.screen().contains(none));
    EXPECT_FALSE(con.screen().contains("7fkn"));
}

} // namespace
} // namespace yq::test
