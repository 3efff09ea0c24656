#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace markhaul {

// An append-only list of 8-bit strings, packed: the bytes of all entries share large blocks, so
// that a list of hundreds of thousands of short strings costs its bytes and a few bytes each,
// and nothing is copied as it grows.
class CStringArray {
public:
    CStringArray() = default;
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;

    void Add(std::string_view text);
    void RemoveAll();

    std::size_t GetSize() const { return m_offsets.size(); }
    bool IsEmpty() const { return m_offsets.empty(); }
    std::string_view operator[](std::size_t index) const;
    std::string_view GetAt(std::size_t index) const { return (*this)[index]; }

    std::vector<std::string> ToVector() const;

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity;
        std::size_t used;
        std::size_t firstEntry; // entries fill blocks in order: this block's are firstEntry onwards
    };

    // Where each entry starts in its block; it ends where the next one in the block begins, or
    // where the block's bytes end. Four bytes an entry is most of what the list costs beyond
    // the text itself.
    std::deque<std::uint32_t> m_offsets;
    std::vector<Block> m_blocks;
};

} // namespace markhaul
