/*
 * Fills buffers and reads them back, then moves one and compares addresses. Make hands out an
 * optional, which the tests check before they use the buffer in it. The writes go straight through
 * GetData, with GetSize as their limit, and GetText shows what arrived. A move counts as done
 * without copying when the data pointer afterwards equals the one noted before.
 */
#include "keeper/CTextBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace markhaul::keeper {
namespace {

// 2 << 20 is 2,097,152 bytes, and the sizes below fall just under it, on it and past it.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

TEST(TextBuffer, GivesEveryByteAskedFor)
{
    for (std::size_t size :
         {std::size_t{1}, std::size_t{4095}, std::size_t{4097}, kHugePage - 1, kHugePage, 3 * kHugePage + 5}) {
        SCOPED_TRACE(size);
        std::optional<CTextBuffer> buffer = CTextBuffer::Make(size);
        ASSERT_TRUE(buffer);
        ASSERT_EQ(buffer->GetSize(), size);
        // The last byte differs from the others, so a text that is cut short or shifted does not
        // compare equal. The size minus one needs a size of at least 1, which is why zero has its
        // own checks below.
        const std::string pattern = std::string(size - 1, 'x') + 'y';
        std::memcpy(buffer->GetData(), pattern.data(), size);
        EXPECT_TRUE(buffer->GetText() == pattern);
        // Only from a huge page's boundary can the system back the text with huge pages.
        if (size >= kHugePage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->GetData()) % kHugePage, 0u);
        }
    }
    // Zero bytes is a valid request: it gives a buffer without memory, not an empty optional.
    std::optional<CTextBuffer> empty = CTextBuffer::Make(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetData(), nullptr);
    EXPECT_EQ(empty->GetText(), "");
}

TEST(TextBuffer, MovesItsBytesWithoutCopying)
{
    std::optional<CTextBuffer> made = CTextBuffer::Make(kHugePage + 1);
    ASSERT_TRUE(made);
    std::memset(made->GetData(), 'q', made->GetSize());
    const char* const bytes = made->GetData();

    CTextBuffer moved(std::move(*made));
    EXPECT_EQ(made->GetData(), nullptr);
    EXPECT_EQ(made->GetSize(), 0u);
    EXPECT_EQ(moved.GetData(), bytes);
    EXPECT_EQ(moved.GetText(), std::string(kHugePage + 1, 'q'));

    std::optional<CTextBuffer> other = CTextBuffer::Make(10);
    ASSERT_TRUE(other);
    *other = std::move(moved);
    // The ten bytes other held are replaced by the moved block, at its old address.
    EXPECT_EQ(other->GetData(), bytes);
    EXPECT_EQ(moved.GetText(), "");
}

} // namespace
} // namespace markhaul::keeper
