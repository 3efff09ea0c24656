#pragma once

#include <cstddef>
#include <memory>

namespace markhaul {

// Bytes that are appended to and may grow long, such as a list's text and its index. Short,
// they are on the heap. Past that, their addresses are reserved once for the most they may hold
// and made writable as they grow (on Linux in whole huge pages, advised as such), so that a long
// buffer is never copied as it grows and costs a few page faults, not one every 4 KiB. Under an
// address-space limit (ulimit -v) that refuses the whole range, a smaller one is taken, and the
// bytes move when they outgrow it.
class CGrowingBuffer {
public:
    // Huge pages suit bytes that grow well past one (2 MiB); for far smaller ones they are declined,
    // as most of each would lie idle.
    CGrowingBuffer(std::size_t most, bool hugePages);
    ~CGrowingBuffer();
    CGrowingBuffer(const CGrowingBuffer&) = delete;
    CGrowingBuffer& operator=(const CGrowingBuffer&) = delete;

    char* GetData() const { return m_pBytes; }
    std::size_t GetCapacity() const { return m_nCapacity; }
    // Makes room for at least needed bytes and keeps the first used ones, which may move.
    // Throws std::length_error past the most, std::bad_alloc when the memory cannot be had;
    // either way the buffer is left as it was.
    void Reserve(std::size_t needed, std::size_t used);
    // Gives every byte back.
    void Clear();

private:
    void ReleaseRange();

    std::size_t m_nMost;
    bool m_bHugePages;
    char* m_pBytes = nullptr;
    std::unique_ptr<char[]> m_pHeap;
    std::size_t m_nCapacity = 0;
    std::size_t m_nReserved = 0; // the range's size; 0 while on the heap
};

} // namespace markhaul
