#include "platform/CStringArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace markhaul {
namespace {

constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;
// A short list's text stays on the heap: reserving the address range, and giving it back, costs
// more than such a list. Past this the text moves once, into the range. Each step on the heap
// copies the text into fresh pages, so the heap part stays short.
constexpr std::size_t kMostHeapText = std::size_t{256} << 10;
// Offsets are four bytes, so the list's text stays below 4 GiB.
constexpr std::size_t kMostText = std::numeric_limits<std::uint32_t>::max();

#ifdef _WIN32
// The Windows heap grows a large block by copying it into fresh pages, so a list that grows
// to tens of MB would be copied several times over. Its addresses are reserved once instead,
// for the longest text it may hold, and pages are committed as it grows: it does not move
// (but see ReserveFor).
constexpr std::size_t kReserve = kMostText;

std::size_t ReserveSize(std::size_t bytes) { return bytes; }

char* ReserveText(std::size_t size)
{
    return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

void CommitText(char* bytes, std::size_t capacity)
{
    if (VirtualAlloc(bytes, capacity, MEM_COMMIT, PAGE_READWRITE) == nullptr)
        throw std::bad_alloc();
}

void ReleaseText(char* bytes, std::size_t /*size*/)
{
    if (bytes != nullptr)
        VirtualFree(bytes, 0, MEM_RELEASE);
}
#else
// As on Windows, the addresses are reserved once and the text does not move; the reserve costs
// no memory until it is made writable. The writable part grows in whole huge pages, the first
// included, so that where the system lends them on request each is one fault instead of 512: a
// first huge page made writable in part takes 4 KiB pages, and keeps them as it grows.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t ReserveSize(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

constexpr std::size_t kReserve = (kMostText + kHugePage - 1) & ~(kHugePage - 1);

// Starts on a huge page's boundary: whatever the system's choice, the ends are trimmed to one.
char* ReserveText(std::size_t size)
{
    void* mapped = mmap(nullptr, size + kHugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char* const start = static_cast<char*>(mapped);
    char* const aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                                  ~std::uintptr_t{kHugePage - 1});
    if (aligned != start)
        munmap(start, static_cast<std::size_t>(aligned - start));
    munmap(aligned + size, kHugePage - static_cast<std::size_t>(aligned - start));
    return aligned;
}

std::size_t CommitSize(std::size_t capacity) { return std::min(ReserveSize(capacity), kMostText); }

void CommitText(char* bytes, std::size_t capacity)
{
    if (mprotect(bytes, capacity, PROT_READ | PROT_WRITE) != 0)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(bytes, capacity, MADV_HUGEPAGE); // advice only
#endif
}

void ReleaseText(char* bytes, std::size_t size)
{
    if (bytes != nullptr)
        munmap(bytes, size);
}
#endif

struct ReservedText {
    char* bytes;
    std::size_t size;
};

// The whole range if the system grants it. Under an address-space limit (ulimit -v) that
// refuses 4 GiB, four times what is needed now, then just that: the text then moves when it
// outgrows its range, as a heap block would.
ReservedText ReserveFor(std::size_t capacity)
{
    std::size_t refused = 0;
    for (const std::size_t size :
         {kReserve, ReserveSize(std::min(capacity, kMostText / 4) * 4), ReserveSize(capacity)}) {
        if (size < capacity || size == refused)
            continue;
        if (char* bytes = ReserveText(size))
            return {bytes, size};
        refused = size;
    }
    throw std::bad_alloc();
}

} // namespace

CStringArray::CStringArray(std::string_view terminator) : m_strTerminator(terminator) {}

CStringArray::~CStringArray() { ReleaseReserved(); }

void CStringArray::ReleaseReserved()
{
    if (!m_pHeapText)
        ReleaseText(m_pBytes, m_nReserved);
    m_nReserved = 0;
}

void CStringArray::Grow(std::size_t needed)
{
    if (needed > kMostText)
        throw std::length_error("CStringArray text too long");
    std::size_t capacity = m_nCapacity == 0 ? kFirstCapacity : m_nCapacity;
    while (capacity < needed)
        capacity += capacity / 2;
    capacity = std::min(capacity, kMostText);
    if (capacity <= kMostHeapText) {
        auto text = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_nUsed != 0)
            std::memcpy(text.get(), m_pBytes, m_nUsed);
        m_pHeapText = std::move(text);
        m_pBytes = m_pHeapText.get();
        m_nCapacity = capacity;
        return;
    }
#ifndef _WIN32
    capacity = CommitSize(capacity);
#endif
    if (!m_pHeapText && m_pBytes != nullptr && capacity <= m_nReserved) {
        CommitText(m_pBytes, capacity);
        m_nCapacity = capacity;
        return;
    }
    const ReservedText range = ReserveFor(capacity);
    try {
        CommitText(range.bytes, capacity);
    } catch (...) {
        ReleaseText(range.bytes, range.size);
        throw;
    }
    if (m_nUsed != 0)
        std::memcpy(range.bytes, m_pBytes, m_nUsed);
    ReleaseReserved();
    m_pHeapText.reset();
    m_pBytes = range.bytes;
    m_nReserved = range.size;
    m_nCapacity = capacity;
}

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
    const std::size_t total = length + m_strTerminator.size();
    if (total > m_nCapacity - m_nUsed)
        Grow(m_nUsed + total);
    m_offsets.push_back(static_cast<std::uint32_t>(m_nUsed));
    char* const entry = m_pBytes + m_nUsed;
    // A byte or two: cheaper than a call to memcpy for every entry.
    char* at = entry + length;
    for (const char c : m_strTerminator)
        *at++ = c;
    m_nUsed += total;
    return entry;
}

void CStringArray::RemoveAll()
{
    ReleaseReserved();
    m_pHeapText.reset();
    m_pBytes = nullptr;
    m_nUsed = 0;
    m_nCapacity = 0;
    m_offsets.clear();
    m_offsets.shrink_to_fit();
}

std::string_view CStringArray::operator[](std::size_t index) const
{
    const std::size_t begin = m_offsets[index];
    const std::size_t end = index + 1 < m_offsets.size() ? m_offsets[index + 1] : m_nUsed;
    return {m_pBytes + begin, end - begin - m_strTerminator.size()};
}

bool CStringArray::HasLineFeed() const
{
    // Asked once, when the list is written: cheaper than a search of every entry as it is added.
    // Every terminator holds the same LFs, so any more than theirs are in the entries.
    const auto terminatorLineFeeds =
        static_cast<std::size_t>(std::count(m_strTerminator.begin(), m_strTerminator.end(), '\n'));
    std::size_t lineFeeds = 0;
    const char* at = m_pBytes;
    const char* const end = m_pBytes + m_nUsed;
    while (at < end) {
        const void* lineFeed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (lineFeed == nullptr)
            break;
        ++lineFeeds;
        at = static_cast<const char*>(lineFeed) + 1;
    }
    return lineFeeds > terminatorLineFeeds * m_offsets.size();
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
