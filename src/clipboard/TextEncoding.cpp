/*
 * Converts text between Windows-1252, UTF-8 and Latin-1 by byte arithmetic alone, with no locale
 * or system converter. On the way to UTF-8 each input byte becomes one code point, through a table
 * for 0x80..0x9F and by its own value elsewhere, and is then appended as one to three bytes. On
 * the way to Latin-1 a strict decoder takes one sequence at a time and leaves it to its caller to
 * step over a malformed one.
 */
#include "clipboard/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace markhaul {
namespace {

// 0x80..0x9F; the unassigned bytes map to the C1 control of the same value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The callers pass only table entries and byte values, none of them a surrogate, so one unit is
// one whole code point and three bytes are enough.
void AppendUtf8(std::string& out, char16_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // Byte 0x80 arrives here as 0x20AC and leaves as E2 82 AC.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void AppendWindows1252AsUtf8(std::string& out, std::string_view text)
{
    for (char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and miss the table's range.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x80 && byte < 0xA0)
            AppendUtf8(out, kHighControls[byte - 0x80]);
        else
            AppendUtf8(out, byte);
    }
}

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
    // Checked before the loop reads on, so a sequence cut off by the end of the text counts as
    // malformed.
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Each code point has one valid form: C0 80 decodes to 0, below the two-byte minimum of 0x80,
    // and is refused. Surrogates and values past U+10FFFF are refused too.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool IsAscii(std::string_view text)
{
    // No early exit: the whole text in one loop the compiler can vectorise.
    unsigned char any = 0;
    for (const char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

void PassOnAsUtf8(std::span<const std::string_view> windows1252Pieces,
                  const std::function<void(std::span<const std::string_view> utf8Pieces)>& take)
{
    // With no pieces at all this holds as well, and take is still called once, with an empty span.
    if (std::ranges::all_of(windows1252Pieces, IsAscii)) {
        take(windows1252Pieces);
        return;
    }
    std::string utf8;
    for (std::string_view piece : windows1252Pieces)
        AppendWindows1252AsUtf8(utf8, piece);
    // The view points into the local string, so take must be done with it, or have copied it,
    // before it returns.
    const std::string_view whole = utf8;
    take({&whole, 1});
}

std::string Windows1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendWindows1252AsUtf8(out, text);
    return out;
}

std::string Latin1FromUtf8(std::string_view utf8)
{
    std::string latin1;
    // Enough for any input, as each output character uses up at least one input byte.
    latin1.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeOne(utf8, pos, codePoint);
        if (length == 0) {
            latin1 += '?';
            ++pos;
            continue;
        }
        latin1 += codePoint <= 0xFF ? static_cast<char>(codePoint) : '?';
        pos += length;
    }
    return latin1;
}

} // namespace markhaul
