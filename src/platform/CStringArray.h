#pragma once

#include "platform/CGrowingBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

    std::size_t GetSize() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    // The entry, without the terminator.
    std::string_view operator[](std::size_t index) const;
    std::string_view GetAt(std::size_t index) const { return (*this)[index]; }

    // Every entry followed by the terminator, in list order: valid until the list changes.
    std::string_view GetText() const { return {m_text.GetData(), m_nUsed}; }
    // Where entry index begins in GetText(); GetSize() gives the text's length.
    std::size_t GetTextOffset(std::size_t index) const { return index < m_nCount ? OffsetAt(index) : m_nUsed; }
    // Whether some entry holds an LF byte; the terminator does not count. Scans the text.
    bool HasLineFeed() const;

    std::vector<std::string> ToVector() const;

private:
    std::size_t OffsetAt(std::size_t index) const
    {
        std::uint32_t offset = 0;
        std::memcpy(&offset, m_offsets.GetData() + index * sizeof offset, sizeof offset);
        return offset;
    }

    std::string m_strTerminator;
    CGrowingBuffer m_text;
    CGrowingBuffer m_offsets; // where each entry starts, four bytes each
    std::size_t m_nUsed = 0;  // bytes of text
    std::size_t m_nCount = 0; // entries
};

} // namespace markhaul
