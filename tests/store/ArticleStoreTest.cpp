/*
 * Checks how CArticleStore opens a group's pair of .idx and .dat files, lists its marked articles
 * and reads an article's number and summary fields. GroupBuilder lays out the bytes of a group,
 * Open() writes them to a temporary directory and opens them, and the tests then ask the store.
 * The order of calls is directory, group, article, field, and a new OpenGroup() drops what the
 * previous one left. Damaged lengths and short files mostly give empty results, while a negative
 * file position gives a CFileException.
 */
#include <gtest/gtest.h>

#include "platform/CFileException.h"
#include "store/CArticleStore.h"
#include "support/CFaultyFileSystem.h"
#include "support/FixtureBuilder.h"
#include "support/PlatformFileSystem.h"
#include "support/TempDir.h"

namespace markhaul {
namespace {

using test::ByteWriter;
using test::GroupBuilder;
using test::TempDir;
using namespace std::string_literals;

class ArticleStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store.SetDirectory(dir.Path().string()); }

    // Writes the group before opening it, under the same id, so several calls in one test replace
    // the files of group 42 and open them afresh. An exception from OpenGroup() passes through to
    // the test, which the tests of negative positions rely on.
    bool Open(const GroupBuilder& group, std::uint32_t id = 42)
    {
        group.Write(dir.Path(), id);
        return store.OpenGroup(id);
    }

    std::vector<std::uint16_t> Marked()
    {
        // The list starts with a stray 999, so a store that added to the list instead of replacing
        // it would show: with nothing marked, the count would be 0 but the size 1.
        std::vector<std::uint16_t> marked{999};
        const int count = store.GetMarkedArticles(marked);
        EXPECT_EQ(static_cast<std::size_t>(count), marked.size());
        return marked;
    }

    // A closed store answers with neutral values rather than failing: no marks, article number -1
    // and empty fields. The number tells it apart from an open store with a zero record selected,
    // which gives 0.
    void ExpectClosed()
    {
        EXPECT_FALSE(store.IsOpen());
        EXPECT_TRUE(Marked().empty());
        EXPECT_EQ(store.GetArticleNumber(), -1);
        EXPECT_EQ(store.GetFirstField(), "");
        EXPECT_EQ(store.GetSecondField(), "");
    }

    TempDir dir;
    // Must stand before the store, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    test::PlatformFileSystem fileSystem;
    CArticleStore store{fileSystem};
};

TEST(ArticleStoreNames, StemIsEightUpperCaseHexDigits)
{
    EXPECT_EQ(CArticleStore::FileStem(42), "0000002A");
    EXPECT_EQ(CArticleStore::FileStem(0xFFFFFF), "00FFFFFF");
}

TEST_F(ArticleStoreTest, TheRoadOfOneMarkedArticle)
{
    GroupBuilder group;
    // These five unmarked articles take indexes 0 to 4, so the marked one gets index 5. That tells
    // its index apart from both its number, 4711, and its place in the marked list, 0.
    for (int i = 0; i < 5; ++i)
        group.AddArticle(100 + i, "other\tx", false);
    group.AddArticle(4711, "Hello\tBob");
    ASSERT_TRUE(Open(group));
    EXPECT_TRUE(std::filesystem::exists(dir / "0000002A.idx"));

    EXPECT_EQ(Marked(), std::vector<std::uint16_t>{5});
    store.SelectArticle(5);
    EXPECT_EQ(store.GetArticleNumber(), 4711);
    EXPECT_EQ(store.GetFirstField(), "Hello");
    EXPECT_EQ(store.GetSecondField(), "Bob");
    EXPECT_EQ(store.GetFirstField(), "Hello"); // fields can be asked for again
}

TEST_F(ArticleStoreTest, EmptyDirectoryMeansTheWorkingDirectory)
{
    GroupBuilder group;
    group.AddArticle(1, "a\tb");
    group.Write(dir.Path(), 42);
    // As a local, this is destroyed before the fixture's directory, so the two changes are undone
    // in the right order.
    test::ScopedWorkingDirectory cwd(dir.Path());
    store.SetDirectory("");
    EXPECT_EQ(store.GetDirectory(), "");
    EXPECT_TRUE(store.OpenGroup(42));
}

