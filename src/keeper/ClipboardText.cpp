/*
 * Turns UTF-8 into one-byte characters in a single pass. The loop asks a strict decoder for the
 * sequence at its position, writes exactly one byte for the answer and moves on by the length
 * decoded.
 */
#include "keeper/ClipboardText.h"

#include <cstdint>

namespace markhaul::keeper {

namespace {

// Length of the well-formed sequence at text[pos] and its code point, or 0 when malformed.
std::size_t DecodeOne(std::string_view text, std::size_t pos, std::uint32_t& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // never reads past it.
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, values past U+10FFFF and surrogates: C0 80 decodes to 0, below the
    // minimum 0x80.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string Latin1FromUtf8(std::string_view utf8)
{
    std::string latin1;
    latin1.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeOne(utf8, pos, codePoint);
        if (length == 0) {
            latin1 += '?';
            // Only one byte is skipped, so decoding can resume at a valid character right behind a
            // bad lead.
            ++pos;
            continue;
        }
        // C3 A9 gives 0xE9 and stays one byte; E2 82 AC gives 0x20AC and becomes a single '?'.
        latin1 += codePoint <= 0xFF ? static_cast<char>(codePoint) : '?';
        pos += length;
    }
    return latin1;
}

} // namespace markhaul::keeper
