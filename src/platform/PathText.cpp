/*
 * Small helpers for path text that work on bytes, whatever the locale.
 */
#include "platform/PathText.h"

namespace markhaul {

std::string WithTrailingBackslash(std::string directory)
{
    if (!directory.empty() && directory.back() != '\\')
        directory += '\\';
    return directory;
}

std::string AsciiUpper(std::string_view text)
{
    std::string upper(text);
    // Bytes from 0x80 up fail the range test whether char is signed or not.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

} // namespace markhaul
