/*
 * Drives whole harvest runs over data directories built on the spot and checks the report files,
 * the clipboard and the sequence of host calls. A run first shows a fixed start of the progress
 * bar, then one step per group, then writes the reports, publishes the address list on the
 * clipboard, gives any notice and ends the dialog. The tests follow this path for good data, for
 * nothing found, for skipped groups and for failures, where the sequence shows how far the run
 * came. Tests without the fixture check the base and the building of addresses and report lines.
 */
#include "DecodeService.h"
#include "harvest/ExceptionReport.h"
#include "harvest/HarvestFixture.h"
#include "platform/CFileException.h"
#include "platform/CMemoryException.h"
#include "platform/COleException.h"
#include "platform/SystemError.h"
#ifndef _WIN32
#include "clipboard/TextEncoding.h" // the Linux desktop takes the clipboard as UTF-8
#endif
#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>

#include "support/CHeldFile.h"

namespace markhaul {
namespace {

using test::DataDirBuilder;
using test::GroupBuilder;

const std::string kBase = DECODE_SERVICE_BASE;
// What the system says of a directory opened as a group's file.
#ifdef _WIN32
const std::string kDirectoryCause = SystemErrorText(5); // ERROR_ACCESS_DENIED
#else
const std::string kDirectoryCause = SystemErrorText(EISDIR);
#endif

class RunHarvestTest : public test::HarvestFixture {};

TEST(DecodeService, IsAnHttpHostWithoutPath)
{
    EXPECT_EQ(kBase.rfind("http://", 0), 0u);
    EXPECT_EQ(kBase.find('/', 7), std::string::npos);
}

TEST_F(RunHarvestTest, WholeRunFromTheSettingsFileIntoBothReports)
{
    DataDirBuilder data;
    GroupBuilder& group = data.AddGroup(0x2A, "alt.test");
    // The marked article is the sixth, so its mark must be matched with the record at index 5, not
    // with the first one.
    for (int i = 0; i < 5; ++i)
        group.AddArticle(i + 1, "unmarked\tx", false);
    group.AddArticle(4711, "Hello\tBob");
    data.Write(dir / "data");
    test::WriteBytes(dir / "Markhaul.ini", (dir / "data").string() + "\r\n");

    // A directory that must lose against the one named in the settings file; if it were kept,
    // nothing would be found.
    dlg.SetDataDir("not used");
    dlg.OnInitDialog();
    // The test fires the timer itself; the run then stops it before any work, as "kill 2124"
    // precedes the progress calls.
    dlg.OnTimer(CHarvestDlg::TIMER_START);

    const std::string url = kBase + "/news-bin/wwwdecode?alt.test/4711";
    EXPECT_EQ(List(), url + "\r\n");
    EXPECT_EQ(Journal(), Section("05.03.2001: 19:04:09", {"alt.test : 4711 : Hello(Bob)"}));
    // The banner is 4 + (58 + 2) + (10 + 20 + 2) + (58 + 2) = 156 bytes with its 20-character
    // stamp; the report line adds 28 and its line end 2.
    EXPECT_EQ(Journal().size(), 156u + 28u + 2u);
    // The range 0 1 is one step for the one group. With no trouble there is no message between
    // clipboard and end.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"timer 2124 100", "kill 2124", "range 0 100", "pos 20", "range 0 1",
                                                    "pos 1", "pump", "clipboard " + url + "\r\n", "end 1"}));
}

