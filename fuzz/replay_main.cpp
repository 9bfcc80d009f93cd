// Plays every input of a fuzz target's corpus once, with any compiler, so that
// the committed corpus (and the crash inputs added to it) run in every test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.hpp"

// Collects the files named on the command line, directly or inside folders, then passes each one's
// bytes to the linked fuzz target in path order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        fs::path arg = argv[i];
        if (fs::is_directory(arg)) {
            for (const auto& entry : fs::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else if (fs::is_regular_file(arg)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "replay: no such input: %s\n", argv[i]);
            // Arguments are all resolved before the first input runs, so a mistyped path stops the
            // run with nothing played.
            return 2;
        }
    }
    // An empty folder adds no path and raises no error above; without this test the run would
    // report success having played nothing.
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: nothing to replay\n");
        return 2;
    }
    // Directory iteration order is unspecified; sorting keeps runs comparable.
    std::sort(inputs.begin(), inputs.end());
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        std::string name = path.string();
        yq::fuzz::current_input = name.c_str();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    // The pointer borrowed from name, which died with the last pass.
    yq::fuzz::current_input = nullptr;
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
