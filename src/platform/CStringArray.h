#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace markhaul {

// An append-only list of 8-bit strings, kept in the byte form it is written in: the entries lie
// one after the other in one buffer, each followed by the list's terminator (a line end, say),
// so that the whole list can be handed on as one piece of text without being copied, and a
// list of hundreds of thousands of short strings costs its bytes and four bytes an entry.
class CStringArray {
public:
    explicit CStringArray(std::string_view terminator = {});
    ~CStringArray();
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;

    void Add(std::string_view text) { Add({text}); }
    // Adds one entry made of these pieces, one after the other.
    void Add(std::initializer_list<std::string_view> pieces);
    // Adds an entry of length bytes, followed by the terminator, and returns where its bytes go:
    // the caller writes all of them before the list is read or changed again. For callers that
    // build entries from many small pieces without a copy loop of their own.
    char* AddBlank(std::size_t length);
    void RemoveAll();

    std::size_t GetSize() const { return m_offsets.size(); }
    bool IsEmpty() const { return m_offsets.empty(); }
    // The entry, without the terminator.
    std::string_view operator[](std::size_t index) const;
    std::string_view GetAt(std::size_t index) const { return (*this)[index]; }

    // Every entry followed by the terminator, in list order: valid until the list changes.
    std::string_view GetText() const { return {m_pBytes, m_nUsed}; }
    // Where entry index begins in GetText(); GetSize() gives the text's length.
    std::size_t GetTextOffset(std::size_t index) const { return index < m_offsets.size() ? m_offsets[index] : m_nUsed; }
    // Whether some entry holds an LF byte; the terminator does not count. Scans the text.
    bool HasLineFeed() const;

    std::vector<std::string> ToVector() const;

private:
    void Grow(std::size_t needed);
    void ReleaseReserved();

    std::string m_strTerminator;
    // A short list's text is on the heap (m_pHeapText); a longer one's in addresses reserved
    // once, where it grows in place and never moves again, unless the system would reserve
    // less than the longest text (then m_nReserved is less, and the text moves past it).
    char* m_pBytes = nullptr;
    std::unique_ptr<char[]> m_pHeapText;
    std::size_t m_nUsed = 0;
    std::size_t m_nCapacity = 0;
    std::size_t m_nReserved = 0;
    std::vector<std::uint32_t> m_offsets; // where each entry starts
};

} // namespace markhaul
