/*
 * Drives a growing buffer as its callers would: reserve room, then write through the data pointer
 * behind the bytes already there. The pointer is fetched again after Reserve, since growth may
 * move a short buffer. The test keeps its own copy of the bytes, or their count, because the
 * buffer is told how many are in use.
 */
#include "platform/CGrowingBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace markhaul {
namespace {

// Fills the buffer a chunk at a time, as a list does, through the heap stage into its range.
TEST(GrowingBuffer, KeepsItsBytesAsItGrowsAndStaysPutOnceLong)
{
    for (const bool hugePages : {true, false}) {
        SCOPED_TRACE(hugePages ? "huge pages" : "small pages");
        CGrowingBuffer buffer(std::size_t{1} << 32, hugePages);
        std::string expected;
        const char* longAt = nullptr;
        for (std::size_t chunk = 0; expected.size() < (std::size_t{5} << 20); ++chunk) {
            // Pieces run from 1000 to 1006 bytes, so their ends drift across block and page
            // boundaries. The changing letter shows a piece that landed in the wrong place.
            const std::string piece(1000 + chunk % 7, static_cast<char>('a' + chunk % 26));
            // The first number is the total room needed, the second how many bytes must survive
            // the growth.
            buffer.Reserve(expected.size() + piece.size(), expected.size());
            ASSERT_GE(buffer.GetCapacity(), expected.size() + piece.size());
            std::memcpy(buffer.GetData() + expected.size(), piece.data(), piece.size());
            expected += piece;
            // The address is noted once, just past 1 MiB, and must still hold when the text has
            // passed 5 MiB.
            if (expected.size() > (std::size_t{1} << 20) && longAt == nullptr)
                longAt = buffer.GetData();
        }
        EXPECT_EQ(std::string(buffer.GetData(), expected.size()), expected);
        EXPECT_EQ(buffer.GetData(), longAt) << "a long buffer grows in place";
        buffer.Clear();
        EXPECT_EQ(buffer.GetCapacity(), 0u);
        buffer.Reserve(3, 0);
        std::memcpy(buffer.GetData(), "new", 3);
        EXPECT_EQ(std::string(buffer.GetData(), 3), "new");
    }
}

// On the heap and in a range whose huge pages reach past the most.
TEST(GrowingBuffer, RefusesToPassItsMostAndStaysAsItWas)
{
    // The second size is 3,145,729 bytes: whole pages of 2 MiB would take 4 MiB, yet the capacity
    // must stop at the most.
    for (const std::size_t most : {std::size_t{100}, (std::size_t{3} << 20) + 1}) {
        SCOPED_TRACE(most);
        CGrowingBuffer buffer(most, true);
        buffer.Reserve(most, 0);
        EXPECT_EQ(buffer.GetCapacity(), most);
        const std::string bytes(most, 'x');
        std::memcpy(buffer.GetData(), bytes.data(), most);
        const char* const at = buffer.GetData();
        // One byte more than the most, 101 after 100 in the first round, throws before anything
        // changes: address, capacity and bytes are compared below.
        EXPECT_THROW(buffer.Reserve(most + 1, most), std::length_error);
        EXPECT_EQ(buffer.GetData(), at);
        EXPECT_EQ(buffer.GetCapacity(), most);
        EXPECT_EQ(std::string(buffer.GetData(), most), bytes);
    }
}

} // namespace
} // namespace markhaul
