// The same run without a display: everything the window would show goes to a stream.
#include "HarvestScenario.h"
#include "harvest/ExitCodes.h"
#include "harvest/TerminalHost.h"
#include "platform/posix/CPosixFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace markhaul::test {
namespace {

namespace fs = std::filesystem;

// One scenario and what its run must print, return and leave on disk.
struct TerminalCase {
    const char* name;
    Scenario scenario;
    std::vector<std::string> lines; // after the wait line
    int exitCode;
    // Covers both report files: they are expected together or not at all.
    bool written;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

// Gives each case a directory of its own as the working directory. Members are built in order and
// destroyed in reverse, so dir exists before cwd enters it and outlasts cwd.
class TerminalRun : public ::testing::TestWithParam<TerminalCase> {
protected:
    CPosixFileSystem fileSystem;

    TempDir dir;
    ScopedWorkingDirectory cwd{dir.Path()};
};

// The reports are looked up by relative name, so the test depends on the fixture's working
// directory being the one the scenario was written to.
TEST_P(TerminalRun, WritesTheReportsAndSaysWhatTheWindowWouldShow)
{
    const TerminalCase& c = GetParam();
    const ScenarioOutputs expected = WriteScenario(c.scenario, dir.Path());

    std::ostringstream out;
    TerminalHost host("Markhaul", "no X here", out, fileSystem);
    const int exitCode = host.Run();

    std::string expectedOut = "Markhaul: please wait, loading and analyzing agent database\n";
    for (const std::string& line : c.lines)
        expectedOut += line + "\n";
    // The whole stream is compared, so an extra line fails the test as surely as a missing one.
    EXPECT_EQ(out.str(), expectedOut);
    EXPECT_EQ(exitCode, c.exitCode);
    // Apart from the exit code: without a display the marked case fails at the clipboard, yet its
    // list must still be written in full.
    if (c.written) {
        EXPECT_EQ(ReadBytes("actuallist.txt"), expected.list);
        EXPECT_TRUE(fs::exists("processed.txt"));
    } else {
        EXPECT_FALSE(fs::exists("actuallist.txt"));
        EXPECT_FALSE(fs::exists("processed.txt"));
    }
}

// The first case ends as failed although its reports are written, the second is a success that
// writes nothing, and the third fails on a damaged group and writes nothing either.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRun,
    ::testing::Values(
        TerminalCase{"marked_articles",
                     Scenario::Marked,
                     {"Markhaul: error: The addresses could not be put on the clipboard: no display (no X here)."},
                     EXIT_FAILED,
                     true},
        TerminalCase{"nothing_marked",
                     Scenario::NothingMarked,
                     {"Markhaul: no marked articles in given directory found"},
                     EXIT_OK,
                     false},
        TerminalCase{"file_error",
                     Scenario::FileError,
                     {"Markhaul: error: An attempt was made to move the file pointer before the beginning of "
                      "'data\\0000002A.idx'."},
                     EXIT_FAILED,
                     false}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

// The settings fail after the start timer was armed, so the run still happens.
TEST(TerminalHostInit, AFailureWhileReadingTheSettingsStillRuns)
{
    CPosixFileSystem fileSystem;
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.Path()};
    WriteScenario(Scenario::SettingsUnreadable, dir.Path());

    std::ostringstream out;
    // A name other than Markhaul shows that the line prefix comes from this argument, while the
    // settings file is still Markhaul.ini.
    TerminalHost host("Renamed", "none", out, fileSystem);
    // The last line below comes from the run itself. Finding nothing is no failure on its own, as
    // the nothing_marked case shows, so the failed status here stems from the settings error
    // before it.
    EXPECT_EQ(host.Run(), EXIT_FAILED);
    EXPECT_EQ(out.str(), "Renamed: please wait, loading and analyzing agent database\n"
                         "Renamed: error: An unspecified error occurred while accessing '" +
                             (dir / "Markhaul.ini").string() +
                             "'. (Input/output error)\n"
                             "Renamed: no marked articles in given directory found\n");
}

} // namespace
} // namespace markhaul::test
