// 新·砚青棠梨坊 in a web page: the page's own game folder; from the page
// only a replay's options (--replay, --speed) and --record. The page learns
// the status from exit: a suspended main's return value never reaches it.
#include <cstdlib>

#include "platform/web/save_file_web.hpp"
#include "platform/web/web_port.hpp"
#include "port/platform_console.hpp"
#include "run/start.hpp"
#include "state/save_file.hpp"

int main(int argc, char** argv) {
    yq::Platform platform;
    platform.save_files = &yq::platform_save_files();
    platform.game_folder = false;
    // A replay saves into a scratch folder of its own, never into this
    // browser's save.
    platform.before_play = [](const yq::Options& o) {
        if (!o.plays.replay) yq::set_save_files(&yq::web_save_files());
    };
    platform.console = [](const yq::Options&) -> std::unique_ptr<yq::Backend> {
        return std::make_unique<yq::PlatformConsole>(std::make_unique<yq::WebPort>(),
                                                     yq::PlatformConsole::Options{});
    };
    // The page tells the end of a run in a box of its own.
    platform.hint_after_refusal = false;
    platform.shown = [](yq::Backend& console) {
        auto& page = static_cast<yq::PlatformConsole&>(console);
        return yq::PlaySession::Shown{page.traits().screen, 80, 30};
    };
    std::exit(yq::start(argc, argv, platform));
}
