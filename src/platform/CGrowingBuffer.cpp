#include "platform/CGrowingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/HugePageMapping.h"

#include <sys/mman.h>
#endif

namespace markhaul {
namespace {

// A range of 4 GiB and the sizes around it must fit.
static_assert(sizeof(std::size_t) >= 8, "CGrowingBuffer needs a 64-bit address space");

constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;
// Short bytes stay on the heap: reserving the address range, and giving it back, costs more
// than they do. Past this they move once, into the range. Each step on the heap copies them
// into fresh pages, so the heap stage stays short.
constexpr std::size_t kMostHeap = std::size_t{256} << 10;

#ifdef _WIN32
// The Windows heap grows a large block by copying it into fresh pages; a reserved range is
// committed as it grows instead.
std::size_t ReserveSize(std::size_t bytes) { return bytes; }

char* ReserveRange(std::size_t size)
{
    return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

void CommitRange(char* bytes, std::size_t capacity, bool /*hugePages*/)
{
    if (VirtualAlloc(bytes, capacity, MEM_COMMIT, PAGE_READWRITE) == nullptr)
        throw std::bad_alloc();
}

void UnmapRange(char* bytes, std::size_t /*size*/) { VirtualFree(bytes, 0, MEM_RELEASE); }
#else
// The writable part grows in whole huge pages, the first included, so that where the system
// lends them on request each is one fault instead of 512: a huge page made writable in part
// takes 4 KiB pages, and keeps them as it grows.
std::size_t ReserveSize(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

char* ReserveRange(std::size_t size) { return MapOnHugePageBoundary(size, PROT_NONE); }

void CommitRange(char* bytes, std::size_t capacity, bool hugePages)
{
    if (mprotect(bytes, capacity, PROT_READ | PROT_WRITE) != 0)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    madvise(bytes, capacity, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE); // advice only
#endif
}

void UnmapRange(char* bytes, std::size_t size) { munmap(bytes, size); }
#endif

struct Range {
    char* bytes;
    std::size_t size;
};

// The whole range if the system grants it; under an address-space limit that refuses it, four
// times what is needed now, then just that.
Range ReserveFor(std::size_t capacity, std::size_t most)
{
    std::size_t refused = 0;
    for (const std::size_t size :
         {ReserveSize(most), ReserveSize(std::min(capacity, most / 4) * 4), ReserveSize(capacity)}) {
        if (size < capacity || size == refused)
            continue;
        if (char* bytes = ReserveRange(size))
            return {bytes, size};
        refused = size;
    }
    throw std::bad_alloc();
}

} // namespace

CGrowingBuffer::CGrowingBuffer(std::size_t most, bool hugePages) : m_nMost(most), m_bHugePages(hugePages) {}

CGrowingBuffer::~CGrowingBuffer() { ReleaseRange(); }

void CGrowingBuffer::ReleaseRange()
{
    if (m_nReserved != 0)
        UnmapRange(m_pBytes, m_nReserved);
    m_nReserved = 0;
}

void CGrowingBuffer::Reserve(std::size_t needed, std::size_t used)
{
    if (needed <= m_nCapacity)
        return;
    if (needed > m_nMost)
        throw std::length_error("CGrowingBuffer would pass its most");
    std::size_t capacity = m_nCapacity == 0 ? kFirstCapacity : m_nCapacity;
    while (capacity < needed)
        capacity += capacity / 2;
    capacity = std::min(capacity, m_nMost);
    if (capacity <= kMostHeap) {
        auto heap = std::make_unique_for_overwrite<char[]>(capacity);
        if (used != 0)
            std::memcpy(heap.get(), m_pBytes, used);
        m_pHeap = std::move(heap);
        m_pBytes = m_pHeap.get();
        m_nCapacity = capacity;
        return;
    }
    const std::size_t commit = ReserveSize(capacity);
    if (m_nReserved != 0 && commit <= m_nReserved) {
        CommitRange(m_pBytes, commit, m_bHugePages);
        m_nCapacity = std::min(commit, m_nMost);
        return;
    }
    const Range range = ReserveFor(commit, m_nMost);
    try {
        CommitRange(range.bytes, commit, m_bHugePages);
    } catch (...) {
        UnmapRange(range.bytes, range.size);
        throw;
    }
    if (used != 0)
        std::memcpy(range.bytes, m_pBytes, used);
    ReleaseRange();
    m_pHeap.reset();
    m_pBytes = range.bytes;
    m_nReserved = range.size;
    m_nCapacity = std::min(commit, m_nMost);
}

void CGrowingBuffer::Clear()
{
    ReleaseRange();
    m_pHeap.reset();
    m_pBytes = nullptr;
    m_nCapacity = 0;
}

} // namespace markhaul