TEST_F(RunHarvestTest, NothingFoundTouchesNothing)
{
    struct Case {
        const char* name;
        DataDirBuilder data;
        bool removeCatalog;
        int groups;
    };
    std::vector<Case> cases(4);
    cases[0] = {"empty directory", {}, false, 0};
    cases[1] = {"groups without marks", {}, false, 1};
    cases[1].data.AddGroup(1, "a.b").AddArticle(1, "x\ty", false);
    cases[2] = {"every number is -1", {}, false, 1};
    cases[2].data.AddGroup(1, "a.b").AddArticle(-1, "x\ty").AddArticle(-1, "z\ty");
    cases[3] = {"catalogue missing beside group files", {}, true, 0};
    // The mark is good, but without groups.idx no group is known, so the progress range ends at 0.
    cases[3].data.AddGroup(1, "a.b").AddArticle(1, "x\ty");

    for (Case& c : cases) {
        // The data lies outside the working directory, where the reports would appear; no case may
        // leave one for the next.
        test::TempDir data;
        c.data.Write(data.Path());
        if (c.removeCatalog)
            std::filesystem::remove(data / "groups.idx");
        test::RecordingHost fresh;
        CHarvestDlg run(fresh, fileSystem);
        run.SetDataDir(data.Path().string());
        run.SetOutputPaths("processed.txt", "actuallist.txt");
        run.RunHarvest();

        // With groups at 1 this gives range 0 100, pos 20, range 0 1, pos 1, pump; with 0 it ends
        // at range 0 0.
        std::vector<std::string> expected{"range 0 100", "pos 20", "range 0 " + std::to_string(c.groups)};
        for (int i = 1; i <= c.groups; ++i)
            expected.insert(expected.end(), {"pos " + std::to_string(i), "pump"});
        ASSERT_EQ(fresh.calls.size(), expected.size() + 2) << c.name;
        // The box starts with the run's own text; NothingFoundDiagnosisTest checks the rest.
        EXPECT_EQ(fresh.calls[expected.size()].rfind("message ! no marked articles in given directory found\n", 0), 0u)
            << c.name;
        EXPECT_EQ(fresh.calls.back(), "end 1") << c.name;
        fresh.calls.resize(expected.size());
        EXPECT_EQ(fresh.calls, expected) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "processed.txt")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "actuallist.txt")) << c.name;
    }
}

TEST_F(RunHarvestTest, AGroupThatCannotOpenStillCountsAsDone)
{
    DataDirBuilder data;
    data.AddGroup(1, "first.group").AddArticle(10, "a\tb");
    data.AddGroup(2, "second.group").AddArticle(20, "c\td");
    data.AddGroup(3, "third.group").AddArticle(30, "e\tf");
    data.Write(dir / "data");
    // The index file stays, so the group is still found and counted in the range of 3; it just
    // yields no lines.
    std::filesystem::remove(dir / "data" / "00000002.dat");
    dlg.RunHarvest();

    EXPECT_EQ(dlg.GetReportLines().ToVector(),
              (std::vector<std::string>{"first.group : 10 : a(b)", "third.group : 30 : e(f)"}));
    // The failed group gets its "pos 2" and "pump" too, and there is no message, since a missing
    // file is not reported.
    EXPECT_EQ(
        host.calls,
        (std::vector<std::string>{
            "range 0 100", "pos 20", "range 0 3", "pos 1", "pump", "pos 2", "pump", "pos 3", "pump",
            "clipboard " + std::string(dlg.GetUrls()[0]) + "\r\n" + std::string(dlg.GetUrls()[1]) + "\r\n", "end 1"}));
}

TEST_F(RunHarvestTest, ArticlesNumberedMinusOneArePassedOver)
{
    DataDirBuilder data;
    data.AddGroup(1, "alt.test").AddArticle(10, "a\tb").AddArticle(-1, "x\ty").AddArticle(12, "c\td");
    // No article is added here and the bitmap is set by hand: 0x04 is bit 2 counted from the
    // lowest.
    GroupBuilder& beyond = data.AddGroup(2, "alt.beyond");
    beyond.MarkedBitmap("\x04"); // index 2 has no record: it reads as article 0
    Run(data);
    EXPECT_EQ(dlg.GetReportLines().ToVector(),
              (std::vector<std::string>{"alt.test : 10 : a(b)", "alt.test : 12 : c(d)", "alt.beyond : 0 : ()"}));
    EXPECT_EQ(dlg.GetUrls()[dlg.GetUrls().GetSize() - 1], kBase + "/news-bin/wwwdecode?alt.beyond/0");
}

