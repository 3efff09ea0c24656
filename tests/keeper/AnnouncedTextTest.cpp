/*
 * Checks how ReadAnnouncedText takes a length of eight bytes and then exactly that many bytes of
 * text from a ByteReader. ScriptedInput plays the reader: it hands out prepared bytes in small
 * pieces, can fail at a chosen position, and counts what was taken. That count shows how far the
 * reading got before a refusal. The tests cover complete texts, input that does not match its
 * length, lengths beyond the limit and a lack of memory, which is tried in a separate process.
 */
#include "keeper/AnnouncedText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "clipboard/KeeperProtocol.h"
#include "support/AddressSpaceLimit.h"

namespace markhaul::keeper {
namespace {

// Hands out input in pieces of at most piece bytes; fails instead of the read at failAt bytes.
struct ScriptedInput {
    std::string bytes;
    std::size_t piece = 65536;
    std::size_t failAt = std::string::npos;
    // Advanced by the reader and looked at by the tests afterwards, to see what was consumed
    // before a refusal.
    std::size_t taken = 0;

    // The reader refers to this object and does not copy it, so the object must outlive it, and a
    // second reader would go on where the first stopped. At the end of the bytes it returns 0,
    // which stands for the end of input.
    ByteReader Reader()
    {
        return [this](char* buffer, std::size_t capacity) -> Expected<std::size_t> {
            // Comes before the subtraction of taken from failAt below, which would otherwise wrap
            // around. With failAt 12, the length and four bytes of text are handed out, then the
            // next read fails.
            if (taken >= failAt)
                return Failure{CFileException::hardIO, 0};
            const std::size_t n = std::min({capacity, piece, bytes.size() - taken, failAt - taken});
            std::memcpy(buffer, bytes.data() + taken, n);
            taken += n;
            return n;
        };
    }
};

TEST(AnnouncedText, TakesExactlyTheAnnouncedTextInAnyPieces)
{
    const std::string text = "http://h/?n=1\r\nhttp://h/?n=2\r\n";
    // Pieces of 1 and 3 split the length over several reads, 8 ends a piece exactly behind it, and
    // 65536 offers as much as the caller has room for.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{65536}}) {
        SCOPED_TRACE(piece);
        ScriptedInput input{EncodeLength(text.size()) + text, piece};
        const Expected<std::string, Refusal> received = ReadAnnouncedText(input.Reader());
        ASSERT_TRUE(received) << received.error().reason;
        EXPECT_EQ(received.value(), text);
    }
    ScriptedInput empty{EncodeLength(0)};
    // An announced length of 0 is a valid, empty text; input that ends before any length is
    // refused, as the next test shows.
    EXPECT_TRUE(ReadAnnouncedText(empty.Reader()));

