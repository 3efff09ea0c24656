/*
 * Turns a Windows error code into the system's message, or a numbered text without one.
 */
#include "platform/SystemError.h"

#include <windows.h>

namespace markhaul {

std::string SystemErrorText(int osError)
{
    char text[512];
    // No arguments are passed, so inserts such as %1 must stay unexpanded.
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                    static_cast<DWORD>(osError), 0, text, sizeof text, nullptr);
    // System messages usually end in a line break.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
        --length;
    if (length == 0)
        return "system error " + std::to_string(static_cast<DWORD>(osError));
    return std::string(text, length);
}

} // namespace markhaul
