#pragma once

#include <string>

#include "platform/Expected.h"

namespace markhaul {

// Where the running executable's own file is, asked of the system once per process.
const Expected<std::string>& OwnExecutablePath();

} // namespace markhaul