    // Megabytes go into memory of their own, aligned for huge pages.
    std::string large(5 * 1024 * 1024 + 3, '\0');
    // The pattern repeats every 23 bytes, which does not divide a power of two, so a block put in
    // the wrong place or copied twice changes the content.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + i % 23);
    ScriptedInput whole{EncodeLength(large.size()) + large};
    const Expected<std::string, Refusal> received = ReadAnnouncedText(whole.Reader());
    ASSERT_TRUE(received) << received.error().reason;
    // Compared inside EXPECT_TRUE so that a difference does not print megabytes of text.
    EXPECT_TRUE(received.value() == large);
}

TEST(AnnouncedText, RefusesInputThatIsNotTheAnnouncedText)
{
    struct Case {
        const char* name;
        std::string input;
        std::size_t failAt;
        const char* refusal;
    };
    const std::string text = "http://h/?n=1\r\n";
    // The text has 15 bytes. A length cut short counts its missing bytes as zero: 0x0F, 0, 0 reads
    // as 15, with 0 received. Surplus input is refused as well, not cut off at the announced 5
    // bytes.
    const Case cases[] = {
        {"cut short", EncodeLength(100) + text, std::string::npos,
         "the clipboard keeper received 15 of 100 bytes of the text"},
        {"length cut short", std::string("\x0F\0\0", 3), std::string::npos,
         "the clipboard keeper received 0 of 15 bytes of the text"},
        {"nothing", "", std::string::npos, "the clipboard keeper received 0 of 0 bytes of the text"},
        {"more than announced", EncodeLength(5) + text, std::string::npos,
         "the clipboard keeper received 15 of 5 bytes of the text"},
        {"error in the length", EncodeLength(15) + text, 4, "the clipboard keeper could not read the text"},
        {"error in the text", EncodeLength(15) + text, 12, "the clipboard keeper could not read the text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pieces of 5 make even the length take more than one read, so failAt 4 strikes within the
        // length and 12 within the text.
        ScriptedInput input{c.input, 5, c.failAt};
        const Expected<std::string, Refusal> received = ReadAnnouncedText(input.Reader());
        ASSERT_FALSE(received);
        EXPECT_EQ(received.error().reason, c.refusal);
    }
}

// The length is refused before anything is reserved or read for it.
TEST(AnnouncedText, RefusesALengthBeyondTheLimitUnread)
{
    // The limit is inclusive: 4 bytes pass with a limit of 4, and 5 do not.
    ScriptedInput atLimit{EncodeLength(4) + "abcd"};
    EXPECT_TRUE(ReadAnnouncedText(atLimit.Reader(), 4));

    ScriptedInput beyond{EncodeLength(5) + "abcde"};
    const Expected<std::string, Refusal> received = ReadAnnouncedText(beyond.Reader(), 4);
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error().reason, "the clipboard keeper was announced 5 bytes, more than its limit of 4");
    // Only the length was consumed; the five bytes of text are still unread.
    EXPECT_EQ(beyond.taken, kLengthBytes);

    // The largest value a length can hold, which would wrap around if anything were added to it
    // before the comparison. The default limit is 1073741824 bytes, or 1 GiB.
    ScriptedInput huge{EncodeLength(~std::uint64_t{0})};
    EXPECT_NE(ReadAnnouncedText(huge.Reader()).error().reason.find("more than its limit of 1073741824"),
              std::string::npos);
}

// Under an address space limit the memory for the text cannot be had: a reason, not a crash.
// Runs in a process of its own, which it ends: status 0 when the text was refused.
[[noreturn]] void ReadUnderAddressLimit(std::uint64_t headroom, std::uint64_t announced)
{
    // The statuses keep the outcomes apart: 2 if the limit could not be set, 1 if the text was
    // accepted, 0 if it was refused.
    if (!test::LimitAddressSpace(headroom))
        std::_Exit(2);
    ScriptedInput input{EncodeLength(announced) + "abcd"};
    const Expected<std::string, Refusal> received = ReadAnnouncedText(input.Reader());
    if (received)
        std::_Exit(1);
    // Goes to stderr, which the death test matches. That stream is unbuffered, so the text is out
    // although _Exit flushes nothing.
    std::fprintf(stderr, "%s after %zu bytes\n", received.error().reason.c_str(), input.taken);
    std::_Exit(0);
}

TEST(AnnouncedText, RefusesATextItHasNoMemoryFor)
{
    // This style starts the test binary anew for the child, so the limit applies to a fresh
    // process and not to a fork of one that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 64 MiB of headroom against 256 MiB announced, which is 268435456 bytes. That lies below the
    // default limit of 1 GiB, so the refusal must come from the memory and not from the length
    // check. The 8 bytes taken show that it comes before any text is read.
    EXPECT_EXIT(ReadUnderAddressLimit(std::uint64_t{64} << 20, std::uint64_t{256} << 20), ::testing::ExitedWithCode(0),
                "^the clipboard keeper could not get memory for the 268435456 bytes of the text after 8 bytes\n$");
}

} // namespace
} // namespace markhaul::keeper
