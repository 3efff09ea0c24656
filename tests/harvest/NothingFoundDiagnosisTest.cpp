/*
 * Checks the box shown when a run finds no marked article: which directory was searched, where
 * that setting came from, what path it became on this system and why nothing was found. Each case
 * prepares its own working directory, then the dialog is initialised and its start timer fired as
 * in a real start, and the recorded host calls are compared with the expected text. The cases go
 * from a missing setting over a missing directory and catalogue to data without usable marks.
 */
#include <functional>

#include "harvest/HarvestFixture.h"
#include "support/ScopedEnv.h"

namespace markhaul {
namespace {

namespace fs = std::filesystem;
using test::DataDirBuilder;

// A whole start in a working directory: the settings file as the case leaves it, then the run.
// Every case must end in the one box, with no file written and the clipboard left alone.
// The host paths here come through the Wine drive mapping and the case matching of the POSIX
// file system; on Windows the system is handed the path text as it is.
#ifndef _WIN32
TEST(NothingFoundDiagnosis, SaysWhereItSearchedAndWhyNothingCameOfIt)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& work)> prepare;
        // The marker is replaced in the loop below, since the temporary directory has a new path
        // in each case.
        std::string origin; // after "Data directory: "; <work> is the working directory
        std::string hostPath;
        std::string cause;
    };
    // Data that would give a hit if left whole, so each case using it fails only through what it
    // removes or renames afterwards.
    const auto marked = [] {
        DataDirBuilder data;
        data.AddGroup(1, "alt.test").AddArticle(4711, "Hello\tBob");
        return data;
    };
    const auto settings = [](const fs::path& work, const std::string& bytes) {
        test::WriteBytes(work / "Markhaul.ini", bytes);
    };
    const std::string fromIni = ", from the first line of <work>/Markhaul.ini";
    const Case cases[] = {
        {"no settings file", [](const fs::path&) {},
         "\"d:\\program files\\agent\\data\", the default, as <work>/Markhaul.ini is missing",
         "<work>/wine/dosdevices/d:/program files/agent/data", "The directory does not exist."},
        {"empty settings file", [&](const fs::path& work) { settings(work, ""); },
         "\"d:\\program files\\agent\\data\", the default, as <work>/Markhaul.ini is empty",
         "<work>/wine/dosdevices/d:/program files/agent/data", "The directory does not exist."},
        {"settings file unreadable", [](const fs::path& work) { fs::create_directory(work / "Markhaul.ini"); },
         "\"d:\\program files\\agent\\data\", the default, as <work>/Markhaul.ini cannot be read (Is a directory)",
         "<work>/wine/dosdevices/d:/program files/agent/data", "The directory does not exist."},
        {"typing error",
         [&](const fs::path& work) {
             settings(work, "DATA\\Agnet\r\n");
             // Only the upper directory exists: DATA takes the spelling on disk, data, while the
             // missing Agnet stays as typed.
             fs::create_directory(work / "data");
         },
         "\"DATA\\Agnet\"" + fromIni, "<work>/data/Agnet", "The directory does not exist."},
        {"a file named as the directory",
         [&](const fs::path& work) {
             settings(work, "data\\note.txt");
             fs::create_directory(work / "data");
             test::WriteBytes(work / "data" / "note.txt", "x");
         },
         "\"data\\note.txt\"" + fromIni, "<work>/data/note.txt", "It is a file, not a directory."},
        {"no catalogue",
         [&](const fs::path& work) {
             settings(work, "data\\agent\r\n");
             marked().Write(work / "data" / "agent");
             fs::remove(work / "data" / "agent" / "groups.idx");
             fs::remove(work / "data" / "agent" / "groups.dat");
         },
         "\"data\\agent\"" + fromIni, "<work>/data/agent",
         "It holds no group catalogue: \"groups.idx\" and \"groups.dat\" are missing."},
        {"half a catalogue",
         [&](const fs::path& work) {
             settings(work, "data\\agent\r\n");
             marked().Write(work / "data" / "agent");
             // One missing file of the pair is enough to make the catalogue unusable, and the
             // cause names just that one.
             fs::remove(work / "data" / "agent" / "groups.dat");
         },
         "\"data\\agent\"" + fromIni, "<work>/data/agent", "It holds no group catalogue: \"groups.dat\" is missing."},
        {"the working directory, empty", [&](const fs::path& work) { settings(work, "\r\nnot read\r\n"); },
         "\"\" (the working directory)" + fromIni, "<work>",
         "It holds no group catalogue: \"groups.idx\" and \"groups.dat\" are missing."},
        {"no group index files",
         [&](const fs::path& work) {
             settings(work, "data\r\n");
             marked().Write(work / "data");
             // The catalogue stays, so the search gets past it and fails on the index files.
             fs::remove(work / "data" / "00000001.idx");
             fs::remove(work / "data" / "00000001.dat");
         },
         "\"data\"" + fromIni, "<work>/data", "It holds no group index files (named like 0000002A.idx)."},
        {"index files of unknown groups",
         [&](const fs::path& work) {
             settings(work, "data\r\n");
             marked().Write(work / "data");
             // The catalogue lists group 1 only. The new name reads as group 2, and its upper-case
             // extension still makes it an index file, so it counts as 1.
             fs::rename(work / "data" / "00000001.idx", work / "data" / "00000002.IDX");
         },
         "\"data\"" + fromIni, "<work>/data", "None of its 1 group index file belongs to a group of the catalogue."},
        {"nothing marked",
         [&](const fs::path& work) {
             settings(work, "DATA\r\n"); // found in any case
             // The last argument leaves an article unmarked; both groups open and count as read.
             DataDirBuilder data;
             data.AddGroup(1, "alt.one").AddArticle(1, "a\tb", false);
             data.AddGroup(2, "alt.two").AddArticle(2, "c\td", false);
             data.Write(work / "data");
         },
         "\"DATA\"" + fromIni, "<work>/data", "2 groups were read and none has a marked article."},
        {"every marked article numbered -1",
         [&](const fs::path& work) {
             settings(work, "data\r\n");
             DataDirBuilder data;
             // Both articles are marked, but -1 means no number, so the cause counts 2 marks and
             // no usable article.
             data.AddGroup(1, "alt.one").AddArticle(-1, "a\tb").AddArticle(-1, "c\td");
             data.Write(work / "data");
         },
         "\"data\"" + fromIni, "<work>/data",
         "1 group was read; none of their 2 marked articles has an article number (each reads as -1)."},
    };

    for (const Case& c : cases) {
        test::TempDir work;
        // Declared after work so that it is destroyed before the directory it points at.
        test::ScopedWorkingDirectory here(work.Path());
        // Drive d: is looked up under this prefix. Nothing creates the wine directory, so the
        // default data directory is missing whatever prefix the environment had before.
        test::ScopedEnv prefix("WINEPREFIX", (work / "wine").string());
        c.prepare(work.Path());

        test::RecordingHost host;
        CPosixFileSystem fileSystem;
        CHarvestDlg dlg(host, fileSystem);
        dlg.OnInitDialog();
        dlg.OnTimer(CHarvestDlg::TIMER_START);

        std::string expected = "message ! no marked articles in given directory found\n\nData directory: " + c.origin +
                               "\nOn this system: " + c.hostPath + "\n" + c.cause;
        for (std::size_t at; (at = expected.find("<work>")) != std::string::npos;)
            expected.replace(at, 6, work.Path().string());
        // Guards the index below, which would wrap round on a shorter list.
        ASSERT_GE(host.calls.size(), 2u) << c.name;
        // The box is the last call but one; the end of the dialog follows it.
        EXPECT_EQ(host.calls[host.calls.size() - 2], expected) << c.name;
        EXPECT_EQ(host.calls.back(), "end 1") << c.name;
        // rfind with position 0 matches only at the start, so the result 0 would mean a clipboard
        // call.
        for (const std::string& call : host.calls)
            EXPECT_NE(call.rfind("clipboard", 0), 0u) << c.name;
        EXPECT_FALSE(fs::exists(work / "processed.txt")) << c.name;
        EXPECT_FALSE(fs::exists(work / "actuallist.txt")) << c.name;
    }
}

#endif

} // namespace
} // namespace markhaul
