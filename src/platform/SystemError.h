#pragma once

#include <string>

namespace markhaul {

// The operating system's own text for one of its error codes (errno on Linux, GetLastError()
// on Windows), without a final line end.
std::string SystemErrorText(int osError);

} // namespace markhaul
