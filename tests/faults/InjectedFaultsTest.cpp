// Faults a failing disk would cause, injected in-process through the file system the run is
// given: a full disk at every write of each report file and an I/O error at every read of the
// catalogue and of a group's files. Each must end as the run's own failures end: the stop box
// naming the file, nothing lost of the journal's earlier bytes, and what was written a true
// beginning of the report.
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "DecodeService.h"
#include "FaultFixture.h"
#include "harvest/CHarvestDlg.h"
#include "harvest/ExceptionReport.h"
#include "platform/CFileException.h"
#include "platform/FailureText.h"
#include "support/CFaultyFileSystem.h"
#include "support/FixtureBuilder.h"
#include "support/PlatformFileSystem.h"
#include "support/RecordingHost.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace markhaul {
namespace {

namespace fs = std::filesystem;
using Faulty = test::CFaultyFileSystem;

// Enough articles that the journal takes more than one write.
constexpr int kArticles = 1200;
const char* const kReportFiles[] = {"actuallist.txt", "processed.txt"};
const char* const kDataFiles[] = {"groups.idx", "groups.dat", "0000002A.idx", "0000002A.dat"};

struct Outcome {
    std::vector<std::string> calls;
    std::string list;
    std::string journal;
    std::map<std::string, int> writes; // per report file
    std::map<std::string, int> reads;  // per data file
    int failures = 0;                  // faults the file system injected
    int exitStatus = -1;               // as the front ends end the process
};

class InjectedFaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::UseUtcAsLocalTime();
        // The default data directory must name nothing on this machine.
        test::SetEnvironment("WINEPREFIX", (work / "no-wine").string());
        test::WriteFaultDataDir(work / "data", kArticles);
        test::WriteBytes(work / "Markhaul.ini", DataDir() + "\r\n");
    }

    std::string DataDir() const { return (work / "data").string(); }

    // The window's run over the working directory, with a fresh pair of report files, through
    // the exception boundary both front ends share.
    Outcome Run(const std::function<void(Faulty&)>& inject)
    {
        test::WriteBytes(work / "processed.txt", test::EarlierJournal());
        test::WriteBytes(work / "actuallist.txt", test::kListBefore);
        test::ScopedWorkingDirectory cwd(work.Path());
        test::PlatformFileSystem platform;
        Faulty faulty(platform);
        inject(faulty);
        test::RecordingHost host;
        CHarvestDlg dlg(host, faulty);
        dlg.SetClock([] { return test::kFaultStamp; });
        bool failed = !CallGuarded(host, [&] { dlg.OnInitDialog(); });
        failed = !CallGuarded(host, [&] { dlg.OnTimer(CHarvestDlg::TIMER_START); }) || failed;

        Outcome outcome;
        outcome.exitStatus = dlg.ExitStatus(failed);
        outcome.calls = host.calls;
        outcome.list = test::ReadBytes(work / "actuallist.txt");
        outcome.journal = test::ReadBytes(work / "processed.txt");
        for (const char* file : kReportFiles)
            outcome.writes[file] = faulty.Calls(Faulty::Operation::Write, file);
        for (const char* file : kDataFiles)
            outcome.reads[file] = faulty.Calls(Faulty::Operation::ReadAt, file);
        outcome.failures = faulty.Failures();
        return outcome;
    }

    const Outcome& Reference()
    {
        if (!reference) {
            reference = Run([](Faulty&) {});
            EXPECT_EQ(reference->calls.back(), "end 1");
            EXPECT_EQ(reference->exitStatus, 0);
        }
        return *reference;
    }

    // The run left through the boundary with this box and touched neither clipboard nor window.
    static void ExpectStopBox(const Outcome& outcome, const std::string& text)
    {
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.exitStatus, 1);
        ASSERT_FALSE(outcome.calls.empty());
        EXPECT_EQ(outcome.calls.back(), "message X " + text);
        for (const std::string& call : outcome.calls) {
            EXPECT_NE(call.rfind("clipboard ", 0), 0u) << "the clipboard after a failure";
            EXPECT_NE(call.rfind("end ", 0), 0u) << "the window ended after a failure";
        }
    }

    // now is the reference's first bytes, after the part that must stay as it was.
    static void ExpectBeginning(const std::string& now, const std::string& complete, std::size_t kept, bool strictly)
    {
        ASSERT_GE(now.size(), kept);
        EXPECT_EQ(now.substr(0, kept), complete.substr(0, kept)) << "the earlier content changed";
        if (strictly) {
            EXPECT_LT(now.size(), complete.size());
        }
        EXPECT_LE(now.size(), complete.size());
        EXPECT_EQ(now, complete.substr(0, now.size()));
    }

    // The stop box of the file error that the faulty file system raised.
    static std::string Box(Faulty::Error error, const std::string& path)
    {
        const Failure failure = Faulty::FailureOf(error);
        return CFileException::Describe(failure.cause, failure.osError, path);
    }

    test::TempDir work;
    std::optional<Outcome> reference;
};

