// What only Windows does: share modes held by another process, the system's own case-blind
// listing (which also matches short 8.3 names), and the system's text for an error.
#include <functional>
#include <optional>

#include <windows.h>
#include <gtest/gtest.h>

#include "harvest/CHarvestDlg.h"
#include "platform/CStdioFile.h"
#include "platform/FailureText.h"
#include "platform/SystemError.h"
#include "platform/win32/CWin32FileSystem.h"
#include "store/CArticleStore.h"
#include "store/CGroupCatalog.h"
#include "support/CHeldFile.h"
#include "support/FixtureBuilder.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

namespace markhaul {
namespace {

using namespace std::string_literals;

// The data directory expected when the settings file cannot be read.
const std::string kDefault = "d:\\program files\\agent\\data";
// Odd bytes a hand-edited journal may hold, and no line end at its end.
const std::string kEarlierJournal = "\r\n\r\nearlier section\r\nlone\rCR, Ctrl-Z \x1A and NUL \0 end"s;
const std::string kListBefore = "list before\r\n";

// Wine's ntdll exports this function and that of Windows does not. The module is loaded in every
// Windows process, so its handle can be asked for without loading it.
bool UnderWine() { return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// The cases' observations are public: the table names them as members of the fixture.
class Win32FileSystemTest : public ::testing::Test {
public:
    // Lays out a complete working directory: a group 0x2A with three articles, the settings file
    // naming "data", and both output files with earlier contents. The names used later are
    // relative and rely on the working directory set by cwd.
    void SetUp() override
    {
        test::DataDirBuilder data;
        data.AddGroup(0x2A, "alt.test").AddArticle(1, "a\tb").AddArticle(2, "c\td").AddArticle(3, "e\tf");
        data.Write(work / "data");
        test::WriteBytes(work / "Markhaul.ini", "data\r\n");
        test::WriteBytes(work / "processed.txt", kEarlierJournal);
        test::WriteBytes(work / "actuallist.txt", kListBefore);
    }

    // Puts the result of opening the group into one line of text, so that a case can compare it
    // whole. With free files that is "open 1, marked 3"; after a failed open the count is 0, and
    // the file at fault and the system's text follow.
    std::string OpenGroup()
    {
        CArticleStore store(fileSystem);
        store.SetDirectory("data");
        const bool opened = store.OpenGroup(0x2A);
        std::vector<std::uint16_t> marked;
        std::string outcome =
            "open " + std::to_string(opened) + ", marked " + std::to_string(store.GetMarkedArticles(marked));
        // This inner name hides the flag above: it is the detailed outcome, whose error carries
        // the file and the system's error number.
        if (const auto& opened = store.GetOpenOutcome(); !opened)
            outcome += ", " + opened.error().file + ": " + SystemErrorText(opened.error().failure.osError);
        return outcome;
    }

    // The paragraph of the run's last box that names skipped groups, and the run's status.
    std::string SkippedGroups()
    {
        int status = -1;
        // LastBox fills in the status after the run, so it has to be called before the status is
        // put into the text.
        const std::string box = LastBox(&status);
        const std::size_t at = box.find("Groups skipped");
        return (at != std::string::npos ? box.substr(at) : "no such paragraph") + " | status " + std::to_string(status);
    }

    // A whole run over "data"; the last box it showed, or "no notice".
    std::string LastBox(int* status = nullptr)
    {
        test::RecordingHost host;
        CHarvestDlg dlg(host, fileSystem);
        dlg.SetDataDir("data");
        dlg.SetOutputPaths("processed.txt", "actuallist.txt");
        dlg.RunHarvest();
        if (status != nullptr)
            *status = dlg.ExitStatus(false);
        // The text wanted is the call before the last one the host recorded. With fewer than two
        // calls there is none, and the check also keeps the subtraction from wrapping below zero.
        return host.calls.size() >= 2 ? host.calls[host.calls.size() - 2] : "no notice";
    }

    std::string Discover() { return DiscoverIn("data"); }

    // Gives the groups found as name=id, each followed by a blank. The id is printed in decimal,
    // so group 0x2A appears as "alt.test=42 ".
    std::string DiscoverIn(const std::string& directory)
    {
        CGroupCatalog catalog(fileSystem);
        catalog.SetDirectory(directory);
        catalog.Open();
        std::vector<std::string> names;
        std::vector<std::uint32_t> ids;
        catalog.DiscoverGroups(names, ids);
        std::string found;
        for (std::size_t i = 0; i < names.size(); ++i)
            found += names[i] + "=" + std::to_string(ids[i]) + " ";
        return found;
    }

    // Shows which data directory the dialog ends up with: "data" from the settings file, or the
    // default when that file is held.
    std::string LoadSettings()
    {
        test::RecordingHost host;
        CHarvestDlg dlg(host, fileSystem);
        dlg.LoadSettings();
        return dlg.GetDataDir();
    }

    // The notice of what was not saved, and whether the journal kept its earlier bytes.
    std::string Harvest()
    {
        std::string outcome = LastBox();
        const std::string journal = test::ReadBytes(work / "processed.txt");
        // Only the front of the journal is compared, as a run may add to its end. A journal that
        // became shorter differs too.
        if (journal.compare(0, kEarlierJournal.size(), kEarlierJournal) != 0)
            outcome += " | journal changed";
        return outcome;
    }

    std::string List(const char* directory)
    {
        std::string names;
        for (const std::string& name : fileSystem.ListBySuffix(directory, ".IDX"))
            names += name + " ";
        return names;
    }

    // Returns "opened" in the unexpected case, so that a wrong success shows up as a plain
    // mismatch in the table.
    std::string OpenMissing()
    {
        CStdioFile file(fileSystem);
        CFileException failure;
        return file.Open("missing.txt", CStdioFile::modeRead | CStdioFile::typeText, &failure) ? "opened"
                                                                                               : FailureText(failure);
    }

    // The order of these members matters: cwd is built from work's path, and as members are
    // destroyed in reverse, it goes before the directory it points to.
    test::TempDir work;
    test::ScopedWorkingDirectory cwd{work.Path()};
    CWin32FileSystem fileSystem;
};

// All cases share one fixture and so one directory: what a run writes is still there for the next
// case. That is why the journal is compared by its front and a case that renames something has to
// undo it.
TEST_F(Win32FileSystemTest, FilesHeldByAnotherProcessAndTheSystemsOwnNamesAndTexts)
{
    // The system's text for opening a file that someone else holds, as the helper gives it for
    // this platform.
    const std::string held = test::CHeldFile::Cause();
    const std::string notSaved = "message ! Not everything of this run was saved:\n";
    // The notice names each file by the full path the system gives it.
    const std::string journal = (work.Path() / "processed.txt").make_preferred().string();
    const std::string list = (work.Path() / "actuallist.txt").make_preferred().string();
    // The group's number in eight hexadecimal digits names its files, so 0x2A becomes 0000002A.
    const std::string index = (work.Path() / "data" / "0000002A.idx").make_preferred().string();
    const std::string data = (work.Path() / "data" / "0000002A.dat").make_preferred().string();
    struct Case {
        const char* name;
        const char* heldFile; // held open by another process while the case runs
        // Takes a pointer to a member of the fixture as well as a lambda; both are called with the
        // fixture as their argument.
        std::function<std::string(Win32FileSystemTest&)> observe;
        std::string expected;
    };
    // The two outputs depend on each other: a held journal leaves the list empty, and a held list
    // keeps the journal from being written. The notice therefore names both files, first the one
    // that was held and then the other with its reason. Group files that are held only cause their
    // group to be skipped, and the status stays 0.
    const Case cases[] = {
        {"group files free", nullptr, &Win32FileSystemTest::OpenGroup, "open 1, marked 3"},
        {"group index held elsewhere fails the access test", "data\\0000002A.idx", &Win32FileSystemTest::OpenGroup,
         "open 0, marked 0, " + index + ": " + held},
        {"group data held elsewhere fails the access test", "data\\0000002A.dat", &Win32FileSystemTest::OpenGroup,
         "open 0, marked 0, " + data + ": " + held},
        {"a group held elsewhere is named after the run, which still ends with 0", "data\\0000002A.idx",
         &Win32FileSystemTest::SkippedGroups,
         "Groups skipped, as their files could not be opened:\nalt.test: " + index + ": " + held + " | status 0"},
        {"the catalogue opens while the newsreader holds it", "data\\groups.idx", &Win32FileSystemTest::Discover,
         "alt.test=42 "},
        {"settings free", nullptr, &Win32FileSystemTest::LoadSettings, "data"},
        {"settings held elsewhere leave the default", "Markhaul.ini", &Win32FileSystemTest::LoadSettings, kDefault},
        {"journal held elsewhere", "processed.txt", &Win32FileSystemTest::Harvest,
         notSaved + journal + ": " + held + "\n" + list + ": left empty, as " + journal + " could not be opened"},
        {"list held elsewhere", "actuallist.txt", &Win32FileSystemTest::Harvest,
         notSaved + list + ": " + held + "\n" + journal + ": not written, as " + list + " could not be opened"},
        {"names in other cases, and x.idxx beside x.idx", nullptr,
         [](Win32FileSystemTest& t) {
             // A Windows search for *.idx can also return x.idxx, whose short name has its
             // extension cut to three letters. It must be left out, like c.IDX.bak. The rest come
             // back in their own spelling, ordered without regard to case, so a.iDx stands before
             // B.IDX.
             for (const char* name : {"x.idx", "x.idxx", "B.IDX", "a.iDx", "c.IDX.bak", "0000002a.Idx"})
                 test::WriteBytes(t.work / "names" / name, "");
             return t.List("names");
         },
         "0000002a.Idx a.iDx B.IDX x.idx "},
        {"a name in the ANSI code page", nullptr,
         [](Win32FileSystemTest& t) {
             const std::string accented = "d\xE9j\xE0 vu"; // "d\u00e9j\u00e0 vu" in code page 1252
             // If the rename fails, the error number becomes the observation and appears in the
             // mismatch.
             if (!::MoveFileA("data", accented.c_str()))
                 return "cannot rename: " + std::to_string(::GetLastError());
             // The result is kept until the directory has its old name back, since the run after
             // the loop needs "data" again.
             const std::string found = t.DiscoverIn(accented);
             ::MoveFileA(accented.c_str(), "data");
             return found;
         },
         "alt.test=42 "},
        {"the error text of a missing file", nullptr, &Win32FileSystemTest::OpenMissing,
         UnderWine() ? "File not found." : "The system cannot find the file specified."},
    };
    std::filesystem::create_directory(work / "names");
    for (const Case& c : cases) {
        // Lives for one round of the loop, so the file is released before the next case begins. It
        // stays empty for cases that hold nothing.
        std::optional<test::CHeldFile> holder;
        if (c.heldFile != nullptr)
            holder.emplace(work / c.heldFile);
        EXPECT_EQ(c.observe(*this), c.expected) << c.name;
    }
    // Nothing held any more, the run writes both files after the journal's earlier bytes.
    EXPECT_EQ(Harvest().rfind("clipboard ", 0), 0u);
    // The front of the journal must still match byte for byte, including its NUL, lone CR and
    // Ctrl-Z, after the runs above.
    EXPECT_EQ(test::ReadBytes(work / "processed.txt").substr(0, kEarlierJournal.size()), kEarlierJournal);
}

} // namespace
} // namespace markhaul
