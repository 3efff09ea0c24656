// Data files that change under a run: after the first group is done (between groups, where the
// run lets events through) the second group's files shrink, vanish or are replaced. Discovery
// is over by then, so the run must take the files as they now are: a file that cannot be
// opened skips its group (named in the closing notice unless it is gone), bytes that are gone
// read as zeros, and a negative position is a file error that leaves the run.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "harvest/HarvestFixture.h"
#include "platform/CFileException.h"
#include "support/FixtureBuilder.h"

namespace markhaul {
namespace {

namespace fs = std::filesystem;

const std::string kOne = "alt.one : 1 : a(b)";
const std::string kTwo = "alt.two : 2 : c(d)";
const std::string kThree = "alt.two : 3 : e(f)";
const std::string kFour = "alt.three : 4 : g(h)";

// Group 2's index: header, two records, then the trailer lead at 96 and the body from 99.
constexpr std::size_t kIndexHeaderAndRecords = 96;
// Group 2's data: block 0 unused, article 2 in block 1, article 3 in block 2.
constexpr std::size_t kThirdSummaryText = 2 * 512 + 8;

class VanishingFilesTest : public test::HarvestFixture {
protected:
    fs::path Data(const char* name) const { return dir / "data" / name; }
    void Truncate(const char* name, std::size_t size) const { fs::resize_file(Data(name), size); }
};

TEST_F(VanishingFilesTest, FilesChangedBetweenDiscoveryAndReading)
{
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::vector<std::string> lines;
        bool throws;
        bool noticed; // the closing notice names alt.two as skipped; a missing file stays silent
    };
    const Case cases[] = {
        {"index deleted", [this] { fs::remove(Data("00000002.idx")); }, {kOne, kFour}, false, false},
        {"data deleted", [this] { fs::remove(Data("00000002.dat")); }, {kOne, kFour}, false, false},
        {"index replaced by a directory",
         [this] {
             fs::remove(Data("00000002.idx"));
             fs::create_directory(Data("00000002.idx"));
         },
         {kOne, kFour},
         false,
         true},
        {"whole data directory deleted", [this] { fs::remove_all(dir / "data"); }, {kOne}, false, false},
        // The names were read at discovery; the catalogue is not read again.
        {"catalogue deleted",
         [this] {
             fs::remove(Data("groups.idx"));
             fs::remove(Data("groups.dat"));
         },
         {kOne, kTwo, kThree, kFour},
         false,
         false},
        {"index emptied", [this] { Truncate("00000002.idx", 0); }, {kOne, kFour}, false, false},
        {"index cut before its trailer",
         [this] { Truncate("00000002.idx", kIndexHeaderAndRecords); },
         {kOne, kFour},
         false,
         false},
        // The marks survive, the summaries read as zeros: the articles stay, their fields go.
        {"data emptied",
         [this] { Truncate("00000002.dat", 0); },
         {kOne, "alt.two : 2 : ()", "alt.two : 3 : ()", kFour},
         false,
         false},
        {"data cut inside the second summary",
         [this] { Truncate("00000002.dat", kThirdSummaryText + 1); },
         {kOne, kTwo, "alt.two : 3 : e()", kFour},
         false,
         false},
        {"index replaced by one whose trailer lies at a negative position",
         [this] {
             test::GroupBuilder negative;
             negative.AddArticle(2, "c\td").TrailerSlot(-1);
             test::WriteBytes(Data("00000002.idx"), negative.IndexBytes());
         },
         {kOne},
         true,
         false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
#ifdef _WIN32
        // Windows refuses to delete a file that is open (the run holds the catalogue and the
        // group it read last), so the newsreader cannot do this to a running Markhaul there.
        if (std::string_view(c.change) == "whole data directory deleted" ||
            std::string_view(c.change) == "catalogue deleted")
            continue;
#endif
        test::TempDir work;
        test::ScopedWorkingDirectory here(work.Path());
        fs::remove_all(dir / "data");
        test::DataDirBuilder data;
        data.AddGroup(1, "alt.one").AddArticle(1, "a\tb");
        data.AddGroup(2, "alt.two").AddArticle(2, "c\td").AddArticle(3, "e\tf");
        data.AddGroup(3, "alt.three").AddArticle(4, "g\th");
        data.Write(dir / "data");

        test::RecordingHost runHost;
        CHarvestDlg run(runHost, fileSystem);
        run.SetDataDir((dir / "data").string());
        run.SetOutputPaths("processed.txt", "actuallist.txt");
        bool changed = false;
        runHost.onPump = [&] {
            if (!changed)
                c.apply();
            changed = true;
        };

        if (c.throws) {
            EXPECT_THROW(run.RunHarvest(), CFileException);
            EXPECT_EQ(runHost.calls.back(), "pump");
            EXPECT_FALSE(fs::exists(work / "actuallist.txt"));
        } else {
            EXPECT_NO_THROW(run.RunHarvest());
            EXPECT_EQ(runHost.calls.back(), "end 1");
            EXPECT_EQ(test::ReadBytes(work / "actuallist.txt").empty(), c.lines.empty());
            const auto messages = std::count_if(runHost.calls.begin(), runHost.calls.end(),
                                                [](const std::string& call) { return call.starts_with("message "); });
            EXPECT_EQ(messages, c.noticed ? 1 : 0);
            if (c.noticed) {
                EXPECT_EQ(runHost.calls[runHost.calls.size() - 2].rfind(
                              "message ! Groups skipped, as their files could not be opened:\nalt.two: ", 0),
                          0u);
            }
            EXPECT_EQ(run.ExitStatus(false), 0);
        }
        EXPECT_TRUE(changed);
        EXPECT_EQ(run.GetReportLines().ToVector(), c.lines);
    }
}

} // namespace
} // namespace markhaul