TEST_F(RunHarvestTest, AGroupListedTwiceIsHarvestedTwice)
{
    DataDirBuilder data;
    data.AddGroup(10, "alt.ten").AddArticle(1, "a\tb");
    data.Write(dir / "data");
    // An empty file that counts by its name alone: A is hexadecimal for 10, the number of the
    // group above, which is therefore listed a second time.
    test::WriteBytes(dir / "data" / "A.IDX", "");
    dlg.RunHarvest();
    EXPECT_EQ(dlg.GetReportLines().ToVector(), (std::vector<std::string>{"alt.ten : 1 : a(b)", "alt.ten : 1 : a(b)"}));
}

TEST(HarvestEntries, AddressAndReportLineCases)
{
    struct Case {
        std::string group;
        std::int32_t number;
        std::string first, second;
        std::string address; // after the base and "/news-bin/wwwdecode?"
        std::string line;
    };
    // Only the address is escaped, byte by byte: in "de.\xE4rger" the byte E4 becomes %E4, and a
    // space becomes %20. A slash in the group name stays, so "my group?&#/" ends in two slashes
    // before its number. The report line takes the bytes unchanged, line breaks too.
    const Case cases[] = {
        {"alt.test", 4711, "Hello", "Bob", "alt.test/4711", "alt.test : 4711 : Hello(Bob)"},
        {"alt.test", -5, "a", "b", "alt.test/-5", "alt.test : -5 : a(b)"},
        {"alt.test", 12, "", "", "alt.test/12", "alt.test : 12 : ()"},
        {"alt.test", INT32_MIN, "x", "y", "alt.test/-2147483648", "alt.test : -2147483648 : x(y)"},
        {"my group?&#/", 0, "a b", " c ", "my%20group?&%23//0", "my group?&#/ : 0 : a b( c )"},
        {"de.\xE4rger", 1, "\xFC", "\x80", "de.%E4rger/1", "de.\xE4rger : 1 : \xFC(\x80)"},
        {"\x80\xFF", 1, "", "", "%80%FF/1", "\x80\xFF : 1 : ()"},
        {"split\nname\x01\x1F\x7F!", 2, "a", "b", "split%0Aname%01%1F%7F!/2", "split\nname\x01\x1F\x7F! : 2 : a(b)"},
        {"tab\there\r", 3, "f\nx", "s", "tab%09here%0D/3", "tab\there\r : 3 : f\nx(s)"},
        {"100%[v]{w}", 4, "", "", "100%25%5Bv%5D%7Bw%7D/4", "100%[v]{w} : 4 : ()"},
        {"q\"<>\\^`|", 5, "", "", "q%22%3C%3E%5C%5E%60%7C/5", "q\"<>\\^`| : 5 : ()"},
        // Everything a query may hold stays as it is.
        {"a+b/c:d@e;f=g,h'(i)*$~_-.!?&", 6, "", "", "a+b/c:d@e;f=g,h'(i)*$~_-.!?&/6",
         "a+b/c:d@e;f=g,h'(i)*$~_-.!?& : 6 : ()"},
    };
    // Not the built-in base: the address follows the base it is given, as the run's may differ.
    const std::string base = "https://[2001:db8::7]:8443";
    for (const Case& c : cases) {
        EXPECT_EQ(BuildDownloadAddress(base, c.group, c.number), base + "/news-bin/wwwdecode?" + c.address) << c.line;
        EXPECT_EQ(BuildReportLine(c.group, c.number, c.first, c.second), c.line);
    }
}

