#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Expected.h"

namespace markhaul::keeper {

// No address list comes near this; a larger announcement is a broken or hostile launcher, and
// the keeper must not reserve memory for it.
inline constexpr std::uint64_t kMaxTextBytes = std::uint64_t{1} << 30;

// Reads up to capacity bytes into buffer; gives the count, 0 at the end of the input.
using ByteReader = std::function<Expected<std::size_t>(char* buffer, std::size_t capacity)>;

// Why the keeper does not take the text, as the launcher shows it.
struct Refusal {
    std::string reason;
};

// The input is the 8-byte little-endian length, then exactly that many bytes, then its end;
// the text is taken only when exactly the announced bytes came, then the end of the input.
// The text goes into one string reserved to the announced size as it arrives; when the system has no
// memory for it, the text is refused unread.
Expected<std::string, Refusal> ReadAnnouncedText(const ByteReader& read, std::uint64_t limit = kMaxTextBytes);

} // namespace markhaul::keeper
