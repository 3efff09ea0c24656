// Writes newsreader data directories for the demo run, the benchmarks and by hand.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "support/FixtureBuilder.h"

namespace {

// One group per name, as given byte for byte, each with articles 1..count, all marked.
void WriteNamedGroups(const std::filesystem::path& directory, int count, char** names, int nameCount)
{
    markhaul::test::DataDirBuilder dir;
    for (int i = 0; i < nameCount; ++i) {
        auto& group = dir.AddGroup(0x100 + static_cast<std::uint32_t>(i), names[i]);
        for (int number = 1; number <= count; ++number)
            group.AddArticle(number, "Part " + std::to_string(number) + "\tPoster <poster@example.org>");
    }
    dir.Write(directory);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string usage = "usage: markhaul-fixture sample DATA_DIR\n"
                              "       markhaul-fixture groups DATA_DIR ARTICLES NAME...\n";
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool sample = mode == "sample" && argc == 3;
    const bool groups = mode == "groups" && argc >= 5 && std::atoi(argv[3]) > 0;
    if (!sample && !groups) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    try {
        if (sample)
            markhaul::test::WriteSampleDataDir(argv[2]);
        else
            WriteNamedGroups(argv[2], std::atoi(argv[3]), argv + 4, argc - 4);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "markhaul-fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}