// Addresses are plain ASCII, so the clipboard, also once turned into UTF-8 for the desktop,
// holds the bytes of the address list file, an LF inside a group name no exception.
TEST_F(RunHarvestTest, TheClipboardCarriesTheFileBytes)
{
    DataDirBuilder data;
    // The names hold bytes that differ between Windows-1252 and UTF-8 or would break a line;
    // escaped, none of them is left.
    data.AddGroup(1, "alt.b\xE4ren 100% #1").AddArticle(1, "a\tb");
    data.AddGroup(2, "split\nname [x]").AddArticle(2, "c\td");
    Run(data);
    EXPECT_EQ(List(), kBase + "/news-bin/wwwdecode?alt.b%E4ren%20100%25%20%231/1\r\n" + kBase +
                          "/news-bin/wwwdecode?split%0Aname%20%5Bx%5D/2\r\n");
    EXPECT_EQ(host.clipboard, List());
#ifndef _WIN32
    // Converting must change nothing; a raw E4 would grow to two bytes here.
    EXPECT_EQ(Windows1252ToUtf8(host.clipboard), List());
#endif
    EXPECT_EQ(dlg.GetReportLines()[0], "alt.b\xE4ren 100% #1 : 1 : a(b)");
}

// A list past its first blocks (4, 16 and 64 KiB) reaches the file and the clipboard whole and
// in order, where one block ends and the next begins too.
TEST_F(RunHarvestTest, AListOfSeveralBlocksReachesTheFileAndTheClipboardWhole)
{
    DataDirBuilder data;
    GroupBuilder& group = data.AddGroup(1, "alt.long");
    std::string expected;
    for (int i = 1; i <= 1500; ++i) {
        group.AddArticle(i, "a\tb");
        expected += kBase + "/news-bin/wwwdecode?alt.long/" + std::to_string(i) + "\r\n";
    }
    // The three blocks add up to 4 + 16 + 64 = 84 KiB, or 86016 bytes, so 1500 lines must average
    // over 57 bytes. A much shorter built-in base would fail here, not weaken the test unseen.
    ASSERT_GT(expected.size(), std::size_t{84} << 10);
    Run(data);
    EXPECT_EQ(List(), expected);
    EXPECT_EQ(host.clipboard, expected);
}

TEST_F(RunHarvestTest, ARefusedClipboardLeavesTheRunAfterTheReports)
{
    DataDirBuilder data;
    data.AddGroup(1, "alt.test").AddArticle(1, "a\tb");
    host.clipboardRefusal = "Cannot publish the clipboard: no display";
    // No guard stands between, so the host's exception comes out of RunHarvest itself.
    EXPECT_THROW(Run(data), COleException);
    // Both files are filled before the clipboard is tried, so the refusal costs no report.
    EXPECT_FALSE(List().empty());
    EXPECT_FALSE(Journal().empty());
    EXPECT_NE(host.calls.back(), "end 1");
}

