#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace markhaul::test {

// Working directories the window and the terminal front end are run in: a "Markhaul.ini"
// naming a data directory "data" beside it, and that directory's contents.
enum class Scenario {
    Marked,                  // two groups with marked articles, one group name in Windows-1252
    NothingMarked,           // articles, none of them marked
    ManyGroups,              // kManyGroups groups with one marked article each
    ManyGroupsNothingMarked, // as many groups, nothing marked
    FileError,               // a group whose index header puts its trailer before the file's start
    SettingsUnreadable,      // "Markhaul.ini" cannot be read; the run falls back to the default directory
    GroupUnopenable,         // Marked, but the last group's data file is a directory: that group is skipped
    JournalUnwritable,       // Marked, but "processed.txt" is a directory: neither report file is written
};

inline constexpr int kManyGroups = 40;

struct ScenarioOutputs {
    std::string list;      // "actuallist.txt" as a run must write it
    std::string clipboard; // the clipboard text as UTF-8
    std::vector<std::string> journalLines;
};

// Writes the scenario into directory and returns what a complete run over it produces.
ScenarioOutputs WriteScenario(Scenario scenario, const std::filesystem::path& directory);

} // namespace markhaul::test
