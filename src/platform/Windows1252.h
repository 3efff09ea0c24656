#pragma once

#include <string>
#include <string_view>

namespace markhaul {

// Decodes 8-bit Windows-1252 text to UTF-8. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same value, as Windows does.
std::string Windows1252ToUtf8(std::string_view text);

} // namespace markhaul
