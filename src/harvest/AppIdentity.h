#pragma once

#include <string>

namespace markhaul {

// The name both windows, the terminal and the message boxes go by when the executable's own
// file name cannot tell it.
inline constexpr const char* kDefaultAppName = "Markhaul";

// The application is named after its executable's file name without extension.
std::string AppNameFromPath(const std::string& executablePath);
// Help lives beside the executable, in a file of the same stem with the extension .HLP.
std::string HelpFileFromPath(const std::string& executablePath);

} // namespace markhaul
