/*
 * Checks text files through the whole path from open flags to the bytes on disk. Most tests write
 * or read with CStdioFile and use the test helpers to prepare or inspect the file independently of
 * it. Written text may wait in a buffer until Close, so the contents are compared after closing,
 * except where the buffering itself is tested. One file object can be opened again once it has
 * been closed.
 */
#include <gtest/gtest.h>

#include "platform/CFileException.h"
#include "platform/CStdioFile.h"
#include "platform/FailureText.h"
#include "platform/SystemError.h"
#include "support/CHeldFile.h"
#include "support/CMemoryFileSystem.h"
#include "support/PlatformFileSystem.h"
#include "support/TempDir.h"

namespace markhaul {
namespace {

// Both sets create a missing file; only modeNoTruncate in the second keeps the contents of one
// that exists.
constexpr unsigned kRewrite = CStdioFile::modeCreate | CStdioFile::modeReadWrite | CStdioFile::typeText;
constexpr unsigned kAppend =
    CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeReadWrite | CStdioFile::typeText;

class StdioFileTest : public ::testing::Test {
protected:
    std::string PathOf(const char* name) const { return (dir / name).string(); }
    test::TempDir dir;
    test::PlatformFileSystem fileSystem;
};

TEST_F(StdioFileTest, WritesEveryLfAsCrLfAndNothingElseChanges)
{
    CStdioFile file(fileSystem);
    ASSERT_TRUE(file.Open(PathOf("out.txt"), kRewrite));
    // Only the LF is looked at, so a CR LF in the input comes out as CR CR LF, and the lone CR and
    // the Ctrl-Z pass unchanged.
    file.WriteString("a\nb\r\nc\r\x1A\0");             // the literal stops at the NUL
    file.WriteString(std::string(100000, 'x') + "\n"); // past the buffer size
    file.Close();
    EXPECT_EQ(test::ReadBytes(dir / "out.txt"), "a\r\nb\r\r\nc\r\x1A" + std::string(100000, 'x') + "\r\n");
}

// In memory, so that what reached the file can be looked at while it is open (Windows' share
// modes keep others out of an open file).
TEST(StdioFileAsIsTest, TextAlreadyInFormGoesOutAsItIsWhenWriteStringsWouldOrAtOnce)
{
    test::CMemoryFileSystem memory;
    CStdioFile file(memory);
    ASSERT_TRUE(file.Open("out.txt", kRewrite));
    // Fetches the content anew at each call, so the checks see the file as it is at that moment.
    const auto written = [&memory] { return *memory.Content("out.txt"); };
    file.WriteUntranslatedBuffered("a\nb\r\n");
    EXPECT_EQ(written(), "") << "a short piece waits in the buffer";
    const std::string large(100000, 'x');
    // Too large to wait in the buffer, so it forces out the five bytes before it and follows them,
    // which keeps the order of the calls.
    file.WriteUntranslatedBuffered(large);
    EXPECT_EQ(written(), "a\nb\r\n" + large) << "the buffer first, then the piece";
    file.WriteUntranslatedBuffered("c\n");
    EXPECT_EQ(written(), "a\nb\r\n" + large);
    file.WriteUntranslatedNow("d");
    EXPECT_EQ(written(), "a\nb\r\n" + large + "c\nd") << "the buffer first, then the piece at once";
    // Translation still applies to WriteString after the untranslated calls: e and LF become e,
    // CR, LF, while the earlier bare LFs stay bare.
    file.WriteString("e\n");
    file.Close();
    EXPECT_EQ(written(), "a\nb\r\n" + large + "c\nde\r\n");
}

TEST_F(StdioFileTest, RewriteEmptiesAndAppendKeeps)
{
    test::WriteBytes(dir / "f.txt", "old");
    CStdioFile file(fileSystem);
    ASSERT_TRUE(file.Open(PathOf("f.txt"), kAppend));
    // Puts the position behind the three old bytes, so that the new text follows them instead of
    // overwriting them.
    file.SeekToEnd();
    file.WriteString("+new");
    file.Close();
    EXPECT_EQ(test::ReadBytes(dir / "f.txt"), "old+new");

    ASSERT_TRUE(file.Open(PathOf("f.txt"), kRewrite));
    file.Close();
    EXPECT_EQ(test::ReadBytes(dir / "f.txt"), "");
}

TEST_F(StdioFileTest, OpeningWithoutCreateNeedsAnExistingFile)
{
    CStdioFile file(fileSystem);
    CFileException failure;
    // Without modeCreate a missing file is a failure, and the attempt must not leave an empty file
    // behind.
    EXPECT_FALSE(file.Open(PathOf("none.txt"), CStdioFile::modeReadWrite | CStdioFile::typeText, &failure));
    EXPECT_EQ(failure.GetCause(), CFileException::fileNotFound);
    EXPECT_EQ(FailureText(failure), SystemErrorText(failure.GetOsError()));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.txt"));
}

TEST_F(StdioFileTest, ALockedFileIsNeitherOpenedNorEmptied)
{
    test::WriteBytes(dir / "held.txt", "content");
    test::CHeldFile held(dir / "held.txt");
    // The rewriting flags matter most here: had the file been emptied before the lock was noticed,
    // the content check after the loop would fail.
    for (unsigned flags : {kRewrite, kAppend, unsigned{CStdioFile::modeReadWrite}}) {
        CStdioFile file(fileSystem);
        CFileException failure;
        EXPECT_FALSE(file.Open(PathOf("held.txt"), flags, &failure));
        EXPECT_EQ(FailureText(failure), test::CHeldFile::Cause());
    }
    EXPECT_EQ(test::ReadBytes(dir / "held.txt"), "content");
}

TEST_F(StdioFileTest, ADirectoryInPlaceOfTheFileFailsToOpen)
{
    std::filesystem::create_directory(dir / "d.txt");
    for (unsigned flags : {kRewrite, kAppend, unsigned{CStdioFile::modeRead}}) {
        CStdioFile file(fileSystem);
        EXPECT_FALSE(file.Open(PathOf("d.txt"), flags));
    }
}

// The reader takes 64 KiB at a time: a CR LF, a Ctrl-Z or a line may straddle two reads. One
// file object reads every case in turn, as a reopened file must not see the last one's bytes.
TEST_F(StdioFileTest, ReadsLinesAcrossItsBufferAndAfterReopening)
{
    // One byte short of 64 KiB (65,536). With CR LF behind it, the CR is the last byte of the
    // first read and the LF the first of the second. With one more a, the Ctrl-Z opens the second
    // read; it ends the text, so the c behind it is not returned. A CR that no LF follows stays
    // part of its line, even at the end of the file.
    const std::string full(65535, 'a');
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {full + "\r\nb", {full, "b"}},
        {full + "a\x1A" + "c\n", {full + "a"}},
        {std::string(70000, 'x') + "\n\r", {std::string(70000, 'x'), "\r"}},
        {"short\r\n", {"short"}},
        {"", {}},
        {full + "\r", {full + "\r"}},
    };
    CStdioFile file(fileSystem);
    for (const auto& [bytes, expected] : cases) {
        test::WriteBytes(dir / "in.txt", bytes);
        ASSERT_TRUE(file.Open(PathOf("in.txt"), CStdioFile::modeRead | CStdioFile::typeText));
        std::vector<std::string> lines;
        // ReadString returns false only when nothing is left, so a last line without a line end is
        // still collected and an empty file gives no lines.
        for (std::string line; file.ReadString(line);)
            lines.push_back(line);
        file.Close(); // Windows lets no one rewrite a file that is open
        EXPECT_EQ(lines, expected) << "file of " << bytes.size() << " bytes, ending "
                                   << bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 4));
    }
}

TEST_F(StdioFileTest, AWriteThatCannotLandIsADiskFullError)
{
    // On Linux this device accepts an open but refuses writes as if the disk were full. Where it
    // does not exist the test is skipped.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this machine";
    CStdioFile file(fileSystem);
    ASSERT_TRUE(file.Open("/dev/full", CStdioFile::modeReadWrite | CStdioFile::typeText));
    // Two characters fit in the buffer, so the failure does not show here but in Close, which
    // writes them out.
    file.WriteString("x\n");
    try {
        file.Close();
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.GetCause(), CFileException::diskFull);
        EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace markhaul
