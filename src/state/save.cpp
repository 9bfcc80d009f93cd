#include "state/save.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.hpp"
#include "console/line_input.hpp"
#include "state/saved_code.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

// The coin alphabet: the character at index i stands for 10 x i coins.
const std::string C_O_I_N = "x7Qm2Kd9ZrT4wBf6NjH8sLc3Vg";
// The progress alphabet: the character at index p stands for progress p.
const std::string CN1 = "0abcpf";

constexpr const char* save_dir = "./file";

// Position 1 of a typed code: the character code minus 96, except that "0",
// "p" and "f" stand for 0, 4 and 5. -1 refuses the byte.
int progress_of(unsigned char ch) {
    switch (ch) {
    case '0':
        return 0;
    case '`':
        return 0;
    case 'a':
        return 1;
    case 'b':
        return 2;
    case 'c':
        return 3;
    case 'd':
        return 4;
    case 'p':
        return 4;
    case 'f':
        return 5;
    default:
        return -1;
    }
}

[[noreturn]] void refuse(Handle h, int error) {
    color(h, bright_red);
    line(error == 1 ? "读入存档码错误,代码:0x01"_gbk : "读入存档码错误,代码:0x02"_gbk);
    wait(1);
    colorclear(h);
    h->flush();
    throw GameExit{error};
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::string out(int coin_count, int progress, int achievement, int reserved) {
    std::string code;
    int k = coin_count / 10;
    if (k >= 0 && k < static_cast<int>(C_O_I_N.size()))
        code += C_O_I_N[static_cast<std::size_t>(k)];
    code += CN1.at(static_cast<std::size_t>(progress));
    code += achievement != 0 ? 'k' : 'a';
    code += reserved != 0 ? 'm' : 'n';
    return code;
}

int in_coin(std::string code) {
    if (code.empty()) return 0;
    auto i = C_O_I_N.find(code[0]);
    return i == std::string::npos ? 0 : 10 * static_cast<int>(i);
}

Loaded decode(std::string_view code) {
    Loaded l;
    l.coin = in_coin(std::string(code));
    int p = code.size() > 1 ? progress_of(static_cast<unsigned char>(code[1])) : -1;
    if (p < 0) {
        l.error = 1;
        return l;
    }
    l.progress = p;
    char a = code.size() > 2 ? code[2] : '\0';
    if (a != 'a' && a != 'k') {
        l.error = 2;
        return l;
    }
    l.achievement = a == 'k' ? 1 : 0;
    return l;
}

void read(Handle h) {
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

bool output(std::string code) {
    // A missing folder would lose the save without a word: make it.
    if (::mkdir(save_dir, 0755) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::stat(save_dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // A save file the player made read-only stays as it is, even for root,
    // whom access() always lets write: its mode bits decide.
    struct stat file {};
    if (::stat(save_path, &file) == 0 &&
        ((file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(save_path, W_OK) != 0))
        return false;

    // Write a fresh file beside the old one and rename it over, so that the
    // save file always holds one whole code, whenever the game dies.
    char temp[] = "./file/.userdata.XXXXXX";
    int fd = ::mkstemp(temp);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0644) == 0 && write_all(fd, code) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp, save_path) == 0;
    if (!ok) ::unlink(temp);
    return ok;
}

} // namespace yq