TEST_F(ArticleStoreTest, FileNamesMatchWithoutRegardToCase)
{
    GroupBuilder group;
    group.AddArticle(1, "a\tb");
    group.Write(dir.Path(), 42, "0000002a", ".IDX", ".Dat");
    ASSERT_TRUE(store.OpenGroup(42));
    EXPECT_EQ(Marked().size(), 1u);
}

TEST_F(ArticleStoreTest, AGroupWithAMissingFileStaysClosed)
{
    GroupBuilder group;
    group.AddArticle(1, "a\tb");
    for (const char* missing : {"0000002A.dat", "0000002A.idx"}) {
        // Written anew in each pass, which brings back the file removed in the pass before, so
        // that just one of the pair is missing at a time.
        group.Write(dir.Path(), 42);
        std::filesystem::remove(dir / missing);
        EXPECT_FALSE(store.OpenGroup(42)) << missing;
        ExpectClosed();
        // An ASSERT, because the next line reads error(), which has a meaning only when the
        // outcome holds a failure.
        ASSERT_FALSE(store.GetOpenOutcome()) << missing;
        EXPECT_TRUE(store.GetOpenOutcome().error().IsMissing()) << missing;
    }
    // So is a group in a data directory that is gone.
    store.SetDirectory((dir / "gone").string());
    EXPECT_FALSE(store.OpenGroup(42));
    ASSERT_FALSE(store.GetOpenOutcome());
    EXPECT_TRUE(store.GetOpenOutcome().error().IsMissing());
}

TEST_F(ArticleStoreTest, OpeningAnotherGroupClosesThePreviousOneFirst)
{
    GroupBuilder group;
    group.AddArticle(7, "a\tb");
    ASSERT_TRUE(Open(group));
    // With an article selected, its number would be 7. The -1 that ExpectClosed() wants therefore
    // shows that the failed open also dropped the selection.
    store.SelectArticle(0);
    EXPECT_FALSE(store.OpenGroup(43)); // no files
    ExpectClosed();
}

// Something is there but does not open: unlike a missing file, the store keeps which and why.
TEST_F(ArticleStoreTest, ADirectoryInPlaceOfAFileFailsTheAccessTest)
{
    GroupBuilder group;
    group.AddArticle(1, "a\tb");
    for (const char* name : {"0000002A.dat", "0000002A.idx"}) {
        group.Write(dir.Path(), 42);
        std::filesystem::remove(dir / name);
        // The name exists, so the failure must not count as missing, and it must carry the error
        // code of the system.
        std::filesystem::create_directory(dir / name);
        EXPECT_FALSE(store.OpenGroup(42)) << name;
        ExpectClosed();
        ASSERT_FALSE(store.GetOpenOutcome()) << name;
        const CArticleStore::OpenFailure& failure = store.GetOpenOutcome().error();
        EXPECT_FALSE(failure.IsMissing()) << name;
        EXPECT_NE(failure.failure.osError, 0) << name;
        // Compares which file system entry the paths lead to, not their spelling, so the
        // separators and letter case the store uses don't matter.
        EXPECT_TRUE(std::filesystem::equivalent(failure.file, dir / name)) << failure.file;
        // The empty directory has to go before the next Write() can put a file of that name there.
        // After the last pass this also clears the way for the open that succeeds.
        std::filesystem::remove(dir / name);
    }
    // An open that succeeds forgets the last failure.
    group.Write(dir.Path(), 42);
    EXPECT_TRUE(store.OpenGroup(42));
    EXPECT_TRUE(store.GetOpenOutcome());
}

