// The login takes whatever the player types: any bytes as a save code. The
// decoder must load exactly what the code's fields say or refuse it with
// error 1 or 2, and the login screen must then change nothing at all.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/line_input.hpp"
#include "fuzz_check.hpp"
#include "screens/login.hpp"
#include "state/save.hpp"
#include "state/state.hpp"
#include "support/script_backend.hpp"

namespace {

// The coin alphabet as the save writer spells it: the symbol of 10 x i coins.
const std::string& coin_symbols() {
    static const std::string symbols = [] {
        std::string s;
        for (int i = 0; i < 26; ++i)
            s += yq::out(10 * i, 0, 0, 0).at(0);
        return s;
    }();
    return symbols;
}

int coins_of(std::string_view code) {
    if (code.empty()) return 0;
    auto i = coin_symbols().find(code[0]);
    return i == std::string::npos ? 0 : 10 * static_cast<int>(i);
}

// Position 1: the table of the login, written out on its own. -1 refuses.
int progress_of(char ch) {
    switch (ch) {
    case '0':
    case '`':
        return 0;
    case 'a':
        return 1;
    case 'b':
        return 2;
    case 'c':
        return 3;
    case 'd':
    case 'p':
        return 4;
    case 'f':
        return 5;
    default:
        return -1;
    }
}

int achievement_of(char ch) {
    return ch == 'a' ? 0 : ch == 'k' ? 1 : -1;
}

yq::Loaded expected_load(std::string_view code) {
    yq::Loaded l;
    l.coin = coins_of(code);
    int p = code.size() > 1 ? progress_of(code[1]) : -1;
    int a = code.size() > 2 ? achievement_of(code[2]) : -1;
    if (p < 0) {
        l.error = 1;
    } else if (a < 0) {
        l.error = 2;
    } else {
        l.progress = p;
        l.achievement = a;
    }
    return l;
}

void check_decode(std::string_view code) {
    yq::Loaded want = expected_load(code);
    yq::Loaded got = yq::decode(code);
    FUZZ_CHECK(got.error == want.error);
    FUZZ_CHECK(yq::in_coin(std::string(code)) == want.coin);
    if (got.error != 0) return;
    FUZZ_CHECK(got.coin == want.coin);
    FUZZ_CHECK(got.progress == want.progress);
    FUZZ_CHECK(got.achievement == want.achievement);
    // The code the game writes for that state loads as the same state.
    std::string again = yq::out(got.coin, got.progress, got.achievement, 0);
    FUZZ_CHECK(again.size() == 4);
    yq::Loaded back = yq::decode(again);
    FUZZ_CHECK(back.error == 0 && back.coin == got.coin && back.progress == got.progress &&
               back.achievement == got.achievement);
}

bool blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

// The token a typed line gives, and where it ends; nothing when all blank.
struct Token {
    std::string text;
    std::size_t end = 0;
};
std::optional<Token> first_token(std::string_view typed) {
    std::size_t begin = 0;
    while (begin < typed.size() && blank(typed[begin]))
        ++begin;
    if (begin == typed.size()) return std::nullopt;
    std::size_t end = begin;
    while (end < typed.size() && !blank(typed[end]))
        ++end;
    return Token{std::string(typed.substr(begin, end - begin)), end};
}

struct Snapshot {
    int coin;
    std::array<int, 2> ac;
    std::array<int, 3> cs;
    std::array<int, 4> c;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
    return {yq::coin,
            {yq::ac[0], yq::ac[1]},
            {yq::cs[0], yq::cs[1], yq::cs[2]},
            {yq::c[0], yq::c[1], yq::c[2], yq::c[3]}};
}

// Plays the real login on the scripted console with the bytes as the line
// the player types.
void check_login(std::string_view typed) {
    yq::reset_state();
    yq::game_input().reset();
    // Values no login can give, so that any stray write shows.
    yq::coin = 999;
    yq::ac[0] = 7;
    yq::ac[1] = 7;
    yq::cs[1] = 9;
    const Snapshot before = snapshot();

    yq::ScriptBackend con;
    con.type(std::string(typed));
    yq::set_console(&con);
    int status = 0;
    bool ended = false;
    try {
        yq::read(&con);
    } catch (const yq::GameExit& e) {
        ended = true;
        status = e.status;
    } catch (const yq::ScriptEnd&) {
        yq::fuzz::fail("the login waited for a key", __FILE__, __LINE__);
    }
    yq::set_console(nullptr);

    auto token = first_token(typed);
    yq::Loaded want = token ? expected_load(token->text) : yq::Loaded{1, 0, 0, 0};
    FUZZ_CHECK(ended == (want.error != 0));
    // What follows the token stays for the next reader.
    if (token)
        FUZZ_CHECK(yq::game_input().pending() == std::string(typed.substr(token->end)) + "\n");
    FUZZ_CHECK(con.attribute() == yq::white);
    if (ended) {
        FUZZ_CHECK(status == want.error);
        FUZZ_CHECK(snapshot() == before);
        FUZZ_CHECK(con.clears() == 0);
        FUZZ_CHECK(con.screen().contains(status == 1 ? "读入存档码错误,代码:0x01"
                                                     : "读入存档码错误,代码:0x02"));
        return;
    }
    Snapshot after = before;
    after.coin = want.coin;
    after.cs[1] = want.progress;
    after.ac[0] = want.achievement;
    FUZZ_CHECK(snapshot() == after);
    FUZZ_CHECK(con.clears() == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_decode(bytes);
    check_login(bytes);
    return 0;
}
