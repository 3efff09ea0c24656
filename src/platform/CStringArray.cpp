#include "platform/CStringArray.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace markhaul {
namespace {

constexpr std::size_t kBlockSize = std::size_t{256} << 10;

} // namespace

void CStringArray::Add(std::string_view text)
{
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("CStringArray entry too long");
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < text.size()) {
        const std::size_t capacity = std::max(kBlockSize, text.size());
        m_blocks.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, 0, m_offsets.size()});
    }
    Block& block = m_blocks.back();
    if (!text.empty())
        std::memcpy(block.bytes.get() + block.used, text.data(), text.size());
    m_offsets.push_back(static_cast<std::uint32_t>(block.used));
    block.used += text.size();
}

void CStringArray::RemoveAll()
{
    m_offsets.clear();
    m_blocks.clear();
}

std::string_view CStringArray::operator[](std::size_t index) const
{
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), index,
                                        [](std::size_t i, const Block& block) { return i < block.firstEntry; });
    const Block& block = *(after - 1);
    const bool nextInBlock = index + 1 < m_offsets.size() && (after == m_blocks.end() || index + 1 < after->firstEntry);
    const std::size_t begin = m_offsets[index];
    const std::size_t end = nextInBlock ? m_offsets[index + 1] : block.used;
    return {block.bytes.get() + begin, end - begin};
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