// Whichever file of the pair fails the access test, and however, the group stays closed with
// that file and cause kept, and every file the test opened is closed again.
TEST_F(ArticleStoreTest, TheAccessTestLeavesNoFileOpen)
{
    using Faulty = test::CFaultyFileSystem;
    GroupBuilder group;
    group.AddArticle(1, "a\tb");
    group.Write(dir.Path(), 42);
    struct Case {
        const char* file; // the one that does not open; nullptr: both do
        Faulty::Error error;
    };
    const Case cases[] = {
        {nullptr, Faulty::Error::AccessDenied},
        {"0000002A.dat", Faulty::Error::AccessDenied},
        {"0000002A.dat", Faulty::Error::SharingViolation},
        {"0000002A.idx", Faulty::Error::AccessDenied},
        {"0000002A.idx", Faulty::Error::SharingViolation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "none");
        // A new one for each case, so that its call counts start from zero. It is declared before
        // the store that uses it and so outlives it.
        Faulty faulty(fileSystem);
        if (c.file != nullptr)
            faulty.FailEveryCall(Faulty::Operation::OpenBinary, c.error, c.file);
        CArticleStore guarded(faulty);
        guarded.SetDirectory(dir.Path().string());
        EXPECT_EQ(guarded.OpenGroup(42), c.file == nullptr);
        if (c.file != nullptr) {
            ASSERT_FALSE(guarded.GetOpenOutcome());
            const CArticleStore::OpenFailure& failure = guarded.GetOpenOutcome().error();
            EXPECT_EQ(failure.failure.cause, Faulty::FailureOf(c.error).cause);
            EXPECT_TRUE(std::filesystem::equivalent(failure.file, dir / c.file)) << failure.file;
        }
        // In the case without a failure the group is still open here, and its two files must be
        // closed before the calls are counted.
        guarded.CloseGroup();
        // Calls that failed gave no open file, so they are taken off. What is left must equal the
        // number of closes: a surplus of opens is a leaked file, a surplus of closes a file closed
        // twice.
        const int opened = faulty.Calls(Faulty::Operation::OpenBinary) - faulty.Failures();
        // A group that opens needs both files, hence at least 2. For the failing cases the bound
        // of 0 asks for nothing, since the number depends on which file is tried first; there the
        // next check does the work.
        EXPECT_GE(opened, c.file == nullptr ? 2 : 0);
        EXPECT_EQ(faulty.Calls(Faulty::Operation::Close), opened);
    }
}

TEST_F(ArticleStoreTest, MarkedBitmapCases)
{
    // A trailer body holds 14 strings ended by NUL, a 16-bit first section length, that section, a
    // 16-bit bitmap length and the bitmap, with the low byte of each length first. Bit b of bitmap
    // byte n marks article 8n + b: in 0x05 0x80 the first byte gives 0 and 2, the second 8 + 7 =
    // 15.
    struct Case {
        const char* name;
        GroupBuilder group;
        std::vector<std::uint16_t> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"0x05 0x80", GroupBuilder().MarkedBitmap("\x05\x80"), {0, 2, 15}});
    cases.push_back({"bitmap length 0", GroupBuilder().MarkedBitmap("\xFF").BitmapLength(0), {}});
    cases.push_back({"negative bitmap length", GroupBuilder().MarkedBitmap("\xFF").BitmapLength(-3), {}});
    // The stored length is 5 but one byte is left, 0x03, so just its bits 0 and 1 count. The s
    // suffix keeps the NULs inside the literal; as a plain C string it would end at the first one.
    cases.push_back(
        {"bitmap runs past the end", GroupBuilder().RawTrailer(std::string(14, '\0') + "\0\0\x05\x00\x03"s), {0, 1}});
    cases.push_back({"missing NULs", GroupBuilder().RawTrailer(std::string(13, '\0')), {}});
    cases.push_back(
        {"first section runs outside", GroupBuilder().RawTrailer(std::string(14, '\0') + "\x10\x00\x01\x00\x01"s), {}});
    // A first section length of -4 moves back onto two of the NULs, which read as bitmap length 0.
    cases.push_back({"negative first section length inside",
                     GroupBuilder().RawTrailer(std::string(14, '\0') + "\xFC\xFF\x01\x00\x01"s),
                     {}});
    // The bytes 0xE0 0xFF read as -32. The position after the length is 16, so the bitmap length
    // would lie at -16, outside the trailer.
    cases.push_back({"negative first section length before start",
                     GroupBuilder().RawTrailer(std::string(14, '\0') + "\xE0\xFF\x01\x00\x01"s),
                     {}});
    cases.push_back(
        {"14 strings with text",
         GroupBuilder().TrailerStrings(std::vector<std::string>(14, "text")).FirstSection("abc").MarkedBitmap("\x02"),
         {1}});
    cases.push_back({"lead 4 skips padding", GroupBuilder().TrailerLead(4).MarkedBitmap("\x81"), {0, 7}});

    for (Case& c : cases) {
        // The store is shared by the cases, so those that expect an empty list also show that no
        // marks of the group before are left over.
        ASSERT_TRUE(Open(c.group)) << c.name;
        EXPECT_EQ(Marked(), c.expected) << c.name;
    }
}