// The clipboard failure is the run's last word; it must not hide a journal that was not written,
// nor a skipped group, whatever kind of failure the host throws.
TEST_F(RunHarvestTest, ARefusedClipboardAlsoNamesTheUnwrittenFilesAndSkippedGroups)
{
    struct Case {
        const char* name;
        std::function<void()> publish;
        std::string report; // the failure's own words, before the notice
        MessageIcon icon;
    };
    const Case cases[] = {
        {"ours", [] { throw COleException("Cannot publish the clipboard: no display"); },
         "Cannot publish the clipboard: no display", MessageIcon::Stop},
        {"memory", [] { throw std::bad_alloc(); }, CMemoryException().GetErrorMessage(), MessageIcon::Exclamation},
        {"standard", [] { throw std::runtime_error("the host broke"); }, "the host broke", MessageIcon::Stop},
        {"anything", [] { throw 42; }, "Internal application error.", MessageIcon::Stop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataDirBuilder data;
        data.AddGroup(1, "alt.test").AddArticle(1, "a\tb");
        data.AddGroup(2, "alt.held").AddArticle(2, "c\td");
        data.Write(dir / "data");
        std::filesystem::remove(dir / "data" / "00000002.dat");
        // A directory under the file's name makes it present but not to be opened, which gets the
        // group named; a missing file would be passed over in silence.
        std::filesystem::create_directory(dir / "data" / "00000002.dat");
        test::WriteBytes(dir / "processed.txt", "journal before\r\n");
        std::optional<test::CHeldFile> held(std::in_place, dir / "processed.txt");

        test::RecordingHost fresh;
        fresh.onPublish = c.publish;
        CHarvestDlg run(fresh, fileSystem);
        run.SetDataDir((dir / "data").string());
        run.SetOutputPaths("processed.txt", "actuallist.txt");
        // CallGuarded catches what leaves the run, shows it through the host and returns false.
        const bool ran = CallGuarded(fresh, [&] { run.RunHarvest(); });
        held.reset();
        // The next round writes a data file of this name, which a directory would block.
        std::filesystem::remove(dir / "data" / "00000002.dat");

        EXPECT_FALSE(ran);
        EXPECT_EQ(run.ExitStatus(!ran), 1);
        ASSERT_FALSE(fresh.calls.empty());
        // One message carries three parts in this order: the failure, the unwritten files and the
        // skipped groups. Paths are full although the output names were given relative. The list
        // is named as well, since the journal's failure left it empty.
        EXPECT_EQ(fresh.calls.back(),
                  std::string("message ") + (c.icon == MessageIcon::Stop ? "X " : "! ") + c.report +
                      "\n\nNot everything of this run was saved:\n" + (dir / "processed.txt").string() + ": " +
                      test::CHeldFile::Cause() + "\n" + (dir / "actuallist.txt").string() + ": left empty, as " +
                      (dir / "processed.txt").string() +
                      " could not be opened\n\nGroups skipped, as their files could not be opened:\nalt.held: " +
                      (dir / "data" / "00000002.dat").string() + ": " + kDirectoryCause);
        EXPECT_EQ(Journal(), "journal before\r\n");
        EXPECT_EQ(List(), "");
        // One report: no separate notice before the failure.
        fresh.calls.pop_back();
        for (const std::string& call : fresh.calls)
            EXPECT_NE(call.rfind("message", 0), 0u) << call;
    }
}

// A group whose files are there but do not open is named after the run, in the notice or in
// the "nothing found" box; it is no failure. A missing file stays silent (see above).
TEST_F(RunHarvestTest, ASkippedGroupIsNamedAtTheEndAndTheStatusStaysZero)
{
    // Files there but not to be opened, and a group without its data file.
    const auto lay = [](DataDirBuilder& data, const std::filesystem::path& at) {
        data.AddGroup(2, "alt.held").AddArticle(20, "c\td");
        data.AddGroup(3, "alt.gone").AddArticle(30, "e\tf");
        data.Write(at);
        std::filesystem::remove(at / "00000003.dat");
        std::filesystem::remove(at / "00000002.dat");
        std::filesystem::create_directory(at / "00000002.dat");
        // Only group 2 is in the expected text, as a missing file is not reported.
        return "Groups skipped, as their files could not be opened:\nalt.held: " + (at / "00000002.dat").string() +
               ": " + kDirectoryCause;
    };

    // The only marked articles are in the skipped group: the box says so after its diagnosis.
    DataDirBuilder nothingElse;
    // With the two groups from lay there are three in all; less the skipped one, the box counts 3
    // - 1 = 2 as read.
    nothingElse.AddGroup(1, "alt.unmarked").AddArticle(10, "a\tb", false);
    std::string skipped = lay(nothingElse, dir / "data");
    dlg.RunHarvest();
    ASSERT_GE(host.calls.size(), 2u);
    const std::string& box = host.calls[host.calls.size() - 2];
    EXPECT_EQ(box.rfind(std::string("message ! ") + CHarvestDlg::kNothingFound + "\n", 0), 0u) << box;
    // The skipped group is not counted as read; the one without its data file is passed over.
    EXPECT_TRUE(box.ends_with("\n2 groups were read and none has a marked article.\n\n" + skipped)) << box;
    EXPECT_EQ(host.calls.back(), "end 1");
    // False means that no exception ended the run; a skipped group alone does not raise the
    // status.
    EXPECT_EQ(dlg.ExitStatus(false), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "actuallist.txt"));

    // When no group could be opened, the diagnosis does not claim any was read.
    {
        DataDirBuilder onlyHeld;
        onlyHeld.AddGroup(2, "alt.held").AddArticle(20, "c\td");
        onlyHeld.Write(dir / "held");
        std::filesystem::remove(dir / "held" / "00000002.dat");
        std::filesystem::create_directory(dir / "held" / "00000002.dat");
        test::RecordingHost fresh;
        CHarvestDlg run(fresh, fileSystem);
        run.SetDataDir((dir / "held").string());
        run.RunHarvest();
        ASSERT_GE(fresh.calls.size(), 2u);
        const std::string& held = fresh.calls[fresh.calls.size() - 2];
        EXPECT_TRUE(held.ends_with("\nNone of its 1 group could be opened.\n\nGroups skipped, as their files could "
                                   "not be opened:\nalt.held: " +
                                   (dir / "held" / "00000002.dat").string() + ": " + kDirectoryCause))
            << held;
        EXPECT_EQ(run.ExitStatus(false), 0);
    }

    // Beside harvested articles, the closing notice names it.
    DataDirBuilder more;
    // One article can be harvested now, so the run goes on to write and publish, and the skipped
    // group moves from the box to a notice of its own.
    more.AddGroup(4, "alt.more").AddArticle(40, "g\th");
    skipped = lay(more, dir / "more");
    test::RecordingHost fresh;
    CHarvestDlg run(fresh, fileSystem);
    run.SetDataDir((dir / "more").string());
    run.SetOutputPaths("processed.txt", "actuallist.txt");
    run.RunHarvest();
    EXPECT_EQ(run.GetReportLines().ToVector(), std::vector<std::string>{"alt.more : 40 : g(h)"});
    ASSERT_GE(fresh.calls.size(), 3u);
    EXPECT_EQ(fresh.calls[fresh.calls.size() - 3].rfind("clipboard ", 0), 0u);
    EXPECT_EQ(fresh.calls[fresh.calls.size() - 2], "message ! " + skipped);
    EXPECT_EQ(fresh.calls.back(), "end 1");
    EXPECT_EQ(run.ExitStatus(false), 0);
    EXPECT_TRUE(run.GetUnwritten().empty());
}

