#pragma once

#include <string>
#include <string_view>

namespace markhaul::keeper {

// The Latin-1 form the legacy STRING target carries: every code point above U+00FF becomes '?',
// and so does every byte of a malformed UTF-8 sequence.
std::string Latin1FromUtf8(std::string_view utf8);

} // namespace markhaul::keeper
