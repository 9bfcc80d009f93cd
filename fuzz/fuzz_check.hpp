// Checks of the fuzz targets: a broken property aborts, so that libFuzzer
// keeps the input and the corpus replay in the tests fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace yq::fuzz {

// The file being replayed, named when a check fails outside libFuzzer.
inline const char* current_input = nullptr;

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    if (current_input != nullptr) std::fprintf(stderr, "input: %s\n", current_input);
    std::abort();
}

} // namespace yq::fuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::yq::fuzz::fail(#cond, __FILE__, __LINE__))
