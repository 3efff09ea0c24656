// Writes one rung of the benchmark's size ladder:
//   ROOT/data/          the newsreader data directory
//   ROOT/work/          the working directory of the run, with Markhaul.ini naming ROOT/data
//   ROOT/expected.txt   what a correct harvest of it reports, as key=value lines
// SCALE "one" writes a directory of one group with one marked article instead: the real program's
// fixed cost (start-up, window, start timer, clipboard hand-off, exit) is measured on it. SCALE
// "few" writes 16 groups of 60,000 articles with 8 marked in each.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "LadderData.h"
#include "support/FixtureBuilder.h"
#include "support/TempDir.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: markhaul-bench-data ROOT SCALE|one|few\n", stderr);
        return 2;
    }
    try {
        namespace fs = std::filesystem;
        const fs::path root = fs::absolute(argv[1]);
        const std::string scale = argv[2];
        if (scale == "one") {
            fs::remove_all(root);
            markhaul::test::DataDirBuilder dir;
            dir.AddGroup(0x2A, "alt.test")
                .AddArticle(4711, "Hello\tBob <bob@example.org>\tMon, 05 Mar 2001 19:04:09 GMT");
            dir.Write(root / "data");
            fs::create_directories(root / "work");
            markhaul::test::WriteBytes(root / "work" / "Markhaul.ini", (root / "data").string() + "\r\n");
            markhaul::test::WriteBytes(root / "expected.txt", "marked=1\n");
            std::fputs("marked=1\n", stdout);
            return 0;
        }
        const auto size = scale == "few" ? markhaul::bench::LadderSize::FewMarks()
                                         : markhaul::bench::LadderSize::AtScale(std::atoi(argv[2]));
        fs::remove_all(root);
        const auto expected = markhaul::bench::WriteLadderDataDir(root / "data", size);

        fs::create_directories(root / "work");
        markhaul::test::WriteBytes(root / "work" / "Markhaul.ini", (root / "data").string() + "\r\n");
        char text[512];
        std::snprintf(
            text, sizeof text,
            "scale=%d\nrecords=%u\ngroups=%llu\narticles=%llu\nmarked=%llu\nlong=%llu\nbytes=%llu\n"
            "scanned=%llu\nurlhash=%016llx\n",
            size.scale, size.catalogueRecords, static_cast<unsigned long long>(expected.groups),
            static_cast<unsigned long long>(expected.articles), static_cast<unsigned long long>(expected.marked),
            static_cast<unsigned long long>(expected.longSummaries), static_cast<unsigned long long>(expected.bytes),
            static_cast<unsigned long long>(expected.recordsScanned),
            static_cast<unsigned long long>(expected.urlHash));
        markhaul::test::WriteBytes(root / "expected.txt", text);
        std::fputs(text, stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "markhaul-bench-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
