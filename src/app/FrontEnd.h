#pragma once

#include <functional>
#include <optional>
#include <string>

namespace markhaul {

// Whether this session can have a window, decided before Qt touches the display.
struct FrontEndChoice {
    bool window = false;
    // Set when the window needs a platform Qt would not pick by itself.
    std::optional<std::string> platform;
    // Why there is no window, for the terminal front end's messages.
    std::string noDisplayReason;
    // The server the window will wait on, e.g. "the X display :0"; empty where none is needed.
    std::string display;
};

// What the front end choice looks at, replaceable for tests.
struct FrontEndSurroundings {
    std::function<std::optional<std::string>(const char* name)> env;
    std::function<bool(const std::string& display)> x11Reachable;
    std::function<bool(const std::string& socket)> waylandReachable;
    std::function<bool(const std::string& platform)> pluginInstalled;
};

FrontEndChoice ChooseFrontEnd(const FrontEndSurroundings& around);
// The choice for this process: its environment, real connection attempts, Qt's plugin folders.
// connecting is told of each server before a connection to it is tried.
FrontEndChoice ChooseFrontEnd(const std::function<void(const std::string& server)>& connecting = {});

} // namespace markhaul
