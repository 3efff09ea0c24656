#include "clipboard/TextEncoding.h"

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

} // namespace
} // namespace markhaul