TEST_F(RunHarvestTest, AFileErrorStopsTheRunWhereItWas)
{
    DataDirBuilder data;
    data.AddGroup(1, "alt.one").AddArticle(1, "a\tb");
    // This slot value makes reading the second group fail with a CFileException, unlike a file
    // that does not open, which only skips its group.
    data.AddGroup(2, "alt.two").AddArticle(2, "c\td").TrailerSlot(-1);
    data.AddGroup(3, "alt.three").AddArticle(3, "e\tf");
    EXPECT_THROW(Run(data), CFileException);
    // The first group's line stays, and nothing comes from the third group.
    EXPECT_EQ(dlg.GetReportLines().ToVector(), std::vector<std::string>{"alt.one : 1 : a(b)"});
    EXPECT_EQ(host.calls.back(), "pump");
    EXPECT_FALSE(std::filesystem::exists(dir / "actuallist.txt"));
}

TEST_F(RunHarvestTest, ACloseRequestDuringTheRunDoesNotStopIt)
{
    DataDirBuilder data;
    data.AddGroup(1, "alt.one").AddArticle(1, "a\tb");
    data.AddGroup(2, "alt.two").AddArticle(2, "c\td");
    // The request comes in while the run lets the host handle messages, as a click on a close
    // button would.
    host.onPump = [this] { host.EndDialog(DialogResult::Cancel); };
    Run(data);
    EXPECT_EQ(dlg.GetReportLines().GetSize(), 2u);
    // The run's own end is the last call, so the request did not cut it short.
    EXPECT_EQ(host.calls.back(), "end 1");
    EXPECT_FALSE(List().empty());
}

TEST_F(RunHarvestTest, OnlyTheStartTimerStartsTheRun)
{
    // The next number up must be ignored completely, without even stopping a timer.
    dlg.OnTimer(CHarvestDlg::TIMER_START + 1);
    EXPECT_TRUE(host.calls.empty());
}

} // namespace
} // namespace markhaul
