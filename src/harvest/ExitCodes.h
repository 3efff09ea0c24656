#pragma once

namespace markhaul {

// The process's exit status, from the window and from the terminal alike.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // a failure was reported, or an output could not be written
inline constexpr int kExitUsage = 2;  // the command line was not understood; nothing was done

} // namespace markhaul