TEST_F(ArticleStoreTest, NegativeFirstSectionLengthMayPointBackInsideTheTrailer)
{
    // A first section length of -2 moves back onto that length itself, which then reads as
    // bitmap length -2: nothing marked. -1 lands on its second byte and the byte after it:
    // bitmap length 0x02FF, a bitmap cut short at the end of the trailer to its one remaining
    // byte, 0x03.
    GroupBuilder minusTwo;
    // The first section length takes offsets 14 and 15, so reading goes on at 16. Going back 2
    // leads to 14, and going back 1 in the second group leads to 15.
    minusTwo.RawTrailer(std::string(14, '\0') + "\xFE\xFF\x01\x00\x07"s);
    ASSERT_TRUE(Open(minusTwo));
    EXPECT_TRUE(Marked().empty());

    GroupBuilder minusOne;
    minusOne.RawTrailer(std::string(14, '\0') + "\xFF\xFF\x02\x03"s);
    ASSERT_TRUE(Open(minusOne));
    EXPECT_EQ(Marked(), (std::vector<std::uint16_t>{0, 1}));
}

TEST_F(ArticleStoreTest, TheListHoldsIndexesUpTo65535)
{
    GroupBuilder full;
    // 8192 bytes hold 65536 bits, for indexes 0 to 65535: exactly what the 16-bit entries of the
    // list can express.
    full.MarkedBitmap(std::string(8192, '\xFF'));
    ASSERT_TRUE(Open(full));
    std::vector<std::uint16_t> marked = Marked();
    ASSERT_EQ(marked.size(), 65536u);
    EXPECT_EQ(marked.front(), 0);
    EXPECT_EQ(marked.back(), 65535);

    GroupBuilder longer; // bits past index 65535 would wrap onto other articles: left out
    // The single set bit has index 8192 * 8 = 65536, which would become 0 in 16 bits and mark the
    // first article by mistake.
    longer.MarkedBitmap(std::string(8192, '\0') + "\x01");
    ASSERT_TRUE(Open(longer));
    EXPECT_TRUE(Marked().empty());
}

TEST_F(ArticleStoreTest, AnEmptyIndexFileOpensWithNothingMarked)
{
    test::WriteBytes(dir / "0000002A.idx", "");
    test::WriteBytes(dir / "0000002A.dat", "");
    EXPECT_TRUE(store.OpenGroup(42));
    EXPECT_TRUE(Marked().empty());
    // The index holds no record at all, yet the group is open, so the selection gives number 0 and
    // not the -1 of a closed store.
    store.SelectArticle(0);
    EXPECT_EQ(store.GetArticleNumber(), 0);
    EXPECT_EQ(store.GetFirstField(), "");
}

