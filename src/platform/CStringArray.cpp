#include "platform/CStringArray.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "platform/CMemoryException.h"
#include "platform/HugePages.h"

namespace markhaul {
namespace {

// Short lists (a test's, a fuzzing input's) take small blocks: under AddressSanitizer a 256 KiB
// block for every list halved the whole-run fuzz target's rate. A long one goes on in whole huge
// pages, each one page fault where small pages would cost 512, which on some virtual machines is
// most of a run's time.
constexpr std::size_t kFirstBlockSize = std::size_t{4} << 10;
constexpr std::size_t kLargestSmallBlock = std::size_t{256} << 10;

std::size_t NextBlockSize(std::size_t last)
{
    const std::size_t grown = last * 4;
    return grown <= kLargestSmallBlock ? grown : kHugePageSize;
}

} // namespace

CStringArray::CStringArray(std::string_view terminator) : m_strTerminator(terminator) {}

CStringArray::Bytes CStringArray::Allocate(std::size_t size)
{
    if (size <= kLargestSmallBlock) {
        const std::align_val_t alignment{alignof(std::max_align_t)};
        return Bytes(static_cast<char*>(::operator new[](size, alignment)), Release{alignment});
    }
    const std::size_t whole = (size + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    const std::align_val_t alignment{kHugePageSize};
    Bytes bytes(static_cast<char*>(::operator new[](whole, alignment)), Release{alignment});
    AdviseHugePages(bytes.get(), whole);
    return bytes;
}

void CStringArray::Add(std::span<const std::string_view> pieces)
{
    std::size_t length = m_strTerminator.size();
    for (std::string_view piece : pieces)
        length += piece.size();
    try {
        if (m_blocks.empty() || length > m_blocks.back().size - m_blocks.back().used) {
            const std::size_t size =
                std::max(length, m_blocks.empty() ? kFirstBlockSize : NextBlockSize(m_blocks.back().size));
            m_blocks.push_back({Allocate(size), size, 0, m_nUsed});
        }
        m_offsets.push_back(m_nUsed);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    Block& block = m_blocks.back();
    char* at = block.bytes.get() + block.used;
    for (std::string_view piece : pieces) {
        std::copy(piece.begin(), piece.end(), at);
        at += piece.size();
    }
    std::copy(m_strTerminator.begin(), m_strTerminator.end(), at);
    block.used += length;
    m_nUsed += length;
}

void CStringArray::RemoveAll()
{
    m_blocks.clear();
    m_offsets.clear();
    m_nUsed = 0;
}

const CStringArray::Block& CStringArray::BlockAt(std::size_t offset) const
{
    // The last block starting at or before offset.
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), offset,
                                        [](std::size_t at, const Block& block) { return at < block.start; });
    assert(after != m_blocks.begin());
    return *(after - 1);
}

std::string_view CStringArray::operator[](std::size_t index) const
{
    assert(index < GetSize());
    const std::size_t begin = m_offsets[index];
    const Block& block = BlockAt(begin);
    return {block.bytes.get() + (begin - block.start), GetTextOffset(index + 1) - begin - m_strTerminator.size()};
}

std::vector<std::string_view> CStringArray::GetTextPieces(std::size_t first, std::size_t end) const
{
    std::vector<std::string_view> pieces;
    std::size_t at = GetTextOffset(first);
    const std::size_t stop = GetTextOffset(end);
    while (at < stop) {
        const Block& block = BlockAt(at);
        const std::size_t length = std::min(stop, block.start + block.used) - at;
        pieces.emplace_back(block.bytes.get() + (at - block.start), length);
        at += length;
    }
    return pieces;
}

bool CStringArray::HasLineFeed() const
{
    // Asked once, when the list is written: cheaper than a search of every entry as it is added.
    // Every terminator holds the same LFs, so any more than theirs are in the entries.
    const auto terminatorLineFeeds = static_cast<std::size_t>(std::ranges::count(m_strTerminator, '\n'));
    std::size_t lineFeeds = 0;
    for (const Block& block : m_blocks) {
        const std::string_view text(block.bytes.get(), block.used);
        for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
            ++lineFeeds;
    }
    return lineFeeds > terminatorLineFeeds * GetSize();
}

std::vector<std::string> CStringArray::ToVector() const
{
    std::vector<std::string> out;
    out.reserve(GetSize());
    for (std::size_t i = 0; i < GetSize(); ++i)
        out.emplace_back((*this)[i]);
    return out;
}

} // namespace markhaul
