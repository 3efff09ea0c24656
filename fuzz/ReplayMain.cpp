// Feeds files to a fuzz target's entry point, for any compiler and without libFuzzer: the
// corpus replay among the tests and the coverage build use it.
//   markhaul_replay_<target> FILE_OR_DIRECTORY...
// Fails when no input was found, so that a corpus that went missing is not a pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#if defined(__SANITIZE_ADDRESS__)
#define MARKHAUL_REPLAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARKHAUL_REPLAY_ASAN 1
#endif
#endif

#ifdef MARKHAUL_REPLAY_ASAN
#include <cstdlib>

#include <sanitizer/common_interface_defs.h>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

// The fuzzers' -malloc_limit_mb=1: no reader may size an allocation from a field.
constexpr std::size_t kMallocLimit = std::size_t{1} << 20;

void CheckAllocation(const volatile void*, std::size_t size)
{
    if (size >= kMallocLimit) {
        std::fprintf(stderr, "markhaul replay: an allocation of %zu bytes, past the limit of 1 MiB\n", size);
        __sanitizer_print_stack_trace();
        std::abort();
    }
}

void IgnoreFree(const volatile void*) {}

} // namespace
#endif

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: markhaul_replay_<target> FILE_OR_DIRECTORY...\n", stderr);
        return 2;
    }
    try {
        std::vector<fs::path> inputs;
        for (int i = 1; i < argc; ++i) {
            const fs::path given = argv[i];
            if (!fs::is_directory(given)) {
                inputs.push_back(given);
                continue;
            }
            std::vector<fs::path> files;
            for (const fs::directory_entry& entry : fs::directory_iterator(given))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        }
        if (inputs.empty()) {
            std::fputs("markhaul replay: no inputs found\n", stderr);
            return 1;
        }
#ifdef MARKHAUL_REPLAY_ASAN
        __sanitizer_install_malloc_and_free_hooks(CheckAllocation, IgnoreFree);
#endif
        for (const fs::path& input : inputs) {
            std::ifstream in(input, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "markhaul replay: cannot read %s\n", input.c_str());
                return 1;
            }
            // An input that ends the process names itself first.
            std::fprintf(stderr, "%s\n", input.c_str());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        }
        std::printf("replayed %zu inputs\n", inputs.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "markhaul replay: %s\n", e.what());
        return 1;
    }
    return 0;
}
