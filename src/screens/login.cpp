#include "screens/login.hpp"

#include "console/console.hpp"
#include "state/save.hpp"
#include "state/saved_code.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

bool resume = false;

[[noreturn]] void refuse(Handle h, int error) {
    const std::string& message =
        error == 1 ? "读入存档码错误,代码:0x01"_gbk : "读入存档码错误,代码:0x02"_gbk;
    color(h, bright_red);
    line(message);
    // The message outlasts the game's screen: the player reads it after.
    keep_after_exit(message);
    wait(1);
    colorclear(h);
    show_now();
    throw GameExit{error};
}

} // namespace

void continue_from_save(bool on) {
    resume = on;
}

std::string login_code(Handle h) {
    if (resume) {
        if (auto code = saved_code(save_path)) {
            // Shown in the white of typed text, as if the player had typed it.
            line(*code);
            return *code;
        }
        color(h, grey);
        line("没有可读的存档"_gbk);
        colorclear(h);
    }
    return read_token().value_or("");
}

void read(Handle h) {
    // The login is text: the refused code's message wraps in a narrow
    // window like the rest.
    text_flows();
    color(h, grey);
    line("离线登录"_gbk);
    color(h, bright_green);
    line("请输入读档码(./file/userdata.txt)"_gbk);
    colorclear(h);
    std::string token = login_code(h);
    Loaded l = decode(token);
    if (l.error != 0) refuse(h, l.error);
    coin = l.coin;
    cs[1] = l.progress;
    ac[0] = l.achievement;
    cls();
}

} // namespace yq
