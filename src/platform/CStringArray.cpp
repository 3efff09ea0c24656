#include "platform/CStringArray.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace markhaul {
namespace {

// Offsets are four bytes, so the list's text stays below 4 GiB.
constexpr std::size_t kMostText = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kOffsetSize = sizeof(std::uint32_t);
constexpr std::size_t kMostEntries = std::size_t{1} << 30;

} // namespace

// The index, four bytes an entry, is far smaller than the text: a huge page would mostly lie idle.
CStringArray::CStringArray(std::string_view terminator)
    : m_strTerminator(terminator), m_text(kMostText, true), m_offsets(kMostEntries * kOffsetSize, false)
{
}

CStringArray::~CStringArray() = default;

void CStringArray::Add(std::initializer_list<std::string_view> pieces)
{
    std::size_t length = 0;
    for (std::string_view piece : pieces)
        length += piece.size();
    char* at = AddBlank(length);
    for (std::string_view piece : pieces) {
        if (piece.empty())
            continue;
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    }
}

char* CStringArray::AddBlank(std::size_t length)
{
    if (length > kMostText - m_nUsed || m_strTerminator.size() > kMostText - m_nUsed - length)
        throw std::length_error("CStringArray text too long");
    const std::size_t total = length + m_strTerminator.size();
    if (total > m_text.GetCapacity() - m_nUsed)
        m_text.Reserve(m_nUsed + total, m_nUsed);
    if (m_nCount == m_offsets.GetCapacity() / kOffsetSize) {
        if (m_nCount == kMostEntries)
            throw std::length_error("CStringArray has too many entries");
        m_offsets.Reserve((m_nCount + 1) * kOffsetSize, m_nCount * kOffsetSize);
    }
    const auto offset = static_cast<std::uint32_t>(m_nUsed);
    std::memcpy(m_offsets.GetData() + m_nCount * kOffsetSize, &offset, kOffsetSize);
    ++m_nCount;
    char* const entry = m_text.GetData() + m_nUsed;
    // A byte or two: cheaper than a call to memcpy for every entry.
    char* at = entry + length;
    for (const char c : m_strTerminator)
        *at++ = c;
    m_nUsed += total;
    return entry;
}

void CStringArray::RemoveAll()
{
    m_text.Clear();
    m_offsets.Clear();
    m_nUsed = 0;
    m_nCount = 0;
}

std::string_view CStringArray::operator[](std::size_t index) const
{
    assert(index < m_nCount);
    const std::size_t begin = OffsetAt(index);
    const std::size_t end = index + 1 < m_nCount ? OffsetAt(index + 1) : m_nUsed;
    return {m_text.GetData() + begin, end - begin - m_strTerminator.size()};
}

bool CStringArray::HasLineFeed() const
{
    // Asked once, when the list is written: cheaper than a search of every entry as it is added.
    // Every terminator holds the same LFs, so any more than theirs are in the entries.
    const auto terminatorLineFeeds =
        static_cast<std::size_t>(std::count(m_strTerminator.begin(), m_strTerminator.end(), '\n'));
    std::size_t lineFeeds = 0;
    const char* at = m_text.GetData();
    const char* const end = at + m_nUsed;
    while (at < end) {
        const void* lineFeed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (lineFeed == nullptr)
            break;
        ++lineFeeds;
        at = static_cast<const char*>(lineFeed) + 1;
    }
    return lineFeeds > terminatorLineFeeds * m_nCount;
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
