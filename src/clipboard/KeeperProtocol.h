#pragma once

#include <string_view>

// What the launcher (CClipboardKeeper) and the keeper executable agree on. Both sides include
// this header, so the two can never drift apart.
namespace markhaul::keeper {

inline constexpr std::string_view kExecutableName = "markhaul-clipboard-keeper";
// The keeper refuses to run without it, so that starting it by hand does not wait on fd 3.
inline constexpr std::string_view kServeArgument = "--serve-clipboard";

// The launcher writes the UTF-8 text to this descriptor and closes it.
inline constexpr int kDataFd = 3;
// The keeper answers on this one: kOwned, or kRefused followed by the reason and a newline.
inline constexpr int kStatusFd = 4;
inline constexpr std::string_view kOwned = "OK\n";
inline constexpr std::string_view kRefused = "ERR ";
// Written by the launcher's child instead of a reply when exec fails, followed by errno as an int.
inline constexpr char kExecFailed = 'X';

// The launcher gives up waiting for a reply after this long.
inline constexpr int kConfirmTimeoutMs = 5000;
// A keeper that has not replied by then ends itself: nobody is waiting for it any more.
inline constexpr unsigned kStartupLimitSeconds = 10;

} // namespace markhaul::keeper
