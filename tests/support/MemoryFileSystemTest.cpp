// The in-memory file system stands in for the disk in the fuzz targets; a run over it must
// see and write what a run over the same files on disk does.
#include <gtest/gtest.h>

#include "harvest/CHarvestDlg.h"
#include "support/CMemoryFileSystem.h"
#include "support/FixtureBuilder.h"
#include "support/PlatformFileSystem.h"
#include "support/RecordingHost.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace markhaul::test {
namespace {

namespace fs = std::filesystem;

struct Written {
    std::vector<std::string> calls;
    std::string list;
    std::string journal;
};

Written RunOver(IFileSystem& fileSystem, const std::function<std::string(const char*)>& read)
{
    RecordingHost host;
    CHarvestDlg dlg(host, fileSystem);
    dlg.SetClock([] { return std::time_t{983819049}; });
    dlg.OnInitDialog();
    dlg.OnTimer(CHarvestDlg::TIMER_START);
    return {host.calls, read("actuallist.txt"), read("processed.txt")};
}

TEST(MemoryFileSystem, AWholeRunSeesAndWritesWhatTheDiskRunDoes)
{
    UseUtcAsLocalTime();
    TempDir work;
    WriteSampleDataDir(work / "Data");
    // Spelled otherwise than on disk, and with backslashes.
    const std::string dataText = (work / "DATA").string() + "\\";
    WriteBytes(work / "Markhaul.ini", dataText + "\r\nignored\r\n");
    WriteBytes(work / "processed.txt", "earlier\r\nno line end");

    CMemoryFileSystem memory;
    memory.SetWorkingDirectory(work.Path().string());
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work.Path()))
        if (entry.is_regular_file())
            memory.WriteFile(entry.path().string(), ReadBytes(entry.path()));
    const Written inMemory = RunOver(memory, [&](const char* name) { return *memory.Content(name); });

    ScopedWorkingDirectory cwd(work.Path());
    PlatformFileSystem platform;
    const Written onDisk = RunOver(platform, [&](const char* name) { return ReadBytes(work / name); });

    EXPECT_EQ(inMemory.calls, onDisk.calls);
    EXPECT_EQ(inMemory.list, onDisk.list);
    EXPECT_EQ(inMemory.journal, onDisk.journal);
    EXPECT_NE(onDisk.list, "");
    EXPECT_EQ(onDisk.journal.rfind("earlier\r\nno line end\r\n\r\n***", 0), 0u);
}

TEST(MemoryFileSystem, ListsBySuffixInTheDisksOrder)
{
    TempDir dir;
    CMemoryFileSystem memory;
    for (const char* name : {"b.idx", "A.IDX", "_x.idx", "a1.idx", "0.idx", "notes.txt", "idx", ".Idx"}) {
        WriteBytes(dir / name, "");
        memory.WriteFile((dir / name).string(), "");
    }
    PlatformFileSystem platform;
    const std::string text = dir.Path().string() + "\\";
    EXPECT_EQ(memory.ListBySuffix(text, ".IDX"), platform.ListBySuffix(text, ".IDX"));
    EXPECT_EQ(memory.ListBySuffix(text, ".idx").size(), 6u);
    EXPECT_TRUE(memory.ListBySuffix(text + "missing", ".IDX").empty());
}

// A fuzz target clears the files for every input and writes the next ones into the storage of
// the old: nothing of the old files or handles may show through.
TEST(MemoryFileSystem, AfterClearOnlyTheNewFilesAreThere)
{
    CMemoryFileSystem memory;
    memory.WriteFile("/d/old.idx", std::string(1000, 'o'));
    memory.WriteFile("/d/B.idx", "long old content");
    const Expected<IFileSystem::Handle> stale = memory.OpenBinary("/d/old.idx", 0);
    ASSERT_TRUE(stale);

    memory.Clear();
    memory.WriteFile("/d/a.IDX", "new");
    memory.WriteFile("/d/b.idx", "b");

    EXPECT_FALSE(memory.Exists("/d/old.idx"));
    EXPECT_EQ(*memory.Content("/D/A.idx"), "new");
    EXPECT_EQ(*memory.Content("/d/B.IDX"), "b");
    EXPECT_EQ(memory.ListBySuffix("/d", ".idx"), (std::vector<std::string>{"a.IDX", "b.idx"}));
    EXPECT_FALSE(memory.GetLength(stale.value())) << "a handle from before Clear still works";

    // Closing one of two open files leaves the other readable.
    const IFileSystem::Handle first = memory.OpenBinary("/d/a.idx", 0).value();
    const IFileSystem::Handle second = memory.OpenBinary("/d/b.idx", 0).value();
    EXPECT_TRUE(memory.Close(first));
    EXPECT_FALSE(memory.Close(first)) << "closed twice";
    const Expected<std::uint64_t> length = memory.GetLength(second);
    ASSERT_TRUE(length);
    EXPECT_EQ(length.value(), 1u);
}

} // namespace
} // namespace markhaul::test
