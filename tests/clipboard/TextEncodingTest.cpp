#include "clipboard/TextEncoding.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace markhaul {
namespace {

TEST(Windows1252, DecodesToUtf8)
{
    const std::pair<std::string, std::string> cases[] = {
        {"http://host/a?b/1\r\n", "http://host/a?b/1\r\n"},
        {"\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
        {"\x80", "\xE2\x82\xAC"},
        {"\x9F", "\xC5\xB8"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {std::string("\0\n", 2), std::string("\0\n", 2)},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Windows1252ToUtf8(in), out) << ::testing::PrintToString(in);
}

// ASCII goes on as the caller's own pieces, so that a long list is never copied on its way;
// anything else is decoded into one piece, whatever byte ends a piece.
TEST(Windows1252, PassesOnAsUtf8)
{
    struct PassCase {
        std::vector<std::string_view> in;
        std::string out;
        bool asGiven; // the caller's own pieces
    };
    const PassCase cases[] = {
        {{"http://host/a?b/1\r\n", "http://host/c\r\n"}, "http://host/a?b/1\r\nhttp://host/c\r\n", true},
        {{}, "", true},
        {{"a\xE4", "\x80"}, "a\xC3\xA4\xE2\x82\xAC", false},
        {{"plain\r\n", "\xFF\r\n", "more\r\n"}, "plain\r\n\xC3\xBF\r\nmore\r\n", false},
    };
    for (const auto& [in, out, asGiven] : cases) {
        SCOPED_TRACE(::testing::PrintToString(in));
        std::string taken;
        bool callersPieces = false;
        int calls = 0;
        PassOnAsUtf8(in, [&](std::span<const std::string_view> utf8) {
            ++calls;
            for (std::string_view piece : utf8)
                taken += piece;
            callersPieces = utf8.data() == in.data() && utf8.size() == in.size();
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(taken, out);
        EXPECT_EQ(callersPieces, asGiven);
    }
}

// What the keeper serves as STRING: Latin-1 where it can, '?' for the rest and for each byte
// of a malformed sequence.
TEST(Latin1, FromUtf8)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain\r\n", "plain\r\n"},
        {"\xC3\xA4\xC3\xBF", "\xE4\xFF"},
        {"\xE2\x82\xAC", "?"},     // the euro sign is above U+00FF
        {"\xF0\x9F\x98\x80", "?"}, // and so is an emoji
        {"\xC3", "?"},             // cut short
        {"\xC3\x28", "?("},        // no continuation byte
        {"\xC0\xAF", "??"},        // overlong
        {"\xED\xA0\x80", "???"},   // a surrogate
        {"\xFF", "?"},
        {std::string("\0", 1), std::string("\0", 1)},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Latin1FromUtf8(in), out) << ::testing::PrintToString(in);
}

} // namespace
} // namespace markhaul
