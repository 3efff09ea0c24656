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

    std::size_t GetSize() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }
    std::string_view operator[](std::size_t index) const;
    std::string_view GetAt(std::size_t index) const { return (*this)[index]; }

    std::vector<std::string> ToVector() const;

private:
    struct Entry {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity;
        std::size_t used;
    };

    std::deque<Entry> m_entries;
    std::vector<Block> m_blocks;
};

} // namespace markhaul
