#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace markhaul {

// An integer field as the newsreader stores it: little-endian bytes, any alignment.
// Signed values are assembled in unsigned arithmetic and converted once.
template <typename T>
struct LittleEndian {
    static_assert(std::is_integral_v<T>);
    using Unsigned = std::make_unsigned_t<T>;

    std::array<std::uint8_t, sizeof(T)> bytes{};

    T value() const noexcept
    {
        Unsigned v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // One load: the byte loop below is not folded into one by every compiler, and this
            // runs for every article read.
            std::memcpy(&v, bytes.data(), sizeof v);
        } else {
            for (std::size_t i = sizeof(T); i-- > 0;)
                v = static_cast<Unsigned>((v << 8) | bytes[i]);
        }
        return static_cast<T>(v);
    }

    void set(T value) noexcept
    {
        auto v = static_cast<Unsigned>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i, v = static_cast<Unsigned>(v >> 8))
            bytes[i] = static_cast<std::uint8_t>(v & 0xFF);
    }

    static LittleEndian at(const std::uint8_t* data) noexcept
    {
        LittleEndian field;
        std::memcpy(field.bytes.data(), data, sizeof(T));
        return field;
    }
};

using ulittle32_t = LittleEndian<std::uint32_t>;
using little32_t = LittleEndian<std::int32_t>;
using little16_t = LittleEndian<std::int16_t>;

static_assert(sizeof(ulittle32_t) == 4 && alignof(ulittle32_t) == 1);

// 32-bit wrap-around arithmetic for file positions, handed to Seek as signed.
constexpr std::int32_t WrapPosition(std::uint32_t unsignedPosition) noexcept
{
    return static_cast<std::int32_t>(unsignedPosition);
}

} // namespace markhaul
