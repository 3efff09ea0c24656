#include "platform/CStringArray.h"

#include <gtest/gtest.h>

namespace markhaul {
namespace {

TEST(StringArray, KeepsEveryEntryAcrossBlocksByteForByte)
{
    // Entries of every size, an empty one and one larger than a block among them, so that
    // entries land at block ends and in blocks of their own.
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 30000; ++i)
        expected.push_back(std::string(i % 97, static_cast<char>('a' + i % 26)) + std::to_string(i));
    expected.push_back("");
    expected.push_back(std::string(3 << 20, 'x'));
    expected.push_back(std::string("nul\0inside\n", 11));
    expected.push_back("after the large one");

    CStringArray array;
    for (const std::string& text : expected)
        array.Add(text);
    ASSERT_EQ(array.GetSize(), expected.size());
    EXPECT_EQ(array.ToVector(), expected);
    EXPECT_EQ(array[30001].size(), std::size_t{3} << 20);

    array.RemoveAll();
    EXPECT_TRUE(array.IsEmpty());
}

} // namespace
} // namespace markhaul
