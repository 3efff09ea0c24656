#pragma once

#include <chrono>
#include <optional>

#include <sys/types.h>

namespace markhaul {

// Waits for a child of this process to end and returns its wait status. One still running at
// the deadline is killed and reaped, so that the caller is left no child; then, as when the
// child cannot be waited for at all, there is no status.
std::optional<int> ReapChildWithin(pid_t child, std::chrono::steady_clock::time_point deadline);

} // namespace markhaul
