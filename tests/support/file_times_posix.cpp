// File times on a POSIX system: the library sets a folder's as a file's.
#include "support/files.hpp"

namespace yq::test {

void make_old(const std::filesystem::path& p, std::chrono::seconds age) {
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - age);
}

} // namespace yq::test
