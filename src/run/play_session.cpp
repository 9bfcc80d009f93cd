/*
 * Plays the game once, plain, recorded or replayed, by stacking consoles: the platform's at the
 * bottom, a recording or replaying one above it, then the cast's, with a guard on top when files
 * may be written. What the game does passes down this stack, and the two file writers send their
 * text to the session's outputs. A failed write only marks its output as lost; the guard turns
 * that mark into the end of the game, and the final result is built from it. Opening must succeed
 * before running, because a replay uses the play that was parsed then.
 */
#include "run/play_session.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "console/console.hpp"
#include "console/words.hpp"
#include "plays/cast_backend.hpp"
#include "plays/record_backend.hpp"
#include "plays/replay_backend.hpp"
#include "run/options.hpp"
#include "run/scratch_folder.hpp"
#include "screens/login.hpp"
#include "screens/screens.hpp"
#include "state/game_folder.hpp"
#include "state/save.hpp"
#include "state/saved_code.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

// The game's own console, standing above the consoles that write a play or
// a cast: once either file is lost, the run ends at the next thing the game
// asks of its console, as if the player had ended it there.
class EndWhenLost final : public Backend {
  public:
    // Keeps references only, so the console below and both outputs must outlive it. An output that
    // was never opened may be passed too: its lost flag stays false.
    EndWhenLost(Backend& inner, const PlaySession::Output& a, const PlaySession::Output& b)
        : inner_(inner), a_(a), b_(b) {}

    // Passed on without a check, like the attribute and key calls: a file lost here is noticed at
    // the next checked call, such as a flush or a sleep.
    void write(std::string_view gbk) override { inner_.write(gbk); }
    void set_attribute(int attribute) override { inner_.set_attribute(attribute); }
    void clear() override {
        checked([&] { inner_.clear(); });
    }
    void flush() override {
        checked([&] { inner_.flush(); });
    }
    void pause() override {
        checked([&] { inner_.pause(); });
    }
    bool key_down(int vk) override { return inner_.key_down(vk); }
    std::int64_t now_us() override { return inner_.now_us(); }
    void sleep_until(std::int64_t deadline_us) override {
        checked([&] { inner_.sleep_until(deadline_us); });
    }
    // If a file is lost while the line is being read, the second check throws and the game never
    // sees that line.
    std::optional<std::string> read_line() override {
        std::optional<std::string> line;
        checked([&] { line = inner_.read_line(); });
        return line;
    }
    void discard_typeahead() override {
        checked([&] { inner_.discard_typeahead(); });
    }
    void text_frame(bool scrollable) override { inner_.text_frame(scrollable); }
    void keep_after_exit(std::string_view gbk_line) override { inner_.keep_after_exit(gbk_line); }
    Keyboard* keyboard() override { return inner_.keyboard(); }

  private:
    // The check before the call catches a loss left by unchecked calls, so the game does not start
    // waiting for a player in vain. The check after it catches a loss the call itself caused.
    template <class F>
    void checked(F&& call) {
        end_if_lost();
        call();
        end_if_lost();
    }
    void end_if_lost() const {
        if (a_.lost || b_.lost) throw GameExit{io_error_status, 0};
    }

    Backend& inner_;
    const PlaySession::Output& a_;
    const PlaySession::Output& b_;
};

// Tells failure through error alone, so callers must test that and not the text: an empty file
// gives empty text and no error, while a failed read may return the part already read.
std::string read_file(const std::string& path, Words& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = {std::strerror(errno), std::strerror(errno)};
        return {};
    }
    std::string text;
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) {
        text.append(buffer, n);
        // 64u << 20 is 67108864 bytes. A file of exactly that size passes; the test follows the
        // append, so the text can exceed the limit by at most one buffer before reading stops.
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
    std::string at = named(path) + (e.line > 0 ? ":" + std::to_string(e.line) : std::string());
    return complaint(l, {"回放文件有误 " + at + ":" + e.what(), at + ": " + e.what()});
}

