/*
 * Checks what a run leaves in its two report files: the journal, which grows by one section per
 * run, and the address list, which is replaced. The fixture lays out one group with two marked
 * articles and knows the lines and addresses they must give. The tests cover new files, existing
 * files, a time that gives no stamp, and files that are locked or have a directory in their place.
 */
#include <optional>

#include "DecodeService.h"
#include "harvest/HarvestFixture.h"
#include "support/CHeldFile.h"

namespace markhaul {
namespace {

using test::DataDirBuilder;

class ReportFilesTest : public test::HarvestFixture {
protected:
    void SetUp() override
    {
        HarvestFixture::SetUp();
        data.AddGroup(0x2A, "alt.test").AddArticle(4711, "Hello\tBob").AddArticle(4712, "Line\nbreak\tx");
        data.Write(dir / "data");
    }

    // The tab in the test data divides the two texts, giving Hello(Bob). The LF in the second
    // article must appear as CR LF in the journal.
    std::vector<std::string> Lines() const
    {
        return {"alt.test : 4711 : Hello(Bob)", "alt.test : 4712 : Line\r\nbreak(x)"};
    }

    static std::string Urls()
    {
        const std::string prefix = std::string(DECODE_SERVICE_BASE) + "/news-bin/wwwdecode?alt.test/";
        return prefix + "4711\r\n" + prefix + "4712\r\n";
    }

    DataDirBuilder data;
};

TEST_F(ReportFilesTest, FirstRunCreatesBothFiles)
{
    dlg.RunHarvest();
    EXPECT_EQ(Journal(), Section("05.03.2001: 19:04:09", Lines()));
    EXPECT_EQ(List(), Urls());
    EXPECT_TRUE(dlg.GetUnwritten().empty());
    EXPECT_EQ(host.calls.back(), "end 1");
}

TEST_F(ReportFilesTest, EveryRunAppendsASectionAndRewritesTheList)
{
    test::WriteBytes(dir / "processed.txt", "earlier content without line end");
    // Longer than the new list, so a rewrite that did not cut the file would leave old bytes at
    // its end.
    test::WriteBytes(dir / "actuallist.txt", std::string(5000, 'o'));
    // Each run's window is gone before the next starts, as in two starts of the program: on
    // Windows the group one leaves open fails the other's access test.
    auto runAt = [&](std::time_t now) {
        test::RecordingHost runHost;
        CHarvestDlg run(runHost, fileSystem);
        run.SetDataDir((dir / "data").string());
        run.SetOutputPaths("processed.txt", "actuallist.txt");
        run.SetClock([now] { return now; });
        run.RunHarvest();
    };
    runAt(test::kMarch5th2001);
    runAt(1007885103); // 9 December 2001, 08:05:03

    EXPECT_EQ(Journal(), "earlier content without line end" + Section("05.03.2001: 19:04:09", Lines()) +
                             Section("09.12.2001: 08:05:03", Lines()));
    EXPECT_EQ(List(), Urls());
}

TEST_F(ReportFilesTest, AStampThatCannotBeFormedLeavesTheBannerAlone)
{
    // The largest time lies beyond the years the calendar conversion can express, so the stamp is
    // empty while banner and lines are still written.
    dlg.SetClock([] { return std::numeric_limits<std::time_t>::max(); });
    dlg.RunHarvest();
    EXPECT_EQ(Journal(), Section("", Lines()));
}

// The journal's earlier content and the address list must survive files that cannot be had.
TEST_F(ReportFilesTest, UnopenableReportFilesAreReportedNotHidden)
{
    enum class Block { Locked, Directory };
    struct Case {
        const char* name;
        const char* file;
        Block block;
        // The value <empty> asks for a file of no bytes, since the empty string is taken for
        // unchanged.
        std::string listAfter;   // empty: the file as it was before
        std::string noticeStart; // the first line naming a file
    };
    const Case cases[] = {
        {"locked list", "actuallist.txt", Block::Locked, "", "actuallist.txt: " + test::CHeldFile::Cause()},
        {"locked journal", "processed.txt", Block::Locked, "<empty>", "processed.txt: " + test::CHeldFile::Cause()},
        {"directory as list", "actuallist.txt", Block::Directory, "", "actuallist.txt: "},
        {"directory as journal", "processed.txt", Block::Directory, "<empty>", "processed.txt: "},
    };
    for (const Case& c : cases) {
        // Only the reports are new for each case; the data is read from the fixture's directory.
        test::TempDir work;
        test::ScopedWorkingDirectory here(work.Path());
        test::WriteBytes(work / "processed.txt", "journal before\r\n");
        test::WriteBytes(work / "actuallist.txt", "list before\r\n");
        std::optional<test::CHeldFile> held;
        if (c.block == Block::Locked) {
            held.emplace(work / c.file);
        } else {
            // The directory stays in place, so the blocked file's own content is checked only in
            // the locked cases.
            std::filesystem::remove(work / c.file);
            std::filesystem::create_directory(work / c.file);
        }

        test::RecordingHost runHost;
        CHarvestDlg run(runHost, fileSystem);
        run.SetDataDir((dir / "data").string());
        run.SetOutputPaths("processed.txt", "actuallist.txt");
        run.RunHarvest();
        // Let go before the checks read the file.
        held.reset();

        const std::string blocked = c.file;
        if (blocked != "processed.txt") {
            // The journal could be opened here, yet gets no section: nothing is appended unless
            // the list can be opened too.
            EXPECT_EQ(test::ReadBytes(work / "processed.txt"), "journal before\r\n") << c.name;
        }
        if (blocked != "actuallist.txt") {
            // Opening the list empties it even when the journal cannot be opened, and no addresses
            // are then written.
            EXPECT_EQ(test::ReadBytes(work / "actuallist.txt"), c.listAfter == "<empty>" ? "" : "list before\r\n")
                << c.name;
        }
        if (c.block == Block::Locked) {
            EXPECT_EQ(test::ReadBytes(work / c.file),
                      blocked == "processed.txt" ? "journal before\r\n" : "list before\r\n")
                << c.name;
        }

        // The clipboard still gets the list; then one notice names what was not written.
        ASSERT_GE(runHost.calls.size(), 3u) << c.name;
        // Counted from the end, as the progress calls before it do not matter here.
        EXPECT_EQ(runHost.calls[runHost.calls.size() - 3].rfind("clipboard ", 0), 0u) << c.name;
        const std::string& notice = runHost.calls[runHost.calls.size() - 2];
        EXPECT_EQ(notice.rfind("message ! Not everything of this run was saved:\n", 0), 0u) << notice;
        EXPECT_NE(notice.find(c.noticeStart), std::string::npos) << notice;
        EXPECT_EQ(runHost.calls.back(), "end 1");
    }
}

} // namespace
} // namespace markhaul
