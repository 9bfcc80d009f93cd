// Reading and writing whole files in the tests that run the real game.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace yq::test {

// A file's bytes; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the bytes as the whole file, making its folders first.
inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

} // namespace yq::test
