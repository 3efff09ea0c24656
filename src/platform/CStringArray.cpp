#include "platform/CStringArray.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace markhaul {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

} // namespace

void CStringArray::Add(std::string_view text)
{
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("CStringArray entry too long");
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < text.size()) {
        const std::size_t capacity = std::max(kBlockSize, text.size());
        m_blocks.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
    }
    Block& block = m_blocks.back();
    if (!text.empty())
        std::memcpy(block.bytes.get() + block.used, text.data(), text.size());
    m_entries.push_back({static_cast<std::uint32_t>(m_blocks.size() - 1), static_cast<std::uint32_t>(block.used),
                         static_cast<std::uint32_t>(text.size())});
    block.used += text.size();
}

void CStringArray::RemoveAll()
{
    m_entries.clear();
    m_blocks.clear();
}

std::string_view CStringArray::operator[](std::size_t index) const
{
    const Entry& entry = m_entries[index];
    return {m_blocks[entry.block].bytes.get() + entry.offset, entry.length};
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
