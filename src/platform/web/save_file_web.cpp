#include "platform/web/save_file_web.hpp"

#include <emscripten.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "state/save.hpp"

// Keeps the save file's bytes in the browser; false when it refuses (the
// storage full or switched off). The page shows the code it kept.
// clang-format off
EM_JS(int, page_keep_save, (const char* bytes, int size), {
    return Module.page.keepSave(String.fromCharCode.apply(null, HEAPU8.subarray(bytes, bytes + size))) ? 1 : 0;
});
// clang-format on

namespace yq {
namespace {

bool keep_in_browser(std::string_view bytes) {
    return page_keep_save(bytes.data(), static_cast<int>(bytes.size())) != 0;
}

std::optional<std::string> contents_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Everything as the platform's files do it; the two ways a save reaches
// the save file keep it in the browser first, and fail when it refuses.
class WebFiles final : public SaveFiles {
  public:
    explicit WebFiles(SaveFiles& files) : files_(files) {
        // The browser's C library starts with a umask of 0777, under which a
        // new save file could be neither read nor written again: the usual.
        ::umask(022);
    }

    bool make_folder(const std::string& folder) override { return files_.make_folder(folder); }
    std::optional<std::string> resolve(const std::string& path) override {
        return files_.resolve(path);
    }
    FileState state_of(const std::string& path) override { return files_.state_of(path); }
    unsigned new_file_mode() override { return files_.new_file_mode(); }
    Temporary write_temporary(const std::string& prefix, std::string_view bytes,
                              unsigned mode) override {
        return files_.write_temporary(prefix, bytes, mode);
    }
    bool write_in_place(const std::string& path, std::string_view bytes) override {
        if (is_save_file(path) && !keep_in_browser(bytes)) return false;
        return files_.write_in_place(path, bytes);
    }
    bool replace(const std::string& from, const std::string& to) override {
        if (is_save_file(to)) {
            auto bytes = contents_of(from);
            if (!bytes || !keep_in_browser(*bytes)) return false;
        }
        return files_.replace(from, to);
    }
    bool sync_folder(const std::string& folder) override { return files_.sync_folder(folder); }
    void remove(const std::string& path) override { files_.remove(path); }
    std::vector<FolderEntry> list(const std::string& folder) override {
        return files_.list(folder);
    }

  private:
    bool is_save_file(const std::string& path) {
        return path == save_path || path == files_.resolve(save_path);
    }
    SaveFiles& files_;
};

} // namespace

SaveFiles& web_save_files() {
    static WebFiles files(platform_save_files());
    return files;
}

} // namespace yq
