#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/CFile.h"

namespace markhaul {

// The store's windowed reads: a fixed-size read at a signed 32-bit position, the bytes the file
// does not deliver counted as zero, and a negative position a file error. The store also reads
// without a window (ReadFixed below) and straight through CFile::ReadAt (the catalogue's group
// names, an article's trailer).
//
// Reads are served from one window of the file, so that records and blocks lying close
// together cost one system call. While each read lands less than a window past where the last
// window ended, the window doubles, up to largestSize, so that a file read from end to end
// costs few and large calls; a read elsewhere starts again at windowSize, so a jump wastes
// little. The bytes live no longer than the open group: Drop() forgets them (the article store
// drops the window whenever it opens or closes a group), but keeps the buffer for the next file.
class CReadWindow {
public:
    explicit CReadWindow(std::uint32_t windowSize = 64 * 1024, std::uint32_t largestSize = 256 * 1024)
        : m_windowSize(windowSize), m_largestSize(std::max(windowSize, largestSize)), m_nextSize(windowSize)
    {
    }

    // Fills out with the bytes at position; returns how many the file really held.
    std::uint32_t ReadFixed(CFile& file, std::int32_t position, std::span<std::uint8_t> out);

    // The same read without the copy: the bytes of [position, position + size) that the file
    // holds, inside the window. Valid until the next read through this window or Drop().
    std::span<const std::uint8_t> View(CFile& file, std::int32_t position, std::uint32_t size);

    void Drop();

private:
    std::uint32_t m_windowSize;
    std::uint32_t m_largestSize;
    std::uint32_t m_nextSize; // of the next window read
    // Not zeroed when made: only the bytes the file delivered are ever read from it.
    std::unique_ptr<std::uint8_t[]> m_pData;
    std::size_t m_nCapacity = 0;
    std::size_t m_nHeld = 0;
    std::uint64_t m_start = 0;
    bool m_bValid = false;
    bool m_bReachedEnd = false; // the file ended inside the window when it was read
};

// ReadFixed's contract without a window: one system call per read.
std::uint32_t ReadFixedDirect(CFile& file, std::int32_t position, std::span<std::uint8_t> out);

} // namespace markhaul
