#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace markhaul::keeper {

// No address list comes near this; a larger announcement is a broken or hostile launcher, and
// the keeper must not reserve memory for it.
inline constexpr std::uint64_t kMaxTextBytes = std::uint64_t{1} << 30;

// Reads up to capacity bytes into buffer; returns the count, 0 at the end of the input, -1 on an error.
using ByteReader = std::function<std::ptrdiff_t(char* buffer, std::size_t capacity)>;

struct ReceivedText {
    bool complete = false; // exactly the announced bytes came, then the end of the input
    std::string text;      // the text, when complete
    std::string refusal;   // why not, as the launcher shows it, when not complete
};

// The input is the 8-byte little-endian length, then exactly that many bytes, then its end.
// The text goes into one string reserved to the announced size as it arrives; when the system has no
// memory for it, the text is refused unread.
ReceivedText ReadAnnouncedText(const ByteReader& read, std::uint64_t limit = kMaxTextBytes);

} // namespace markhaul::keeper
