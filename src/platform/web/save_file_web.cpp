#include "platform/web/save_file_web.hpp"

#include <emscripten.h>
#include <sys/stat.h>

// Keeps the save file's bytes in the browser; false when it refuses (the
// storage full or switched off). The page shows the code it kept.
// clang-format off
EM_JS(int, page_keep_save, (const char* bytes, int size), {
    return Module.page.keepSave(String.fromCharCode.apply(null, HEAPU8.subarray(bytes, bytes + size))) ? 1 : 0;
});
// clang-format on

namespace yq {
namespace {

// Everything as the platform's files do it; a save is kept in the browser
// first, and fails when the browser refuses.
class WebFiles final : public SaveFiles {
  public:
    explicit WebFiles(SaveFiles& files) : files_(files) {
        // The browser's C library starts with a umask of 0777, under which a
        // new save file could be neither read nor written again: the usual.
        ::umask(022);
    }

    std::unique_ptr<Folder> current() override { return files_.current(); }
    std::unique_ptr<Folder> open_folder(const std::string& path) override {
        return files_.open_folder(path);
    }
    std::unique_ptr<Folder> root_of(std::string_view path, std::size_t& length) override {
        return files_.root_of(path, length);
    }
    unsigned new_file_mode() override { return files_.new_file_mode(); }
    bool keep(std::string_view code) override {
        return page_keep_save(code.data(), static_cast<int>(code.size())) != 0;
    }
    FileRead read_file(const std::string& path, std::size_t limit) override {
        return files_.read_file(path, limit);
    }

  private:
    SaveFiles& files_;
};

} // namespace

SaveFiles& web_save_files() {
    static WebFiles files(platform_save_files());
    return files;
}

} // namespace yq