// The address list goes out in the blocks it lies in (three for its 1,200 addresses), the small
// ones together, never a line at a time; the journal's earlier content is never written again.
TEST_F(InjectedFaultsTest, TheReferenceRunWritesTheListInItsBlocksAndTheJournalInParts)
{
    const Outcome& done = Reference();
    EXPECT_GE(done.writes.at("actuallist.txt"), 1);
    EXPECT_LE(done.writes.at("actuallist.txt"), 3);
    EXPECT_GE(done.writes.at("processed.txt"), 2);
    for (const char* file : kDataFiles)
        EXPECT_GE(done.reads.at(file), 1) << file;
    EXPECT_EQ(done.journal.substr(0, 4096), test::EarlierJournal());
}

TEST_F(InjectedFaultsTest, AFullDiskAtEveryWriteOfEachReportFile)
{
    const Outcome& done = Reference();
    const std::string earlier = test::EarlierJournal();
    for (const char* file : kReportFiles) {
        const bool journal = std::string(file) == "processed.txt";
        const std::string path = (fs::canonical(work.Path()) / file).string();
        const std::string box = Box(Faulty::Error::DiskFull, path);
        for (int nth = 1; nth <= done.writes.at(file); ++nth) {
            SCOPED_TRACE(std::string(file) + ", write " + std::to_string(nth));
            const Outcome failed = Run(
                [&](Faulty& faulty) { faulty.FailCall(Faulty::Operation::Write, nth, Faulty::Error::DiskFull, file); });
            ExpectStopBox(failed, box);
            ExpectBeginning(failed.journal, done.journal, earlier.size(), journal);
            ExpectBeginning(failed.list, done.list, 0, !journal);
        }
    }
}

TEST_F(InjectedFaultsTest, AWriteCutShortLeavesWhatFitted)
{
    const Outcome& done = Reference();
    const std::string earlier = test::EarlierJournal();
    for (const char* file : kReportFiles) {
        const bool journal = std::string(file) == "processed.txt";
        for (std::uint64_t fits : {0, 1, 65535, 65537}) {
            SCOPED_TRACE(std::string(file) + ", full after " + std::to_string(fits) + " bytes");
            const Outcome failed =
                Run([&](Faulty& faulty) { faulty.FailWriteAfter(fits, Faulty::Error::DiskFull, file); });
            ExpectStopBox(failed, Box(Faulty::Error::DiskFull, (fs::canonical(work.Path()) / file).string()));
            const std::string& written = journal ? failed.journal : failed.list;
            EXPECT_EQ(written.size(), (journal ? earlier.size() : 0) + fits);
            ExpectBeginning(failed.journal, done.journal, earlier.size(), journal);
            ExpectBeginning(failed.list, done.list, 0, !journal);
        }
    }
}

TEST_F(InjectedFaultsTest, AnIoErrorAtEveryReadOfTheCatalogueAndOfAGroup)
{
    const Outcome& done = Reference();
    for (const char* file : kDataFiles) {
        // The box names the file by its host path, not as the run's path text spells it.
        const std::string name = (fs::canonical(work.Path()) / "data" / file).string();
        const std::string box = Box(Faulty::Error::IoError, name);
        for (int nth = 1; nth <= done.reads.at(file); ++nth) {
            SCOPED_TRACE(std::string(file) + ", read " + std::to_string(nth));
            const Outcome failed = Run(
                [&](Faulty& faulty) { faulty.FailCall(Faulty::Operation::ReadAt, nth, Faulty::Error::IoError, file); });
            ExpectStopBox(failed, box);
            EXPECT_EQ(failed.list, test::kListBefore);
            EXPECT_EQ(failed.journal, test::EarlierJournal());
        }
    }
}

TEST_F(InjectedFaultsTest, ReportFilesThatDoNotOpenAreNamedInTheNotice)
{
    struct Case {
        const char* file;
        Faulty::Error error;
        std::string notice;
    };
    const Case cases[] = {
        {"processed.txt", Faulty::Error::AccessDenied,
         "<work>processed.txt: " + Faulty::CauseOf(Faulty::Error::AccessDenied) +
             "\n<work>actuallist.txt: left empty, as <work>processed.txt could not be opened"},
        {"processed.txt", Faulty::Error::SharingViolation,
         "<work>processed.txt: " + Faulty::CauseOf(Faulty::Error::SharingViolation) +
             "\n<work>actuallist.txt: left empty, as <work>processed.txt could not be opened"},
        {"actuallist.txt", Faulty::Error::SharingViolation,
         "<work>actuallist.txt: " + Faulty::CauseOf(Faulty::Error::SharingViolation) +
             "\n<work>processed.txt: not written, as <work>actuallist.txt could not be opened"},
    };
    const Outcome& done = Reference();
    const std::string workPath = (fs::canonical(work.Path()) / "").string();
    for (Case c : cases) {
        for (std::size_t at; (at = c.notice.find("<work>")) != std::string::npos;)
            c.notice.replace(at, 6, workPath);
        SCOPED_TRACE(c.notice);
        // Both attempts at the journal fail, as they would for a file that stays held.
        const Outcome failed =
            Run([&](Faulty& faulty) { faulty.FailEveryCall(Faulty::Operation::OpenText, c.error, c.file); });
        ASSERT_GE(failed.calls.size(), 3u);
        EXPECT_EQ(failed.calls[failed.calls.size() - 3].rfind("clipboard ", 0), 0u);
        EXPECT_EQ(failed.calls[failed.calls.size() - 2],
                  "message ! Not everything of this run was saved:\n" + c.notice);
        EXPECT_EQ(failed.calls.back(), "end 1");
        // The notice is the run's own, but a report file it could not write is a failure.
        EXPECT_EQ(failed.exitStatus, 1);
        EXPECT_EQ(failed.journal, test::EarlierJournal());
        EXPECT_EQ(failed.list, std::string(c.file) == "processed.txt" ? "" : test::kListBefore);
        EXPECT_NE(done.list, failed.list);
        EXPECT_GE(failed.failures, 1);
    }
}

