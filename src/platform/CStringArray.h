#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace markhaul {

// An append-only list of 8-bit strings, kept in the byte form it is written in: each entry is
// followed by the list's terminator (a line end, say), so that stretches of the list go out as
// they lie. The text is held in blocks that never move, so that a long list is never copied as
// it grows nor held twice; an entry lies whole in one block. Blocks grow from a few kilobytes
// to whole huge pages, advised as such.
class CStringArray {
public:
    explicit CStringArray(std::string_view terminator = {});
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;

    // Adds one entry made of these pieces, one after the other. Throws CMemoryException when
    // the list cannot grow; it then holds what it held before.
    void Add(std::span<const std::string_view> pieces);
    void Add(std::initializer_list<std::string_view> pieces) { Add(std::span(pieces.begin(), pieces.size())); }
    void Add(std::string_view text) { Add({text}); }
    void RemoveAll();

    // The number of entries.
    std::size_t GetSize() const { return m_offsets.size(); }
    bool IsEmpty() const { return m_offsets.empty(); }
    // The entry, without the terminator.
    std::string_view operator[](std::size_t index) const;
    std::string_view GetAt(std::size_t index) const { return (*this)[index]; }

    // Where entry index begins in the whole text (every entry followed by the terminator);
    // GetTextOffset(GetSize()) is the text's length.
    std::size_t GetTextOffset(std::size_t index) const { return index < GetSize() ? m_offsets[index] : m_nUsed; }
    // The text of entries [first, end), each followed by the terminator, in the pieces it lies in.
    std::vector<std::string_view> GetTextPieces(std::size_t first, std::size_t end) const;
    // Whether some entry holds an LF byte; the terminator does not count. Scans the text.
    bool HasLineFeed() const;

    std::vector<std::string> ToVector() const;

private:
    struct Release {
        std::align_val_t alignment;
        void operator()(char* bytes) const { ::operator delete[](bytes, alignment); }
    };
    using Bytes = std::unique_ptr<char[], Release>;
    static Bytes Allocate(std::size_t size);

    struct Block {
        Bytes bytes;
        std::size_t size = 0;
        std::size_t used = 0;
        std::size_t start = 0; // where its first byte lies in the whole text
    };
    const Block& BlockAt(std::size_t offset) const;

    std::string m_strTerminator;
    std::vector<Block> m_blocks;
    std::vector<std::size_t> m_offsets; // where each entry begins in the whole text
    std::size_t m_nUsed = 0;            // the whole text's length
};

} // namespace markhaul
