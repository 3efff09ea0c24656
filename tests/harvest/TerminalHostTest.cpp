// The same run without a display: everything the window would show goes to a stream.
#include "harvest/TerminalHost.h"

#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "harvest/ExitCodes.h"
#include "platform/COleException.h"
#include "platform/posix/CPosixFileSystem.h"
#include "support/HarvestScenario.h"
#include "support/RecordingHost.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace markhaul::test {
namespace {

namespace fs = std::filesystem;

// One row of the table: the scenario written to disk and what the run must leave behind in the
// stream, the exit code and the working directory.
struct TerminalCase {
    const char* name;
    Scenario scenario;
    std::vector<std::string> lines; // after the wait line; <dir> stands for the working directory
    int exitCode;
    // Whether both report files must exist afterwards. It is independent of exitCode:
    // marked_articles fails at the clipboard and still has its files.
    bool written;
};

// Found by gtest through the argument's type, so a failing row is printed by name instead of as
// raw bytes.
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalRun : public ::testing::TestWithParam<TerminalCase> {
protected:
    CPosixFileSystem fileSystem;

    // Declared before cwd, whose initialiser calls dir.Path(). Members are destroyed in reverse,
    // so cwd also goes before the directory it points to.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.Path()};
};

// Builds the whole expected stream from the row and compares it exactly, so an extra line fails as
// surely as a missing one.
TEST_P(TerminalRun, WritesTheReportsAndSaysWhatTheWindowWouldShow)
{
    const TerminalCase& c = GetParam();
    // Has to come before the run, as it puts the input into the directory. The returned outputs
    // hold the list that actuallist.txt must match byte for byte.
    const ScenarioOutputs expected = WriteScenario(c.scenario, dir.Path());

    std::ostringstream out;
    // No publisher is passed, so a run that finds marked articles has nowhere to put the list and
    // ends with the "no display" error, which quotes the second argument.
    TerminalHost host("Markhaul", "no X here", out, fileSystem);
    const int exitCode = host.Run();

    std::string expectedOut = "Markhaul: please wait, loading and analyzing agent database\n";
    for (std::string line : c.lines) {
        // Replaces one <dir> in a line, not several; a row that names the directory twice in the
        // same line would keep the second marker and fail.
        if (const std::size_t at = line.find("<dir>"); at != std::string::npos)
            line.replace(at, 5, dir.Path().string());
        // The newline is added here, so an empty string in a row stands for a blank line, as after
        // the first line of nothing_marked.
        expectedOut += line + "\n";
    }
    EXPECT_EQ(out.str(), expectedOut);
    EXPECT_EQ(exitCode, c.exitCode);
    if (c.written) {
        // Relative names work here because cwd has made the temporary directory the working
        // directory, which is also where the run writes.
        EXPECT_EQ(ReadBytes("actuallist.txt"), expected.list);
        EXPECT_TRUE(fs::exists("processed.txt"));
    } else {
        EXPECT_FALSE(fs::exists("actuallist.txt"));
        EXPECT_FALSE(fs::exists("processed.txt"));
    }
}

// The rows pair exit code and files in three ways: failed with files, successful without files,
// and failed without files. Finding nothing marked counts as success, and a file error stops the
// run before a report file appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRun,
    ::testing::Values(
        TerminalCase{"marked_articles",
                     Scenario::Marked,
                     {"Markhaul: error: The addresses could not be put on the clipboard: no display (no X here)."},
                     kExitFailed,
                     true},
        TerminalCase{"nothing_marked",
                     Scenario::NothingMarked,
                     {"Markhaul: no marked articles in given directory found", "",
                      "Data directory: \"data\", from the first line of <dir>/Markhaul.ini",
                      "On this system: <dir>/data", "1 group was read and none has a marked article."},
                     kExitOk,
                     false},
        TerminalCase{"file_error",
                     Scenario::FileError,
                     {"Markhaul: error: An attempt was made to move the file pointer before the beginning of "
                      "'<dir>/data/0000002A.idx'."},
                     kExitFailed,
                     false}),
    [](const ::testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

// With a publisher (a Wayland session) the list goes there instead of the "no display" refusal;
// a publisher's refusal ends the run like any other failure.
TEST_F(TerminalRun, APublisherTakesTheListAndItsRefusalIsReported)
{
    // Both runs below use this one scenario and directory, so the second finds the input unchanged
    // and the reports of the first already there.
    const ScenarioOutputs expected = WriteScenario(Scenario::Marked, dir.Path());
    std::vector<std::string> published;
    {
        std::ostringstream out;
        // The list arrives as several views; Joined makes one string of them inside the call, so
        // nothing kept in published depends on the views afterwards.
        TerminalHost host("Markhaul", "no X here", out, fileSystem,
                          [&](std::span<const std::string_view> pieces) { published.push_back(Joined(pieces)); });
        EXPECT_EQ(host.Run(), kExitOk);
        EXPECT_EQ(out.str(), "Markhaul: please wait, loading and analyzing agent database\n");
    }
    // One entry means one call to the publisher: the list is handed over whole, not group by
    // group.
    EXPECT_EQ(published, std::vector<std::string>{expected.list});

    std::ostringstream out;
    // The exception leaves through the publisher, and Run must turn it into an error line and exit
    // code instead of letting it escape.
    TerminalHost host("Markhaul", "no X here", out, fileSystem, [](std::span<const std::string_view>) {
        throw COleException("Cannot publish the clipboard: wl-copy says no");
    });
    EXPECT_EQ(host.Run(), kExitFailed);
    // Searches for the error line only, since the wait line comes before it in the stream.
    EXPECT_NE(out.str().find("Markhaul: error: Cannot publish the clipboard: wl-copy says no\n"), std::string::npos)
        << out.str();
}

// What the window says in its closing notice comes as lines after the run; a report file that
// could not be written ends the session with 1 although the list reached the clipboard, a
// skipped group alone with 0.
TEST_F(TerminalRun, TheClosingNoticeComesAsLinesAndAnUnwrittenFileIsAFailure)
{
    struct Case {
        Scenario scenario;
        std::string lines; // <dir> stands for the working directory
        int exitCode;
    };
    const Case cases[] = {
        {Scenario::GroupUnopenable,
         "Markhaul: Groups skipped, as their files could not be opened:\n"
         "alt.odd 100%#[x]+/y: <dir>/data/0000002C.dat: Is a directory\n",
         kExitOk},
        {Scenario::JournalUnwritable,
         "Markhaul: Not everything of this run was saved:\n"
         "<dir>/processed.txt: Is a directory\n"
         "<dir>/actuallist.txt: left empty, as <dir>/processed.txt could not be opened\n",
         kExitFailed},
    };
    for (const Case& c : cases) {
        // A directory for each case, apart from the fixture's own, so that neither the input nor
        // the reports of one case reach the next. The inner working directory takes over from the
        // fixture's until the end of the pass.
        TempDir work;
        ScopedWorkingDirectory here(work.Path());
        const ScenarioOutputs expected = WriteScenario(c.scenario, work.Path());
        std::vector<std::string> published;
        std::ostringstream out;
        TerminalHost host("Markhaul", "no X here", out, fileSystem, [&](std::span<const std::string_view> pieces) {
            // A new entry for each call and the pieces appended to it, so a second call would show
            // as a second element in the comparison below.
            published.emplace_back();
            for (std::string_view piece : pieces)
                published.back() += piece;
        });
        EXPECT_EQ(host.Run(), c.exitCode);

        std::string lines = c.lines;
        // Loops because the text is one string with several markers: JournalUnwritable has three,
        // two of them in its last line. It ends because the path put in does not itself contain
        // <dir>.
        for (std::size_t at; (at = lines.find("<dir>")) != std::string::npos;)
            lines.replace(at, 5, work.Path().string());
        EXPECT_EQ(out.str(), "Markhaul: please wait, loading and analyzing agent database\n" + lines);
        // Holds for both cases: neither the skipped group nor the unwritable journal keeps the
        // list from being published, once and complete.
        EXPECT_EQ(published, std::vector<std::string>{expected.list});
    }
}

// The settings fail after the start timer was armed, so the run still happens.
TEST(TerminalHostInit, AFailureWhileReadingTheSettingsStillRuns)
{
    CPosixFileSystem fileSystem;
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.Path()};
    // Fixes where the default directory on drive d: leads on this system. The last part of the
    // expected text is built from this prefix, so without it the result would depend on the user's
    // environment.
    ScopedEnv prefix("WINEPREFIX", (dir / "wine").string());
    WriteScenario(Scenario::SettingsUnreadable, dir.Path());

    std::ostringstream out;
    TerminalHost host("Renamed", "none", out, fileSystem);
    // The run itself only finds nothing, which alone would give kExitOk, as in nothing_marked; the
    // earlier settings failure makes the exit code a failure.
    EXPECT_EQ(host.Run(), kExitFailed);
    // The title given to the constructor begins the messages, hence the name that differs from the
    // other tests. The settings error comes after the wait line and before the result, and the
    // default directory stays in force.
    EXPECT_EQ(out.str(), "Renamed: please wait, loading and analyzing agent database\n"
                         "Renamed: error: An unspecified error occurred while accessing '" +
                             (dir / "Markhaul.ini").string() +
                             "'. (Input/output error)\n"
                             "Renamed: no marked articles in given directory found\n\n"
                             "Data directory: \"d:\\program files\\agent\\data\", the default, as " +
                             (dir / "Markhaul.ini").string() + " cannot be read (Input/output error)\n" +
                             "On this system: " + (dir / "wine").string() +
                             "/dosdevices/d:/program files/agent/data\n" + "The directory does not exist.\n");
}

} // namespace
} // namespace markhaul::test