TEST_F(ArticleStoreTest, NegativeLeadDropsTheTrailersLastBytes)
{
    // Lead -1: the body starts at the lead itself (0xFF 0xFF, then the 14 NULs), and the
    // request of G + lead - 32N bytes stops one byte short of the end, cutting the bitmap 0x01 0x80.
    GroupBuilder group;
    group.TrailerLead(-1).RawTrailer(std::string(14, '\0') + std::string("\0\0\x02\0\x01\x80", 6));
    ASSERT_TRUE(Open(group));
    EXPECT_EQ(Marked(), std::vector<std::uint16_t>{0});

    // With lead 1 the body starts right after the two lead bytes. The 16 NULs are the 14 empty
    // strings and a first section length of 0, and the whole bitmap is read: bit 0, and bit 7 of
    // the second byte for 15.
    group.TrailerLead(1).RawTrailer(std::string(16, '\0') + std::string("\x02\0\x01\x80", 4));
    ASSERT_TRUE(Open(group));
    EXPECT_EQ(Marked(), (std::vector<std::uint16_t>{0, 15}));
}

TEST_F(ArticleStoreTest, SelectingBeyondTheIndexGivesTheZeroRecord)
{
    GroupBuilder group;
    group.AddArticle(5, "a\tb").MarkedBitmap("\x01");
    ASSERT_TRUE(Open(group));
    store.SelectArticle(60000);
    EXPECT_EQ(store.GetArticleNumber(), 0);
    EXPECT_EQ(store.GetFirstField(), "");
}

TEST_F(ArticleStoreTest, SelectingOnAClosedStoreDoesNothing)
{
    store.SelectArticle(0);
    EXPECT_EQ(store.GetArticleNumber(), -1);
}

struct FieldCase {
    const char* name;
    std::string block; // the whole first block of the summary
    std::string first;
    std::string second;
};

// Builds a first block: a 32-bit text length, a 32-bit zero, then the text from offset 8. Passing
// a length makes it disagree with the text, for the cases where the stored length is zero,
// negative or too short.
std::string Inline(std::string_view text, std::optional<std::int32_t> length = std::nullopt)
{
    ByteWriter block;
    block.I32(length.value_or(static_cast<std::int32_t>(text.size()))).U32(0).Bytes(text);
    return block.Data();
}

// A text too long for its first block, continued in block M.
std::string Continued(std::uint32_t block)
{
    ByteWriter head;
    head.I32(600).U32(0).U32(block);
    return head.Data();
}

TEST_F(ArticleStoreTest, SummaryFieldCases)
{
    // The TAB between the fields is looked for in the first 472 bytes of the text. At offset 471
    // it still splits; at 473, after the window and an x, it stays part of the first field.
    const std::string window(472, 'w');
    // A text that starts with 0x00 0x19 loses 32 bytes: these two and 30 more. Of 512 bytes in a
    // block, 8 go before the text, so 504 fit inline. The second field ends at a NUL, or at a TAB
    // inside the window: after 400 + 1 + 80 bytes the next TAB lies at offset 481 and is kept.
    const std::vector<FieldCase> cases = {
        {"two fields", Inline("abc\tdef\tghi"), "abc", "def"},
        {"no TAB", Inline("abc"), "abc", ""},
        {"NUL before TAB", Inline(std::string("abc\0def\tghi", 11)), "abc", "ghi"},
        {"prefix", Inline(std::string("\0\x19", 2) + std::string(30, 'p') + "x\ty"), "x", "y"},
        {"0x19 alone is no prefix", Inline("\x19z\tq"), "\x19z", "q"},
        {"text length 0", Inline("abc\tdef", 0), "", ""},
        {"negative text length", Inline("abc\tdef", -7), "", ""},
        {"text length cuts the text", Inline("abc\tdef", 5), "abc", "d"},
        {"TAB last in window", Inline(std::string(471, 'a') + "\tbc\tde"), std::string(471, 'a'), "bc\tde"},
        {"TAB beyond window", Inline(window + "x\ty"), window + "x\ty", ""},
        {"text length 504 stays inline", Inline("ab\tcd" + std::string(499, 'z')), "ab", "cd" + std::string(499, 'z')},
        {"empty fields", Inline("\t"), "", ""},
        {"second ends at NUL", Inline(std::string("a\tb\0c\td", 7)), "a", "b"},
        {"second runs past the window to a NUL",
         Inline(std::string(400, 'a') + "\t" + std::string(80, 'b') + "\tc" + std::string(1, '\0') + "d"),
         std::string(400, 'a'), std::string(80, 'b') + "\tc"},
        {"prefix longer than the text", Inline(std::string("\0\x19\tb", 4)), "", ""},
        {"continuation past the file's end", Continued(999), "", ""},
        {"high bytes", Inline("\xE4\xF6\t\x80\xFF"), "\xE4\xF6", "\x80\xFF"},
    };
    for (const FieldCase& c : cases) {
        GroupBuilder group;
        group.AddRawArticle(group.AddRawBlock(c.block), 1);
        ASSERT_TRUE(Open(group)) << c.name;
        store.SelectArticle(0);
        EXPECT_EQ(store.GetFirstField(), c.first) << c.name;
        EXPECT_EQ(store.GetSecondField(), c.second) << c.name;
    }
}

