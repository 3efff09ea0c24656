#pragma once

#include <string>
#include <string_view>

namespace markhaul {

// Appends one backslash unless the text is empty or already ends in one.
std::string WithTrailingBackslash(std::string directory);

// Upper-cases the ASCII letters only; other bytes pass unchanged.
std::string AsciiUpper(std::string_view text);

} // namespace markhaul
