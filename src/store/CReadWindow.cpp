#include "store/CReadWindow.h"

#include <algorithm>
#include <cstring>

namespace markhaul {

std::uint32_t ReadFixedDirect(CFile& file, std::int32_t position, std::span<std::uint8_t> out)
{
    const auto size = static_cast<std::uint32_t>(out.size());
    const std::uint32_t delivered = file.ReadAt(position, out.data(), size);
    std::fill(out.begin() + delivered, out.end(), std::uint8_t{0});
    return delivered;
}

void CReadWindow::Drop()
{
    m_bValid = false;
    m_nHeld = 0;
    m_nextSize = m_windowSize;
    // Only a buffer made for one oversized request is not worth keeping.
    if (m_nCapacity > m_largestSize) {
        m_pData.reset();
        m_nCapacity = 0;
    }
}

std::span<const std::uint8_t> CReadWindow::View(CFile& file, std::int32_t position, std::uint32_t size)
{
    file.Seek(position); // throws for a negative position, as a direct read would
    const auto start = static_cast<std::uint64_t>(position);
    const std::uint64_t end = start + size;

    const bool covered = m_bValid && start >= m_start && (end <= m_start + m_nHeld || m_bReachedEnd);
    if (!covered) {
        // The store walks records and blocks upwards, so the window starts at the request,
        // aligned down to a block.
        const std::uint64_t windowStart = start & ~std::uint64_t{511};
        // A read that goes on less than a window past the last one's end is read in a larger
        // window; after a jump the next window is as small as the first, and wastes as little.
        if (m_bValid)
            m_nextSize = windowStart >= m_start && windowStart < m_start + m_nHeld + m_nextSize
                             ? std::min(m_nextSize * 2, m_largestSize)
                             : m_windowSize;
        const auto length = static_cast<std::uint32_t>(std::max<std::uint64_t>(m_nextSize, end - windowStart));
        if (m_nCapacity < length) {
            m_pData.reset();
            m_pData = std::make_unique_for_overwrite<std::uint8_t[]>(length);
            m_nCapacity = length;
        }
        m_bValid = false;
        m_nHeld = 0;
        const std::uint32_t got = file.ReadAt(static_cast<std::int32_t>(windowStart), m_pData.get(), length);
        m_nHeld = got;
        m_start = windowStart;
        m_bReachedEnd = got < length;
        m_bValid = true;
    }

    const std::uint64_t available = m_start + m_nHeld > start ? m_start + m_nHeld - start : 0;
    const auto delivered = static_cast<std::size_t>(std::min<std::uint64_t>(available, size));
    if (delivered == 0)
        return {};
    return {m_pData.get() + (start - m_start), delivered};
}

std::uint32_t CReadWindow::ReadFixed(CFile& file, std::int32_t position, std::span<std::uint8_t> out)
{
    const std::span<const std::uint8_t> held = View(file, position, static_cast<std::uint32_t>(out.size()));
    if (!held.empty())
        std::memcpy(out.data(), held.data(), held.size());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(held.size()), out.end(), std::uint8_t{0});
    return static_cast<std::uint32_t>(held.size());
}

} // namespace markhaul
