/*
 * Copies strerror's text, whose buffer a later call may overwrite.
 */
#include "platform/SystemError.h"

#include <cstring>

namespace markhaul {

std::string SystemErrorText(int osError) { return std::strerror(osError); }

} // namespace markhaul
