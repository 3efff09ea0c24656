#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace markhaul::bench {

// One rung of the size ladder: the base size times scale, every dimension together.
struct LadderSize {
    int scale = 1;
    std::uint32_t catalogueRecords = 0;
    std::uint32_t groupsWithFiles = 0;
    std::uint32_t markedArticles = 0;
    // When set, every group holds this many articles and the marked ones are shared out evenly;
    // otherwise the marked counts are skewed and the unmarked ones follow them.
    std::uint32_t articlesPerGroup = 0;

    static LadderSize AtScale(int scale);
    // Large groups with a handful of marks each: about half a gigabyte whose harvest should
    // cost what its marks cost, not what its size does.
    static LadderSize FewMarks();
};

// What a generated directory holds, and what a correct harvest of it must produce.
struct LadderExpectation {
    std::uint64_t groups = 0;
    std::uint64_t articles = 0;       // every article of every group, marked or not
    std::uint64_t marked = 0;         // what the harvest must report
    std::uint64_t longSummaries = 0;  // summaries continued in a second block
    std::uint64_t bytes = 0;          // of every file in the data directory
    std::uint64_t recordsScanned = 0; // catalogue records a first-match search per group passes
    std::uint64_t urlHash = 0;        // UrlListHash of the harvest's address list
};

// Writes a newsreader data directory of the given size through the test fixture builders:
// a catalogue of realistic group names in name order, groups with files picked at random
// from it, skewed numbers of marked articles per group with unmarked ones between them, and
// summaries "subject TAB author TAB date TAB message-id", some continued past 504 bytes.
// The same seed and the same build write the same bytes.
LadderExpectation WriteLadderDataDir(const std::filesystem::path& dataDir, const LadderSize& size,
                                     std::uint64_t seed = 20010305);

// FNV-1a over the addresses, each followed by a LF, in list order.
class UrlListHash {
public:
    void Add(const std::string& url);
    std::uint64_t Value() const { return m_hash; }

private:
    std::uint64_t m_hash = 0xcbf29ce484222325ull;
};

} // namespace markhaul::bench
