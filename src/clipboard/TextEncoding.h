#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace markhaul {

// Whether every byte is below 0x80: such text reads the same in Windows-1252, Latin-1 and UTF-8.
bool IsAscii(std::string_view text);

// Decodes 8-bit Windows-1252 text to UTF-8. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same value, as Windows does.
std::string Windows1252ToUtf8(std::string_view text);

// Hands 8-bit Windows-1252 text, in pieces, to take as UTF-8: ASCII, as every list whose group
// names are percent-encoded is, in its pieces and without a copy; anything else decoded into one.
void PassOnAsUtf8(std::span<const std::string_view> windows1252Pieces,
                  const std::function<void(std::span<const std::string_view> utf8Pieces)>& take);

// The Latin-1 form the legacy STRING target carries: every code point above U+00FF becomes '?',
// and so does every byte of a malformed UTF-8 sequence.
std::string Latin1FromUtf8(std::string_view utf8);

} // namespace markhaul
