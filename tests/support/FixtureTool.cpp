// Writes newsreader data directories for the demo run, the benchmarks and by hand.
#include "support/FixtureBuilder.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    const std::string usage = "usage: markhaul-fixture sample DATA_DIR\n";
    if (argc != 3 || std::string(argv[1]) != "sample") {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    try {
        markhaul::test::WriteSampleDataDir(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "markhaul-fixture: %s\n", e.what());
        return 1;
    }
    return 0;
}
