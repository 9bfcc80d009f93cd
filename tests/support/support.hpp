// What every game test shares: a scripted console, fresh game state and a
// scratch game folder of its own, so that saves never touch the real one.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "console/console.hpp"
#include "console/line_input.hpp"
#include "state/save_file.hpp"
#include "state/state.hpp"
#include "support/script_backend.hpp"

namespace yq {
inline void PrintTo(const Settings& s, std::ostream* os) {
    *os << "{difficulty " << s.difficulty << ", stories " << (s.stories ? "shown" : "hidden")
        << ", names " << (s.all_names ? "all" : "of open levels") << "}";
}
} // namespace yq

namespace yq::test {

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_state();
        game_input().reset();
        set_save_files(&platform_save_files());
        set_console(&con);
        old_dir_ = std::filesystem::current_path();
        dir_ = scratch_folder();
        std::filesystem::create_directory(dir_ / "file");
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        set_console(nullptr);
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }

    // Runs a screen until the script runs out of key waits.
    template <class F>
    void play(F&& screen) {
        try {
            screen(&con);
        } catch (const ScriptEnd&) {}
    }

    // The save file's bytes, or nothing when there is none.
    std::optional<std::string> save_file() const {
        std::ifstream in(dir_ / "file" / "userdata.txt", std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    const std::filesystem::path& dir() const { return dir_; }

    ScriptBackend con;

  private:
    // A new folder of its own in the system's temporary folder.
    static std::filesystem::path scratch_folder() {
        std::random_device random;
        for (;;) {
            auto dir = std::filesystem::temp_directory_path() /
                       ("yanqing-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(dir)) return dir;
        }
    }
    std::filesystem::path old_dir_;
    std::filesystem::path dir_;
};

} // namespace yq::test
