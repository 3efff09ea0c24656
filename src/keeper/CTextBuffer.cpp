/*
 * Holds bytes in memory mapped from the system: ordinary pages for small sizes, whole huge pages
 * once the rounded size reaches one. Make gives nullopt when rounding overflows or mapping fails;
 * otherwise the returned object is the sole owner, and moves pass the mapping on until Release
 * unmaps it.
 */
#include "keeper/CTextBuffer.h"
#include "platform/posix/HugePageMapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace markhaul::keeper {
namespace {

// 5000 with a unit of 4096 gives 8192. A size near the type's maximum wraps to a smaller result,
// which Make detects by comparing with size.
std::size_t RoundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

char* MapAnonymous(std::size_t size)
{
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
}

} // namespace

std::optional<CTextBuffer> CTextBuffer::Make(std::size_t size)
{
    // mmap rejects a zero length, so an empty buffer has no mapping.
    if (size == 0)
        return CTextBuffer();
    const long page = sysconf(_SC_PAGESIZE);
    std::size_t mapped = RoundUp(size, page > 0 ? static_cast<std::size_t>(page) : 4096);
    if (mapped < size)
        return std::nullopt;
    if (mapped < kHugePage) {
        char* const bytes = MapAnonymous(mapped);
        if (bytes == nullptr)
            return std::nullopt;
        return CTextBuffer(bytes, size, mapped);
    }

    // Whole huge pages, each one fault instead of 512.
    mapped = RoundUp(size, kHugePage);
    if (mapped < size)
        return std::nullopt;
    char* const aligned = MapOnHugePageBoundary(mapped, PROT_READ | PROT_WRITE);
    if (aligned == nullptr)
        return std::nullopt;
#ifdef MADV_HUGEPAGE
    madvise(aligned, mapped, MADV_HUGEPAGE); // advice only
#endif
    return CTextBuffer(aligned, size, mapped);
}

CTextBuffer::~CTextBuffer() { Release(); }

// The source is left null, so its destructor unmaps nothing.
CTextBuffer::CTextBuffer(CTextBuffer&& other) noexcept
    : m_pBytes(std::exchange(other.m_pBytes, nullptr)),
      m_nSize(std::exchange(other.m_nSize, 0)),
      m_nMapped(std::exchange(other.m_nMapped, 0))
{
}

CTextBuffer& CTextBuffer::operator=(CTextBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        m_pBytes = std::exchange(other.m_pBytes, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
        m_nMapped = std::exchange(other.m_nMapped, 0);
    }
    return *this;
}

void CTextBuffer::Release()
{
    // Unmapping takes the rounded length, not the requested size.
    if (m_pBytes != nullptr)
        munmap(m_pBytes, m_nMapped);
    m_pBytes = nullptr;
    m_nSize = 0;
    m_nMapped = 0;
}

} // namespace markhaul::keeper
