#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace markhaul::keeper {

// One text's bytes in anonymous memory of their own: pages never written cost nothing, and a text
// of megabytes lies on huge pages where the system lends them, each one fault instead of 512.
class CTextBuffer {
public:
    CTextBuffer() = default;
    ~CTextBuffer();
    CTextBuffer(CTextBuffer&& other) noexcept;
    CTextBuffer& operator=(CTextBuffer&& other) noexcept;
    CTextBuffer(const CTextBuffer&) = delete;
    CTextBuffer& operator=(const CTextBuffer&) = delete;

    // size writable bytes, or nothing when the system will not map them. An empty text maps nothing.
    static std::optional<CTextBuffer> Make(std::size_t size);

    char* GetData() { return m_pBytes; }
    std::size_t GetSize() const { return m_nSize; }
    std::string_view GetText() const { return {m_pBytes, m_nSize}; }

private:
    CTextBuffer(char* bytes, std::size_t size, std::size_t mapped) : m_pBytes(bytes), m_nSize(size), m_nMapped(mapped)
    {
    }
    void Release();

    char* m_pBytes = nullptr;
    std::size_t m_nSize = 0;
    std::size_t m_nMapped = 0; // what is unmapped at the end, from m_pBytes on
};

} // namespace markhaul::keeper
