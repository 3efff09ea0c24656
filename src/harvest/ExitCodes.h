#pragma once

namespace markhaul {

// The process's exit status, from the window and from the terminal alike.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1; // a failure was reported, or an output could not be written
inline constexpr int EXIT_USAGE = 2;  // the command line was not understood; nothing was done

} // namespace markhaul