// The window stays after the box, and its start timer still runs the harvest, over the
// default data directory.
TEST_F(InjectedFaultsTest, AnIoErrorReadingTheSettingsIsBoxedAndTheRunStillStarts)
{
    const Outcome failed = Run(
        [](Faulty& faulty) { faulty.FailCall(Faulty::Operation::Read, 1, Faulty::Error::IoError, "Markhaul.ini"); });
    const std::string path = (fs::canonical(work.Path()) / "Markhaul.ini").string();
    ASSERT_GE(failed.calls.size(), 2u);
    EXPECT_EQ(failed.failures, 1);
    EXPECT_EQ(failed.calls[0], "timer 2124 100");
    EXPECT_EQ(failed.calls[1], "message X " + Box(Faulty::Error::IoError, path));
    EXPECT_EQ(
        failed.calls[failed.calls.size() - 2].rfind(std::string("message ! ") + CHarvestDlg::kNothingFound + "\n", 0),
        0u);
    EXPECT_EQ(failed.calls.back(), "end 1");
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.list, test::kListBefore);
    EXPECT_EQ(failed.journal, test::EarlierJournal());
}

// A group whose files are there but do not open (held by the newsreader, access denied, a read
// error at the open) gives no article, and the closing notice names it with the file and the
// system's reason. That is a notice, not a failure: the status stays 0 unless a report file
// is lost too, which the same box then names first.
TEST_F(InjectedFaultsTest, AGroupWhoseFilesDoNotOpenIsNamedInTheNotice)
{
    test::DataDirBuilder data;
    data.AddGroup(0x2A, "alt.test").AddArticle(4711, "Hello\tBob");
    data.AddGroup(0x2B, "alt.more").AddArticle(4712, "Bye\tAlice");
    data.Write(work / "data");
    const std::string workPath = (fs::canonical(work.Path()) / "").string();
    const std::string more = BuildDownloadAddress(DECODE_SERVICE_BASE, "alt.more", 4712) + "\r\n";

    struct Case {
        const char* file;
        Faulty::Error error;
        bool journalHeld;
    };
    const Case cases[] = {
        {"0000002A.idx", Faulty::Error::SharingViolation, false},
        {"0000002A.dat", Faulty::Error::AccessDenied, false},
        {"0000002A.idx", Faulty::Error::IoError, false},
        {"0000002A.dat", Faulty::Error::SharingViolation, true},
    };
    for (const Case& c : cases) {
        const std::string skipped = "Groups skipped, as their files could not be opened:\nalt.test: " + workPath +
                                    "data" + std::string(1, fs::path::preferred_separator) + c.file + ": " +
                                    FailureText(Faulty::FailureOf(c.error));
        SCOPED_TRACE(skipped);
        const Outcome failed = Run([&](Faulty& faulty) {
            faulty.FailEveryCall(Faulty::Operation::OpenBinary, c.error, c.file);
            if (c.journalHeld)
                faulty.FailEveryCall(Faulty::Operation::OpenText, Faulty::Error::SharingViolation, "processed.txt");
        });
        ASSERT_GE(failed.calls.size(), 3u);
        EXPECT_EQ(failed.calls[failed.calls.size() - 3], "clipboard " + more);
        const std::string notice = c.journalHeld
                                       ? "Not everything of this run was saved:\n" + workPath +
                                             "processed.txt: " + Faulty::CauseOf(Faulty::Error::SharingViolation) +
                                             "\n" + workPath + "actuallist.txt: left empty, as " + workPath +
                                             "processed.txt could not be opened\n\n" + skipped
                                       : skipped;
        EXPECT_EQ(failed.calls[failed.calls.size() - 2], "message ! " + notice);
        EXPECT_EQ(failed.calls.back(), "end 1");
        EXPECT_EQ(failed.exitStatus, c.journalHeld ? 1 : 0);
        EXPECT_EQ(failed.list, c.journalHeld ? "" : more);
    }
}

} // namespace
} // namespace markhaul
