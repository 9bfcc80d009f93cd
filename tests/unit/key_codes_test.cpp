// The one key table: a web page's name for each key of the game's own
// keyboard (what its on-screen pad is made from) names that key again.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "console/keys.hpp"
#include "input/key_codes.hpp"

namespace yq {
namespace {

TEST(KeyCodes, TheGamesOwnKeyboardHasEveryPolledKeyAndSpace) {
    auto keys = own_keyboard();
    std::set<int> distinct(keys.begin(), keys.end());
    EXPECT_EQ(distinct.size(), keys.size()) << "a key twice";
    for (int vk : vk::polled)
        EXPECT_TRUE(distinct.contains(vk)) << vk;
    EXPECT_TRUE(distinct.contains(vk::space));
    EXPECT_EQ(keys.size(), std::size(vk::polled) + 1);
}

TEST(KeyCodes, APagesNameForEachOwnKeyNamesItAgain) {
    for (int vk : own_keyboard()) {
        std::string code = browser_code(vk);
        EXPECT_FALSE(code.empty()) << vk;
        EXPECT_EQ(vk_of_browser(code), vk) << code;
    }
    const std::pair<int, const char*> names[] = {
        {'W', "KeyW"},        {'0', "Digit0"},      {'9', "Digit9"}, {vk::control, "ControlLeft"},
        {vk::space, "Space"}, {vk::enter, "Enter"}, {vk::other, ""}, {not_a_key, ""},
    };
    for (auto [vk, code] : names)
        EXPECT_EQ(browser_code(vk), code) << vk;
}

} // namespace
} // namespace yq
