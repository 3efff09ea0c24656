#include "platform/CMemoryException.h"
#include "platform/CStringArray.h"

#ifndef _WIN32
#include "support/AddressSpaceLimit.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace markhaul {
namespace {

std::string Entry(std::size_t i) { return std::string(60, static_cast<char>('a' + i % 26)) + std::to_string(i); }

// The text of entries [first, end), its pieces put together.
std::string Stretch(const CStringArray& array, std::size_t first, std::size_t end)
{
    std::string text;
    for (std::string_view piece : array.GetTextPieces(first, end))
        text += piece;
    return text;
}

std::string WholeText(const CStringArray& array) { return Stretch(array, 0, array.GetSize()); }

TEST(StringArray, KeepsEveryEntryByteForByteAsItGrows)
{
    // Entries of every size, an empty one and one of megabytes among them, and enough of them
    // to fill many blocks.
    constexpr std::size_t kShort = 70000;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < kShort; ++i)
        expected.push_back(std::string(i % 97, static_cast<char>('a' + i % 26)) + std::to_string(i));
    expected.push_back("");
    expected.push_back(std::string(3 << 20, 'x'));
    expected.push_back(std::string("nul\0inside\n", 11));
    expected.push_back("after the large one");

    CStringArray array;
    array.Add(expected[0]);
    // Entries never move: what was handed out stays where it is as the list grows.
    const char* const first = array[0].data();
    for (std::size_t i = 1; i < expected.size(); ++i)
        array.Add(expected[i]);
    ASSERT_EQ(array.GetSize(), expected.size());
    EXPECT_EQ(array[0].data(), first);
    EXPECT_EQ(array.ToVector(), expected);
    EXPECT_EQ(array[kShort + 1].size(), std::size_t{3} << 20);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < expected.size(); offset += expected[i++].size())
        ASSERT_EQ(array.GetTextOffset(i), offset) << "entry " << i;
    EXPECT_EQ(array.GetTextOffset(expected.size()), offset);

    EXPECT_TRUE(array.HasLineFeed());

    array.RemoveAll();
    EXPECT_TRUE(array.IsEmpty());
    EXPECT_EQ(WholeText(array), "");
    EXPECT_FALSE(array.HasLineFeed());
    array.Add("again");
    EXPECT_EQ(WholeText(array), "again");
    array.Add(std::string(2 << 20, 'y'));
    EXPECT_EQ(array[0], "again");
    EXPECT_EQ(array[1], std::string(2 << 20, 'y'));
}

// The list's text is every entry followed by the terminator; the entries come back without it,
// and only an LF inside an entry counts as one.
TEST(StringArray, KeepsItsTextInTheFormItIsWritten)
{
    CStringArray lines("\r\n");
    lines.Add("one");
    lines.Add({"t", "", "wo"});
    lines.Add("");
    EXPECT_EQ(WholeText(lines), "one\r\ntwo\r\n\r\n");
    EXPECT_EQ(lines.ToVector(), (std::vector<std::string>{"one", "two", ""}));
    EXPECT_FALSE(lines.HasLineFeed());

    lines.Add({"bare", "\n", "inside"});
    EXPECT_EQ(lines[3], "bare\ninside");
    EXPECT_TRUE(lines.HasLineFeed());

    CStringArray bare;
    bare.Add("");
    EXPECT_EQ(bare.GetSize(), std::size_t{1});
    EXPECT_EQ(WholeText(bare), "");
}