// Runs the game on a console until it ends.
GameExit play_on(Backend& b) {
    // Keeps its default value when the game returns without throwing. Only GameExit is caught
    // here; a PlayError passes through with the console still set, and replay() clears it.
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

void PlaySession::Output::write(std::string_view bytes) {
    if (file == nullptr || lost) return;
    // Cleared first, so that a short write that sets no errno is reported as EIO and not with an
    // older error.
    errno = 0;
    std::size_t n = std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (n == bytes.size() && std::fflush(file) == 0) {
        // Counts only pieces that were both written and flushed: after pieces of 100 and 20 bytes
        // it is 120, and a third that fails leaves it at 120.
        kept += n;
        return;
    }
    lost = true;
    why = std::strerror(errno != 0 ? errno : EIO);
    // The piece's start is taken back: the file ends with a whole line.
    std::error_code ec;
    if (n != 0) std::filesystem::resize_file(path, kept, ec);
}

PlaySession::~PlaySession() {
    for (Output* o : {&record_, &cast_})
        if (o->file != nullptr) std::fclose(o->file);
}

// The play is read and parsed before either output is created, because "wb" empties an existing
// file: an unreadable or malformed play leaves the cast's old file alone.
bool PlaySession::open(const PlayOptions& options, bool resume) {
    options_ = options;
    resume_ = resume;
    auto create = [&](const std::string& path, Output& o) {
        o.path = path;
        o.file = std::fopen(path.c_str(), "wb");
        // Unbuffered: what a write could not take is never written later.
        if (o.file != nullptr) std::setvbuf(o.file, nullptr, _IONBF, 0);
        if (o.file != nullptr) return true;
        // Taken before the message is built, since later calls may change errno.
        const std::string why = std::strerror(errno);
        message = complaint(language_, {"写不了 " + named(path) + ":" + why,
                                        "cannot write " + named(path) + ": " + why});
        status = cant_create_status;
        return false;
    };
    if (options.replay) {
        Words error;
        std::string text = read_file(*options.replay, error);
        if (!error.empty()) {
            const std::string path = named(*options.replay);
            message = complaint(language_, {"读不了 " + path + ":" + error.chinese,
                                            "cannot read " + path + ": " + error.english});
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
    if (options.record && !create(*options.record, record_)) return false;
    if (options.cast && !create(*options.cast, cast_)) return false;
    return true;
}

// Without a replay or a record the game gets the platform's console directly, with no guard, as
// there is no file to lose.
PlaySession::End PlaySession::run(Backend& platform, const Shown& shown) {
    shown_ = shown;
    if (options_.replay) return replay(platform);
    if (options_.record) return record(platform);
    return {play_on(platform), {}};
}

// A lost output overrides both the exit and the message passed in. The play is looked at before
// the cast, so if both are lost only the play is named.
PlaySession::End PlaySession::ended(GameExit exit, std::string said) {
    for (const Output* o : {&record_, &cast_}) {
        if (!o->lost) continue;
        const std::string path = named(o->path);
        return {
            GameExit{io_error_status, 0},
            complaint(language_, {"写不下去 " + path + ":" + o->why + ";文件里只有出错以前的部分",
                                  "cannot go on writing " + path + ": " + o->why +
                                      "; it holds what came before"})};
    }
    return {exit, std::move(said)};
}

GameExit PlaySession::play_shown(Backend& b) {
    if (cast_.file == nullptr) {
        EndWhenLost guarded(b, record_, cast_);
        return play_on(guarded);
    }
    GameExit end;
    {
        // The guard is built over the cast and destroyed before it. The inner scope ends the cast
        // before this method returns, so a loss in its last write is still seen by ended(). A
        // replay passes 0 in place of the clock, so that value does not depend on when it is
        // replayed.
        CastBackend cast(
            b, [this](std::string_view text) { cast_.write(text); }, {shown_.width, shown_.height},
            options_.replay ? 0 : static_cast<std::int64_t>(std::time(nullptr)));
        EndWhenLost guarded(cast, record_, cast_);
        end = play_on(guarded);
    } // the cast ends here, with its colour reset
    return end;
}

PlaySession::End PlaySession::record(Backend& platform) {
    if (platform.keyboard() == nullptr) {
        GameExit e;
        e.status = data_error_status;
        return {e, complaint(language_, {"这里录不了回放:这个控制台不知道哪些键按着",
                                         "this console cannot record: it has no held-key model"})};
    }
    // The login will take the saved code instead of a typed one.
    std::optional<std::string> continued;
    // Read before the game starts, so the recorder is given the code as it stood then. Without
    // --continue it stays unset.
    if (resume_) continued = saved_code(save_path);
    GameExit end;
    {
        RecordBackend rec(
            platform, [this](std::string_view text) { record_.write(text); }, settings(),
            continued);
        end = play_shown(rec);
        // The exit status is known only once the game has ended, so it is handed over here, while
        // the recorder still exists. ended() runs after the recorder is gone and so counts a loss
        // during these last writes.
        rec.finish(end.status);
    }
    return ended(end);
}

PlaySession::End PlaySession::replay(Backend& platform) {
    // Must come first and outlive the replay: constructing it enters the copy, so the game's
    // relative paths lead there, and its destructor goes back on each way out.
    ScratchFolder scratch(save_files());
    if (!scratch.ok()) {
        GameExit e;
        e.status = cant_create_status;
        return {e, complaint(language_,
                             {"建不了回放用的游戏文件夹副本",
                              "cannot make a scratch copy of the game folder for the replay"})};
    }
    set_settings(play_->settings);
    // The login takes what the play's took: a typed code from the file, or
    // the saved one, put in the scratch folder's save for it.
    continue_from_save(play_->continued.has_value());
    if (play_->continued) {
        if (std::FILE* f = std::fopen(save_path, "wb")) {
            std::fwrite(play_->continued->data(), 1, play_->continued->size(), f);
            std::fclose(f);
        }
    }
    // The play is moved out here, so its settings and code are used above, and a session can
    // replay only once. Without --speed the pace is 1, as recorded.
    ReplayBackend rp(std::move(*play_), &platform, {options_.speed.value_or(1), shown_.terminal});
    try {
        return ended(play_shown(rp));
    } catch (const PlayError& e) {
        // The exception skipped the reset in play_on(), and the guard the console pointed to is
        // already destroyed.
        set_console(nullptr);
        GameExit exit;
        exit.status = data_error_status;
        // Goes through ended() too, so a lost cast is reported in preference to the fault in the
        // play.
        return ended(exit, where(language_, *options_.replay, e));
    }
}

} // namespace yq