TEST_F(ArticleStoreTest, LongSummariesComeFromTheContinuationBlock)
{
    GroupBuilder group;
    // The TAB lies at offset 13 + 600 = 613, beyond both the search window and the 512 bytes a
    // field can take from the continuation block.
    const std::string text = "Long subject " + std::string(600, 's') + "\tnot reached";
    group.AddArticle(1, text);
    // Text length 505: the text is in the continuation block, whatever the first block holds
    // after its number.
    ByteWriter first;
    first.I32(505).U32(0).U32(0); // continuation block 0, which is all zeros
    group.AddRawArticle(group.AddRawBlock(first.Data()), 2);
    ASSERT_TRUE(Open(group));

    store.SelectArticle(0);
    EXPECT_EQ(store.GetFirstField(), text.substr(0, 512)); // the window has no TAB; 512 bytes at most
    EXPECT_EQ(store.GetSecondField(), "");
    store.SelectArticle(1);
    EXPECT_EQ(store.GetFirstField(), "");
}

TEST_F(ArticleStoreTest, NegativePositionsAreFileErrors)
{
    GroupBuilder negativeTrailer;
    negativeTrailer.AddArticle(1, "a\tb").TrailerSlot(-1);
    EXPECT_THROW(Open(negativeTrailer), CFileException);
    EXPECT_TRUE(store.IsOpen()); // both files were open: the store keeps them until closed
    EXPECT_TRUE(Marked().empty());
    store.CloseGroup();
    EXPECT_FALSE(store.IsOpen());

    GroupBuilder wrapped; // 32 * 0x08000001 wraps to 32: the trailer is read from slot 1
    wrapped.TrailerSlot(0x08000001).AddArticle(1, "a\tb");
    EXPECT_NO_THROW(Open(wrapped));

    GroupBuilder negativeBlock;
    // As a signed 32-bit position, 2^31 is negative. Opening and selecting still succeed, because
    // the summary block is read only when a field is asked for.
    negativeBlock.AddRawArticle(0x00400000, 1); // 512 * 0x400000 = 2^31
    ASSERT_TRUE(Open(negativeBlock));
    store.SelectArticle(0);
    EXPECT_THROW(store.GetFirstField(), CFileException);
    EXPECT_TRUE(store.IsOpen());

    ASSERT_TRUE(Open(negativeBlock));
    // The record of article i lies at 32 * (i + 1), after the slot at the start. It is read during
    // the selection, so the error comes from this call and not from a later getter.
    EXPECT_THROW(store.SelectArticle(0x3FFFFFF), CFileException); // 32 * 0x4000000 = 2^31
}

TEST_F(ArticleStoreTest, TheFileErrorNamesTheFile)
{
    GroupBuilder group;
    group.TrailerSlot(-1);
    // Caught by hand rather than with EXPECT_THROW, because the cause and the text of the
    // exception are checked too.
    try {
        Open(group);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.GetCause(), CFileException::badSeek);
        EXPECT_NE(std::string(e.what()).find("0000002A.idx"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace markhaul