// Any stretch of entries comes back as the pieces its text lies in, across blocks too: one piece
// a block, not one an entry.
TEST(StringArray, GivesStretchesInThePiecesTheyLieIn)
{
    CStringArray lines("\r\n");
    std::string whole;
    for (std::size_t i = 0; i < 20000; ++i) {
        const std::string entry = Entry(i);
        lines.Add(entry);
        whole += entry + "\r\n";
    }
    const std::size_t ends[][2] = {{0, 0}, {0, 1}, {5, 9}, {0, 20000}, {3999, 8001}, {19999, 20000}, {20000, 20000}};
    for (const auto& [first, end] : ends) {
        const std::size_t from = lines.GetTextOffset(first);
        EXPECT_EQ(Stretch(lines, first, end), whole.substr(from, lines.GetTextOffset(end) - from))
            << first << ".." << end;
    }
    const std::size_t pieces = lines.GetTextPieces(0, 20000).size();
    EXPECT_GT(pieces, std::size_t{1});
    EXPECT_LT(pieces, std::size_t{20}) << "the 1.3 MB text should lie in a few blocks";

    lines.Add("more");
    EXPECT_EQ(lines[19999], Entry(19999));
    EXPECT_EQ(Stretch(lines, 19999, 20001), Entry(19999) + "\r\nmore\r\n");
    EXPECT_EQ(WholeText(lines), whole + "more\r\n");
}

#ifndef _WIN32

#if defined(__has_feature)
#define MARKHAUL_HAS_ASAN __has_feature(address_sanitizer)
#else
#define MARKHAUL_HAS_ASAN 0
#endif

// Two long lists, as a run keeps, under an address-space limit (ulimit -v): they take every entry. Runs in a process of
// its own, which it ends: status 0 when every entry came back.
[[noreturn]] void FillUnderAddressLimit()
{
    if (!test::LimitAddressSpace(std::uint64_t{1} << 30))
        std::_Exit(2);
    constexpr std::size_t kEntries = 300000;
    CStringArray urls("\r\n");
    CStringArray lines("\r\n");
    for (std::size_t i = 0; i < kEntries; ++i) {
        urls.Add({"http://h/?n=", std::to_string(i)});
        lines.Add(Entry(i));
    }
    for (std::size_t i = 0; i < kEntries; ++i) {
        if (urls[i] != "http://h/?n=" + std::to_string(i) || lines[i] != Entry(i)) {
            std::fprintf(stderr, "entry %zu differs\n", i);
            std::_Exit(1);
        }
    }
    std::fprintf(stderr, "%zu and %zu bytes\n", urls.GetTextOffset(kEntries), lines.GetTextOffset(kEntries));
    std::_Exit(0);
}

// With no memory left the list refuses the entry as memory exhaustion, and keeps what it holds;
// emptied, it takes entries again.
[[noreturn]] void FillPastAddressLimit()
{
    if (!test::LimitAddressSpace(std::uint64_t{48} << 20))
        std::_Exit(2);
    CStringArray lines("\r\n");
    std::size_t added = 0;
    try {
        for (; added < 2000000; ++added)
            lines.Add(Entry(added));
        std::fprintf(stderr, "no refusal\n");
        std::_Exit(1);
    } catch (const CMemoryException&) {
    }
    for (std::size_t i = 0; i < added; ++i) {
        if (lines[i] != Entry(i)) {
            std::fprintf(stderr, "entry %zu differs\n", i);
            std::_Exit(1);
        }
    }
    lines.RemoveAll();
    lines.Add("again");
    std::fprintf(stderr, "%s\n", lines.GetSize() == 1 && WholeText(lines) == "again\r\n" ? "refused, then again" : "?");
    std::_Exit(added > 0 ? 0 : 1);
}

TEST(StringArray, GrowsUnderAnAddressSpaceLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FillUnderAddressLimit(), ::testing::ExitedWithCode(0), "^5888890 and 20288890 bytes\n$");
#if defined(__SANITIZE_ADDRESS__) || MARKHAUL_HAS_ASAN
    GTEST_SKIP() << "AddressSanitizer ends the process when new finds no memory, before the list can refuse";
#endif
    EXPECT_EXIT(FillPastAddressLimit(), ::testing::ExitedWithCode(0), "^refused, then again\n$");
}
#endif

} // namespace
} // namespace markhaul
