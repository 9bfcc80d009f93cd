// 新·砚青棠梨坊 in a Windows console.
#include <windows.h>

#include <cstdlib>
#include <io.h>

#include "platform/windows/exe_folder.hpp"
#include "platform/windows/help_text.hpp"
#include "platform/windows/windows_port.hpp"
#include "port/platform_console.hpp"
#include "run/start.hpp"
#include "state/save_file.hpp"

namespace {

// Windows names the module; a long path needs a larger buffer.
std::optional<std::filesystem::path> executable_path() {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return std::nullopt;
        if (n < exe.size()) return std::filesystem::path(exe.substr(0, n));
        exe.resize(exe.size() * 2);
    }
}

yq::PlaySession::Shown shown_on(yq::Backend&) {
    yq::PlaySession::Shown s;
    s.terminal = _isatty(_fileno(stdout)) != 0;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    yq::Platform platform;
    platform.save_files = &yq::platform_save_files();
    // A Windows player has no HOME: the own folder is %LOCALAPPDATA%\yanqing.
    platform.surroundings = [](const std::optional<std::string>& dir) {
        return yq::surroundings_of_this_process(dir, "LOCALAPPDATA");
    };
    platform.executable = executable_path();
    // Started from elsewhere than the unpacked folder: the exe's own.
    platform.before_folder = [&](const yq::Options& o) {
        if (!o.dir) yq::enter_exe_folder(platform.executable);
    };
    // The console takes no encoding or keyboard choice: it says both.
    platform.console = [](const yq::Options& o) -> std::unique_ptr<yq::Backend> {
        return std::make_unique<yq::PlatformConsole>(std::make_unique<yq::WindowsPort>(o.colours),
                                                     yq::PlatformConsole::Options{});
    };
    platform.shown = shown_on;
    platform.system_chinese = yq::windows_display_chinese();
    platform.tell = [](std::FILE* to, const std::string& text, const yq::Options&) {
        yq::write_windows_text(to, text);
    };
    return yq::start(argc, argv, platform);
}
