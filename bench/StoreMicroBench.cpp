// Micro-benchmarks of the steps a harvest repeats: one catalogue search, discovery, and the
// reads of one group's marked articles. For spotting which step a change made slower; the
// ladder figures come from scripts/bench.sh.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/CStdioFile.h"
#include "platform/posix/CPosixFileSystem.h"
#include "store/CArticleStore.h"
#include "store/CGroupCatalog.h"
#include "support/FixtureBuilder.h"
#include "support/TempDir.h"

namespace {

using namespace markhaul;

// A catalogue of `records` groups; every `spacing`-th one gets an (empty) index file.
void WriteCatalogue(const test::TempDir& dir, std::int64_t records, std::int64_t spacing)
{
    test::CatalogBuilder catalogue;
    for (std::int64_t r = 0; r < records; ++r) {
        // Ids run from 1 to records, so the id of the last record equals the record count, which
        // FindByIdOfTheLastRecord relies on.
        const auto id = static_cast<std::uint32_t>(r + 1);
        catalogue.AddGroup(id, "alt.binaries.example.group" + std::to_string(r));
        // Testing spacing first avoids a remainder by zero; zero means no index files. With 200,
        // records 199, 399 and so on get one, which are ids 200, 400 and so on.
        if (spacing > 0 && r % spacing == spacing - 1)
            test::WriteBytes(dir / (CArticleStore::FileStem(id) + ".idx"), "");
    }
    catalogue.Write(dir.Path());
}

// Times the longest successful search from the front. The catalogue is opened once before the
// loop, so opening it is not in the figure.
void FindByIdOfTheLastRecord(benchmark::State& state)
{
    test::TempDir dir;
    WriteCatalogue(dir, state.range(0), 0);
    CPosixFileSystem fileSystem;
    CGroupCatalog catalog(fileSystem);
    catalog.SetDirectory(dir.Path().string());
    catalog.Open();
    const auto last = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(catalog.FindById(last));
    // Counts every record of the catalogue for each search, so the rate reads as records passed
    // per second and can be compared between sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FindByIdOfTheLastRecord)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMicrosecond);

void DiscoverGroups(benchmark::State& state)
{
    test::TempDir dir;
    const std::int64_t records = state.range(0);
    WriteCatalogue(dir, records, 200); // 500 index files per 100,000 records
    CPosixFileSystem fileSystem;
    CGroupCatalog catalog(fileSystem);
    std::vector<std::string> names;
    std::vector<std::uint32_t> ids;
    // Opening and closing belong to the timed part here, unlike in the search benchmark above.
    for (auto _ : state) {
        fileSystem.BeginRun();
        catalog.SetDirectory(dir.Path().string());
        catalog.Open();
        benchmark::DoNotOptimize(catalog.DiscoverGroups(names, ids));
        catalog.Close();
    }
    state.SetItemsProcessed(state.iterations() * records);
    // Taken from what the last iteration left in names, to set against the number of index files
    // written: 500 for 100,000 records.
    state.counters["groups"] = static_cast<double>(names.size());
}
BENCHMARK(DiscoverGroups)->Arg(100'000)->Arg(200'000)->Arg(400'000)->Unit(benchmark::kMillisecond);

void ReadMarkedArticlesOfOneGroup(benchmark::State& state)
{
    test::TempDir dir;
    test::GroupBuilder group;
    const auto articles = static_cast<std::int32_t>(state.range(0));
    for (std::int32_t i = 0; i < articles; ++i) {
        // Every 20th article is long and every even one is marked, so all long ones are marked:
        // 1,000 of the 10,000 that are read back.
        const bool longPost = i % 20 == 0;
        std::string subject = "[01/40] - \"harbour_" + std::to_string(i) + ".jpg\" yEnc (1/3)";
        // 520 bytes are enough on their own to carry the summary past the 504 bytes of a first
        // block.
        if (longPost)
            subject += std::string(520, 'd');
        group.AddArticle(100'000 + i, subject + "\tCarol <carol@example.org>\tMon, 05 Mar 2001", i % 2 == 0);
    }
    group.Write(dir.Path(), 0x2A);
    CPosixFileSystem fileSystem;
    CArticleStore store(fileSystem);
    store.SetDirectory(dir.Path().string());
    std::vector<std::uint16_t> marked;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The group is opened and closed in every iteration, so the figure covers a group's full
        // cost and not only its reads.
        store.OpenGroup(0x2A);
        const int count = store.GetMarkedArticles(marked);
        for (int j = 0; j < count; ++j) {
            // marked holds article indexes, not article numbers; the number is asked for only
            // after the index is selected.
            store.SelectArticle(marked[static_cast<std::size_t>(j)]);
            benchmark::DoNotOptimize(store.GetArticleNumber());
            bytes += store.GetFirstField().size() + store.GetSecondField().size();
        }
        store.CloseGroup();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(marked.size()));
    // Keeps the summed field lengths in use, so the compiler cannot drop the additions in the
    // loop.
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(ReadMarkedArticlesOfOneGroup)->Arg(20'000)->Unit(benchmark::kMillisecond);

void WriteReportLines(benchmark::State& state)
{
    test::TempDir dir;
    // Makes the relative name report.txt land in the temporary directory. Declared after dir, it
    // is destroyed before it.
    test::ScopedWorkingDirectory cwd(dir.Path());
    const std::string line = "alt.binaries.pictures.boats : 4711 : [01/40] - \"harbour_0042.jpg\" yEnc (1/3)(Carol)";
    const std::int64_t lines = state.range(0);
    CPosixFileSystem fileSystem;
    for (auto _ : state) {
        CStdioFile file(fileSystem);
        file.Open("report.txt", CStdioFile::modeCreate | CStdioFile::modeReadWrite | CStdioFile::typeText);
        for (std::int64_t i = 0; i < lines; ++i) {
            // The line and its end go in separate calls, so each report line costs two calls to
            // WriteString.
            file.WriteString(line);
            file.WriteString("\n");
        }
        file.Close();
    }
    // Counts the line end as two bytes, though a single LF is passed to the file opened with
    // typeText. With 83 characters of text that makes 85 bytes a line, or 8.5 million per
    // iteration.
    state.SetBytesProcessed(state.iterations() * lines * static_cast<std::int64_t>(line.size() + 2));
}
BENCHMARK(WriteReportLines)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
