#pragma once

#include <chrono>

#include <sys/types.h>

#include "platform/Expected.h"

namespace markhaul {

// Waits for a child of this process to end and gives its wait status. One still running at the
// deadline is killed and reaped, so that the caller is left no child; then, as when the child
// cannot be waited for at all, there is no status but the Failure (ETIMEDOUT, or waitpid's).
Expected<int> ReapChildWithin(pid_t child, std::chrono::steady_clock::time_point deadline);

} // namespace markhaul
