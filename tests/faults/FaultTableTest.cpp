// Every fault of the settings file and the two report files, through the whole run from the
// window's initialisation to its end, checked for the files left behind, the notice and how
// the run ended. The journal's earlier content must survive every one of them byte for byte.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include "ChildRun.h"
#include "FaultFixture.h"
#include "harvest/CHarvestDlg.h"
#include "platform/posix/CPosixFileSystem.h"
#include "support/FixtureBuilder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace markhaul {
namespace {

namespace fs = std::filesystem;

// The file a row's fault is put on; the other two are laid out without one.
enum class File { Settings, Journal, List };
enum class Fault {
    Missing,
    ReadOnly,
    Unreadable,
    MissingInReadOnlyDirectory,
    Directory,
    Locked,
    DiskFullAtClose,      // less than the output is free: the write at closing fails
    DiskFullWhileWriting, // more than the 64 KiB buffer of output: a write inside the run fails
    ReadError,
};
// Ends and NothingFound both return normally and finish with the host's "end 1"; the two Throws
// endings leave WholeRun by a CFileException, so no exit status comes back.
enum class Ending { Ends, NothingFound, ThrowsDiskFull, ThrowsBeforeTheRun };
// The state of a report file after the run. For the journal, Complete means the earlier content
// followed by the whole new section; Empty means the file exists with no bytes, unlike Absent.
enum class After { Complete, AsBefore, Empty, Partial, Absent, Directory };

// One expected outcome. A row with notice texts also expects exit status 1, one without them 0, as
// long as nothing was thrown.
struct Row {
    File file;
    Fault fault;
    Ending ending;
    After list;
    After journal;
    std::vector<const char*> notice; // what the closing notice must name; empty: no such notice
};

const char* Name(File file)
{
    switch (file) {
    case File::Settings:
        return "Settings";
    case File::Journal:
        return "Journal";
    case File::List:
        return "List";
    }
    return "?";
}

// These texts become part of the test names, where googletest accepts only letters, digits and
// underscores.
const char* Name(Fault fault)
{
    switch (fault) {
    case Fault::Missing:
        return "Missing";
    case Fault::ReadOnly:
        return "ReadOnly";
    case Fault::Unreadable:
        return "Unreadable";
    case Fault::MissingInReadOnlyDirectory:
        return "MissingInReadOnlyDirectory";
    case Fault::Directory:
        return "Directory";
    case Fault::Locked:
        return "LockedByAnotherProcess";
    case Fault::DiskFullAtClose:
        return "DiskFullAtClose";
    case Fault::DiskFullWhileWriting:
        return "DiskFullWhileWriting";
    case Fault::ReadError:
        return "ReadError";
    }
    return "?";
}

// googletest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Row.
void PrintTo(const Row& row, std::ostream* out) { *out << Name(row.file) << " " << Name(row.fault); }

// One row a line, as the table is read.
// clang-format off
const Row kRows[] = {
    {File::Settings, Fault::Missing, Ending::NothingFound, After::AsBefore, After::AsBefore, {}},
    {File::Settings, Fault::ReadOnly, Ending::Ends, After::Complete, After::Complete, {}},
    {File::Settings, Fault::Unreadable, Ending::NothingFound, After::AsBefore, After::AsBefore, {}},
    {File::Settings, Fault::Directory, Ending::NothingFound, After::AsBefore, After::AsBefore, {}},
    {File::Settings, Fault::Locked, Ending::Ends, After::Complete, After::Complete, {}},
    {File::Settings, Fault::ReadError, Ending::ThrowsBeforeTheRun, After::AsBefore, After::AsBefore, {}},

    {File::Journal, Fault::Missing, Ending::Ends, After::Complete, After::Complete, {}},
    {File::Journal, Fault::ReadOnly, Ending::Ends, After::Empty, After::AsBefore,
     {"processed.txt: Permission denied", "actuallist.txt: left empty"}},
    {File::Journal, Fault::MissingInReadOnlyDirectory, Ending::Ends, After::Empty, After::Absent,
     {"processed.txt: Permission denied", "actuallist.txt: left empty"}},
    {File::Journal, Fault::Directory, Ending::Ends, After::Empty, After::Directory,
     {"processed.txt: Is a directory", "actuallist.txt: left empty"}},
    {File::Journal, Fault::Locked, Ending::Ends, After::Empty, After::AsBefore,
     {"processed.txt: locked by another process", "actuallist.txt: left empty"}},
    {File::Journal, Fault::DiskFullAtClose, Ending::ThrowsDiskFull, After::Complete, After::Partial, {}},
    // The journal goes out before the list, which it leaves empty.
    {File::Journal, Fault::DiskFullWhileWriting, Ending::ThrowsDiskFull, After::Empty, After::Partial, {}},

    {File::List, Fault::Missing, Ending::Ends, After::Complete, After::Complete, {}},
    {File::List, Fault::ReadOnly, Ending::Ends, After::AsBefore, After::AsBefore,
     {"actuallist.txt: Permission denied", "processed.txt: not written"}},
    {File::List, Fault::MissingInReadOnlyDirectory, Ending::Ends, After::Absent, After::AsBefore,
     {"actuallist.txt: Permission denied", "processed.txt: not written"}},
    {File::List, Fault::Directory, Ending::Ends, After::Directory, After::AsBefore,
     {"actuallist.txt: Is a directory", "processed.txt: not written"}},
    {File::List, Fault::Locked, Ending::Ends, After::AsBefore, After::AsBefore,
     {"actuallist.txt: locked by another process", "processed.txt: not written"}},
    // The list fails at closing; the journal, written in full before, is still flushed.
    {File::List, Fault::DiskFullAtClose, Ending::ThrowsDiskFull, After::Partial, After::Complete, {}},
    {File::List, Fault::DiskFullWhileWriting, Ending::ThrowsDiskFull, After::Partial, After::Complete, {}},
};
// clang-format on

constexpr std::time_t kStamp = test::kFaultStamp;
using test::EarlierJournal;
using test::kListBefore;

// The larger count is there to push the output past the 64 KiB buffer, so that a write fails
// during the run; with 100 articles the failure waits until closing. Prepare and the reference
// must both use this count, or the contents could not be compared.
int ArticlesFor(Fault fault) { return fault == Fault::DiskFullWhileWriting ? 1200 : 100; }

// The whole run as the window makes it, with the report files in directories of their own;
// the exit status it decides when it returns.
int WholeRun(test::RecordingHost& host)
{
    CPosixFileSystem fileSystem;
    CHarvestDlg dlg(host, fileSystem);
    // A fixed time lets the section written in the child match the reference section byte for
    // byte.
    dlg.SetClock([] { return kStamp; });
    dlg.OnInitDialog();
    // Both paths are relative, so the caller must have made the laid-out directory the working
    // directory: ReferenceFor does it with ScopedWorkingDirectory, RunInChild with chdir.
    dlg.SetOutputPaths("j\\processed.txt", "l\\actuallist.txt");
    // Called directly, as no message loop runs here to deliver the timer.
    dlg.OnTimer(CHarvestDlg::TIMER_START);
    return dlg.ExitStatus(false);
}

// The settings file holds the full path of the data directory. The journal and the list get a
// directory each, so that one can be made read-only or covered by a tmpfs without touching the
// other.
void Lay(const fs::path& work, int articles)
{
    test::WriteFaultDataDir(work / "data", articles);
    test::WriteBytes(work / "Markhaul.ini", (work / "data").string() + "\r\n");
    fs::create_directory(work / "j");
    fs::create_directory(work / "l");
}

// The list and the journal section of a run that meets no fault.
struct Reference {
    std::string list;
    std::string section;
};

// Makes the faultless run once for each article count and keeps the result. The returned reference
// stays valid when later counts are added, since a std::map does not move its elements.
const Reference& ReferenceFor(int articles)
{
    static std::map<int, Reference> references;
    if (auto known = references.find(articles); known != references.end())
        return known->second;
    test::TempDir work;
    Lay(work.Path(), articles);
    {
        // The inner scope restores the working directory before the temporary directory is
        // destroyed.
        test::ScopedWorkingDirectory cwd(work.Path());
        test::RecordingHost host;
        WholeRun(host);
    }
    Reference reference{test::ReadBytes(work / "l" / "actuallist.txt"), test::ReadBytes(work / "j" / "processed.txt")};
    return references.emplace(articles, std::move(reference)).first->second;
}

// A 64 KiB tmpfs over a directory, filled up after the files that belong in it were written.
class SmallTmpfs {
public:
    explicit SmallTmpfs(fs::path directory) : m_dir(std::move(directory)) {}
    ~SmallTmpfs()
    {
        // MNT_DETACH takes the mount out of the tree at once, even if something still has a file
        // open on it.
        if (m_mounted)
            ::umount2(m_dir.c_str(), MNT_DETACH);
    }
    // Not copyable, as each copy would unmount the same directory again.
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    // Empty when mounted; otherwise why not.
    std::string Mount()
    {
        if (::geteuid() != 0)
            return "mounting a 64 KiB tmpfs needs root";
        // The mount hides whatever the directory already held, so the report files have to be
        // written after it. Mode 0777 lets the unprivileged child create files there.
        if (::mount("tmpfs", m_dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0)
            return std::string("cannot mount a 64 KiB tmpfs: ") + std::strerror(errno);
        m_mounted = true;
        return {};
    }

    // Takes every free page; a file's last page keeps its unused tail.
    void Fill() const
    {
        const int fd = ::open((m_dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        // Saved before the close, which may overwrite errno. Any cause other than a full disk
        // means the fault is not in place.
        const int cause = errno;
        ::close(fd);
        ASSERT_EQ(cause, ENOSPC);
    }

private:
    fs::path m_dir;
    bool m_mounted = false;
};

std::string Describe(After after)
{
    switch (after) {
    case After::Complete:
        return "complete";
    case After::AsBefore:
        return "as before";
    case After::Empty:
        return "empty";
    case After::Partial:
        return "partial";
    case After::Absent:
        return "absent";
    case After::Directory:
        return "a directory";
    }
    return "?";
}

// The parent process prepares the files and holds any lock while the child makes the run;
// afterwards the parent compares what is left on disk with the reference.
class FaultTableTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        // The child inherits the time zone through the fork, so local times in its report agree
        // with the reference on any machine.
        test::UseUtcAsLocalTime();
        // The default data directory must name nothing on this machine.
        test::SetEnvironment("WINEPREFIX", (work / "no-wine").string());
        fs::permissions(work.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    }

    // Lays out the run's directory with the row's fault in place; returns a reason to skip.
    std::string Prepare(const Row& row)
    {
        Lay(work.Path(), ArticlesFor(row.fault));
        const fs::path settings = work / "Markhaul.ini";
        const fs::path faulty = row.file == File::Settings ? settings : row.file == File::Journal ? journal : list;
        const bool diskFull = row.fault == Fault::DiskFullAtClose || row.fault == Fault::DiskFullWhileWriting;
        if (diskFull) {
            // Only the faulty file's directory gets the small disk, so the other report file still
            // has room.
            tmpfs.emplace(faulty.parent_path());
            if (std::string why = tmpfs->Mount(); !why.empty())
                return why;
        }

        // Without a value no journal is laid out. ExpectJournal later uses this both as the
        // content that must survive and, for AsBefore, as the expected state.
        journalBefore =
            row.file == File::Journal && (row.fault == Fault::Missing || row.fault == Fault::MissingInReadOnlyDirectory)
                ? std::nullopt
                : std::optional<std::string>(EarlierJournal());
        if (journalBefore)
            test::WriteBytes(journal, *journalBefore);
        const bool listMissing =
            row.file == File::List && (row.fault == Fault::Missing || row.fault == Fault::MissingInReadOnlyDirectory);
        if (!listMissing)
            test::WriteBytes(list, kListBefore);

        // Faults that replace or remove the file come first; those that need it in its final
        // place, such as permissions, a full disk and a lock, follow below.
        switch (row.fault) {
        case Fault::Missing:
        case Fault::MissingInReadOnlyDirectory:
            // Matters for the settings file, which Lay has written; a report file with this fault
            // was never laid out, and removing nothing is no error.
            fs::remove(faulty);
            break;
        case Fault::Directory:
            fs::remove(faulty);
            fs::create_directory(faulty);
            break;
        case Fault::ReadError:
            // Reading this fails with EIO: nothing is mapped at address 0.
            fs::remove(faulty);
            // "self" is resolved by whichever process opens the link, so the child reads its own
            // memory file.
            fs::create_symlink("/proc/self/mem", faulty);
            break;
        default:
            break;
        }
        test::GiveToUnprivileged(work.Path());
        // Under root the child is by now the owner, and no longer root, so these bits really bind
        // it.
        if (row.fault == Fault::ReadOnly)
            fs::permissions(faulty, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (row.fault == Fault::Unreadable)
            fs::permissions(faulty, fs::perms::none);
        // Without write permission on the directory no new file can be created in it, and here the
        // file is missing.
        if (row.fault == Fault::MissingInReadOnlyDirectory)
            fs::permissions(faulty.parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                                      fs::perms::group_read | fs::perms::group_exec |
                                                      fs::perms::others_read | fs::perms::others_exec);
        // Filled only after both report files are written, or laying them out would already fail.
        if (diskFull)
            tmpfs->Fill();
        // A flock belongs to the open file description, so the child, opening the file anew,
        // conflicts with this one although it inherited the descriptor. LOCK_NB makes a lock that
        // cannot be taken fail the test instead of blocking it.
        if (row.fault == Fault::Locked) {
            lockFd = ::open(faulty.c_str(), O_RDWR | O_CLOEXEC);
            EXPECT_GE(lockFd, 0);
            EXPECT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
        }
        return {};
    }

    void TearDown() override
    {
        // Covers the paths that leave the test before it closes the descriptor itself, such as a
        // skip.
        if (lockFd >= 0)
            ::close(lockFd);
    }

    // A missing file and a directory both give no value, which keeps them apart from an empty
    // file, whose content is "".
    std::optional<std::string> Content(const fs::path& file) const
    {
        if (!fs::is_regular_file(file))
            return std::nullopt;
        return test::ReadBytes(file);
    }

    void ExpectList(After after, const Reference& reference) const
    {
        SCOPED_TRACE("actuallist.txt should be " + Describe(after));
        const std::optional<std::string> now = Content(list);
        switch (after) {
        case After::Complete:
            EXPECT_EQ(now, reference.list);
            break;
        case After::AsBefore:
            EXPECT_EQ(now, kListBefore);
            break;
        case After::Empty:
            EXPECT_EQ(now, "");
            break;
        case After::Absent:
            EXPECT_FALSE(fs::exists(list));
            break;
        case After::Directory:
            EXPECT_TRUE(fs::is_directory(list));
            break;
        case After::Partial:
            // What was written stays: a beginning of the list, never the whole of it.
            ASSERT_TRUE(now.has_value());
            // An empty file passes too, as a beginning of length 0.
            EXPECT_LT(now->size(), reference.list.size());
            EXPECT_EQ(*now, reference.list.substr(0, now->size()));
            break;
        }
    }

    void ExpectJournal(After after, const Reference& reference) const
    {
        SCOPED_TRACE("processed.txt should be " + Describe(after));
        const std::optional<std::string> now = Content(journal);
        const std::string earlier = journalBefore.value_or("");
        if (now) {
            // Besides checking that nothing was cut off, this keeps the substr for Partial within
            // range; a shorter journal leaves the function here.
            ASSERT_GE(now->size(), earlier.size());
            EXPECT_TRUE(now->compare(0, earlier.size(), earlier) == 0) << "the earlier content changed";
        }
        switch (after) {
        case After::Complete:
            // Where no journal was laid out, earlier is empty and the section alone is expected.
            EXPECT_EQ(now, earlier + reference.section);
            break;
        case After::AsBefore:
            // Compares two optionals, so a journal that was absent before must still be absent.
            EXPECT_EQ(now, journalBefore);
            break;
        case After::Empty:
            EXPECT_EQ(now, "");
            break;
        case After::Absent:
            EXPECT_FALSE(fs::exists(journal));
            break;
        case After::Directory:
            EXPECT_TRUE(fs::is_directory(journal));
            break;
        case After::Partial: {
            ASSERT_TRUE(now.has_value());
            // The earlier journal fills its page, so on the full disk possibly nothing was added;
            // an empty addition counts as partial.
            const std::string added = now->substr(earlier.size());
            EXPECT_LT(added.size(), reference.section.size());
            EXPECT_EQ(added, reference.section.substr(0, added.size()));
            break;
        }
        }
    }

    // Declared first because journal and list are built from it; it is also destroyed last, after
    // tmpfs has been unmounted.
    test::TempDir work;
    fs::path journal = work / "j" / "processed.txt";
    fs::path list = work / "l" / "actuallist.txt";
    std::optional<std::string> journalBefore;
    std::optional<SmallTmpfs> tmpfs;
    int lockFd = -1;
};

TEST_P(FaultTableTest, OutcomeOfTheWholeRun)
{
    const Row& row = GetParam();
    // Made before the fault is in place and in a directory of its own, so the fault cannot affect
    // it.
    const Reference& reference = ReferenceFor(ArticlesFor(row.fault));
    if (std::string why = Prepare(row); !why.empty())
        GTEST_SKIP() << why;

    const test::ChildOutcome outcome = test::RunInChild(work.Path(), WholeRun);
    if (!outcome.skipReason.empty())
        GTEST_SKIP() << outcome.skipReason;
    // The lock has to last until the child is done. Resetting to -1 keeps TearDown from closing
    // the number again, when it might already stand for another file.
    if (lockFd >= 0) {
        ::close(lockFd);
        lockFd = -1;
    }

    const std::vector<std::string>& calls = outcome.calls;
    // Searching backwards from position 0 can match only at the start, so "end " finds "end 1" but
    // not a message containing the word.
    auto called = [&](const std::string& prefix) {
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    switch (row.ending) {
    case Ending::Ends:
        EXPECT_EQ(outcome.thrown, "");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "end 1");
        EXPECT_TRUE(called("clipboard ")) << "the clipboard gets the list whatever the files do";
        break;
    case Ending::NothingFound:
        EXPECT_EQ(outcome.thrown, "");
        // The box is expected as the last call but one, directly before "end 1"; the size check
        // guards that index.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2].rfind(std::string("message ! ") + CHarvestDlg::kNothingFound + "\n", 0), 0u);
        // Only settings rows end here: the box says the default took over.
        EXPECT_NE(calls[calls.size() - 2].find(", the default, as "), std::string::npos) << calls[calls.size() - 2];
        EXPECT_EQ(calls.back(), "end 1");
        break;
    case Ending::ThrowsDiskFull:
        EXPECT_EQ(outcome.thrown, "CFileException diskFull");
        EXPECT_FALSE(called("end ")) << "the failure leaves the run";
        EXPECT_FALSE(called("clipboard "));
        break;
    case Ending::ThrowsBeforeTheRun:
        EXPECT_EQ(outcome.thrown, "CFileException generic");
        // The exact list shows that setting the timer was all that reached the host: no message,
        // no clipboard, no end.
        EXPECT_EQ(calls, std::vector<std::string>{"timer 2124 100"});
        break;
    }

    // The settings rows that find nothing still expect 0, since only an unwritten report file
    // raises the status.
    if (outcome.thrown.empty()) {
        // A report file that could not be written is a failure the status tells.
        EXPECT_EQ(outcome.exitStatus, row.notice.empty() ? 0 : 1);
    }
    if (row.notice.empty()) {
        EXPECT_FALSE(called("message ! Not everything")) << "a notice where every file was written";
    } else {
        ASSERT_GE(calls.size(), 2u);
        const std::string& notice = calls[calls.size() - 2];
        EXPECT_EQ(notice.rfind("message ! Not everything of this run was saved:\n", 0), 0u) << notice;
        // Each text must occur: a read-only journal has to be named with its cause, and the list
        // as left empty.
        for (const char* part : row.notice)
            EXPECT_NE(notice.find(part), std::string::npos) << "the notice misses \"" << part << "\":\n" << notice;
    }

    // Checked after every kind of ending, as a run that threw must also leave the files in the
    // state its row gives.
    ExpectList(row.list, reference);
    ExpectJournal(row.journal, reference);
}

INSTANTIATE_TEST_SUITE_P(ReportAndSettingsFiles, FaultTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // Gives names such as Journal_LockedByAnotherProcess. googletest
                             // requires them to be unique, so a pair of file and fault may stand
                             // in the table only once.
                             return std::string(Name(info.param.file)) + "_" + Name(info.param.fault);
                         });

} // namespace
} // namespace markhaul
