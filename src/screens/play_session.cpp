#include "screens/play_session.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "console/console.hpp"
#include "plays/cast_backend.hpp"
#include "plays/record_backend.hpp"
#include "plays/replay_backend.hpp"
#include "screens/login.hpp"
#include "screens/options.hpp"
#include "screens/screens.hpp"
#include "state/game_folder.hpp"
#include "state/save.hpp"
#include "state/saved_code.hpp"
#include "state/state.hpp"

namespace yq {

std::optional<double> parse_speed(std::string_view v) {
    // Plain decimal numbers only: no sign, blank, hexadecimal or word that
    // strtod would take as well. (The browser build's C++ library has no
    // std::from_chars for double.)
    if (v.empty() || v.find_first_not_of("0123456789.eE+-") != std::string_view::npos ||
        !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '.'))
        return std::nullopt;
    std::string text(v);
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(d) || d < 0 || d > 1e6)
        return std::nullopt;
    return d;
}

namespace {

// Each piece reaches the file at once: a play cut short keeps what came
// before. A full disk loses the rest; the game goes on.
void write_now(std::FILE* f, std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
}

std::string read_file(const std::string& path, Why& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = {std::strerror(errno), std::strerror(errno)};
        return {};
    }
    std::string text;
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) {
        text.append(buffer, n);
        if (text.size() > (64u << 20)) {
            error = {"比任何回放都大(64 MB)", "larger than any play (64 MB)"};
            break;
        }
    }
    if (std::ferror(f) != 0 && error.empty()) error = {"读取出错", "read error"};
    std::fclose(f);
    return text;
}

// A play file that is not one; what is wrong in it stays in the file's own
// terms, the English of its format.
std::string where(Language l, const std::string& path, const PlayError& e) {
    std::string at = path + (e.line > 0 ? ":" + std::to_string(e.line) : std::string());
    return complaint(l, "回放文件有误 " + at + ":" + e.what(), at + ": " + e.what());
}

// A replay saves into a copy of the game folder, removed at the end, so
// that the player's own save is never touched.
class ScratchFolder {
  public:
    ScratchFolder() {
        namespace fs = std::filesystem;
        std::error_code ec;
        home_ = fs::current_path(ec);
        fs::path temp = fs::temp_directory_path(ec);
        // A name nobody has: made new here, or tried again.
        auto seed = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        for (int i = 0; i < 100 && dir_.empty(); ++i) {
            fs::path p = temp / ("yanqing-replay-" + std::to_string(seed + 7919ull * i));
            if (fs::create_directory(p, ec)) dir_ = p;
        }
        if (dir_.empty()) return;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        for (const char* sub : {"strings", "file"})
            if (fs::is_directory(home_ / sub, ec))
                fs::copy(home_ / sub, dir_ / sub, fs::copy_options::recursive, ec);
        fs::create_directory(dir_ / "file", ec);
        fs::current_path(dir_, ec);
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (dir_.empty()) return;
        std::filesystem::current_path(home_, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool ok() const { return !dir_.empty(); }

  private:
    std::filesystem::path home_;
    std::filesystem::path dir_;
};

// Runs the game on a console until it ends.
GameExit play_on(Backend& b) {
    GameExit end;
    set_console(&b);
    try {
        yq::run(&b);
    } catch (const GameExit& e) {
        end = e;
    }
    set_console(nullptr);
    return end;
}

} // namespace

std::string check_play_options(const PlayOptions& o, Language l) {
    if (o.record && o.replay)
        return refusal(l, "--record 和 --replay 不能同时使用",
                       "--record and --replay do not go together");
    if (o.speed && !o.replay)
        return refusal(l, "--speed 只能与 --replay 一起使用", "--speed goes only with --replay");
    if (o.cast && !o.record && !o.replay)
        return refusal(l, "--cast 只能与 --record 或 --replay 一起使用",
                       "--cast goes only with --record or --replay");
    return {};
}

PlaySession::~PlaySession() {
    for (std::FILE* f : {record_file_, cast_file_})
        if (f != nullptr) std::fclose(f);
}

bool PlaySession::open(const PlayOptions& options, bool resume) {
    options_ = options;
    resume_ = resume;
    auto create = [&](const std::string& path, std::FILE*& f) {
        f = std::fopen(path.c_str(), "wb");
        if (f != nullptr) return true;
        const std::string why = std::strerror(errno);
        message =
            complaint(language_, "写不了 " + path + ":" + why, "cannot write " + path + ": " + why);
        status = cant_create_status;
        return false;
    };
    if (options.replay) {
        Why error;
        std::string text = read_file(*options.replay, error);
        if (!error.empty()) {
            message = complaint(language_, "读不了 " + *options.replay + ":" + error.chinese,
                                "cannot read " + *options.replay + ": " + error.english);
            status = no_input_status;
            return false;
        }
        try {
            play_ = parse_play(text);
        } catch (const PlayError& e) {
            message = where(language_, *options.replay, e);
            status = data_error_status;
            return false;
        }
    }
    if (options.record && !create(*options.record, record_file_)) return false;
    if (options.cast && !create(*options.cast, cast_file_)) return false;
    return true;
}

PlaySession::End PlaySession::run(Backend& platform, const Shown& shown) {
    shown_ = shown;
    if (options_.replay) return replay(platform);
    if (options_.record) return record(platform);
    return {play_on(platform), {}};
}

GameExit PlaySession::play_shown(Backend& b) {
    if (cast_file_ == nullptr) return play_on(b);
    std::FILE* f = cast_file_;
    CastBackend cast(
        b, [f](std::string_view text) { write_now(f, text); }, {shown_.width, shown_.height},
        options_.replay ? 0 : static_cast<std::int64_t>(std::time(nullptr)));
    return play_on(cast);
}

PlaySession::End PlaySession::record(Backend& platform) {
    if (platform.keyboard() == nullptr) {
        GameExit e;
        e.status = data_error_status;
        return {e, complaint(language_, "这里录不了回放:这个控制台不知道哪些键按着",
                             "this console cannot record: it has no held-key model")};
    }
    std::FILE* f = record_file_;
    // The login will take the saved code instead of a typed one.
    std::optional<std::string> continued;
    if (resume_) continued = saved_code(save_path);
    RecordBackend rec(
        platform, [f](std::string_view text) { write_now(f, text); }, settings(), continued);
    GameExit end = play_shown(rec);
    rec.finish(end.status);
    return {end, {}};
}

PlaySession::End PlaySession::replay(Backend& platform) {
    ScratchFolder scratch;
    if (!scratch.ok()) {
        GameExit e;
        e.status = cant_create_status;
        return {e, complaint(language_, "建不了回放用的游戏文件夹副本",
                             "cannot make a scratch copy of the game folder for the replay")};
    }
    set_settings(play_->settings);
    // The login takes what the play's took: a typed code from the file, or
    // the saved one, put in the scratch folder's save for it.
    continue_from_save(play_->continued.has_value());
    if (play_->continued) {
        if (std::FILE* f = std::fopen(save_path, "wb")) {
            write_now(f, *play_->continued);
            std::fclose(f);
        }
    }
    ReplayBackend rp(std::move(*play_), &platform, {options_.speed.value_or(1), shown_.terminal});
    try {
        return {play_shown(rp), {}};
    } catch (const PlayError& e) {
        set_console(nullptr);
        GameExit exit;
        exit.status = data_error_status;
        return {exit, where(language_, *options_.replay, e)};
    }
}

} // namespace yq
