/*
 * Decides whether the session can have a window, and on which display server, before Qt is
 * started. The public overload taking a callback fills a set of probes with the real environment,
 * plugin folders and connection attempts, and hands them to the other overload, which holds the
 * whole decision and touches the system only through those probes. A platform requested in the
 * environment is tried alone; otherwise X comes first and Wayland second. The result carries
 * either a usable front end or a sentence on why there is none.
 */
#include "app/FrontEnd.h"

#include <QLibraryInfo>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace markhaul {
namespace {

namespace fs = std::filesystem;

// Keeps empty parts, so "a;;b" gives "a", "" and "b", and an empty text gives one empty part;
// callers skip the empty ones.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // On the last part end is npos, and substr cuts the oversized length off at the end of the
        // text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Where Qt looks for platform plugins before an application object exists.
bool PlatformPluginInstalled(const std::string& platform)
{
    std::vector<fs::path> folders;
    // This variable names the plugin folder itself, while the folders of QT_PLUGIN_PATH hold a
    // "platforms" subfolder.
    if (const char* exact = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"); exact != nullptr && *exact != '\0')
        folders.emplace_back(exact);
    if (const char* extra = std::getenv("QT_PLUGIN_PATH"); extra != nullptr)
        for (const std::string& folder : Split(extra, ':'))
            if (!folder.empty())
                folders.push_back(fs::path(folder) / "platforms");
    folders.push_back(fs::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms");

    const std::string prefix = "libq" + platform;
    for (const fs::path& folder : folders) {
        std::error_code error;
        // A folder that is missing or unreadable sets error instead of throwing, which ends this
        // loop and moves on to the next folder.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // A prefix match, so that "wayland" also accepts names such as libqwayland-egl.so.
            if (name.starts_with(prefix) && name.ends_with(".so"))
                return true;
        }
    }
    return false;
}

// The same connection Qt's xcb platform would make, so that an unreachable or refusing server
// is found here rather than by Qt aborting the process.
bool X11DisplayReachable(const std::string& display)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr)
        return false;
    XCloseDisplay(connection);
    return true;
}

bool WaylandSocketReachable(const std::string& name)
{
    // A relative name lies in the runtime folder: "wayland-0" under /run/user/1000 becomes
    // /run/user/1000/wayland-0. An absolute one is used as it stands.
    std::string path = name;
    if (!path.starts_with('/')) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0')
            return false;
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    // A path of exactly the array's size is refused too, since the zeroed address must keep one
    // byte as terminator after the copy.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

FrontEndChoice ChooseFrontEnd(const FrontEndSurroundings& around)
{
    // Unset and empty variables count the same from here on.
    const auto get = [&around](const char* name) { return around.env(name).value_or(std::string()); };
    const std::string display = get("DISPLAY");
    const std::string wayland = get("WAYLAND_DISPLAY");
    const std::string requested = get("QT_QPA_PLATFORM");

    // Holds the answer once known, so a list naming xcb twice connects to the X server only once.
    std::optional<bool> x11;
    const auto x11Usable = [&] {
        if (!x11)
            x11 = !display.empty() && around.pluginInstalled("xcb") && around.x11Reachable(display);
        return *x11;
    };
    const auto waylandUsable = [&](const std::string& platform) {
        // The connection comes last, so no server is contacted when the variable or the plugin is
        // missing.
        return !wayland.empty() && around.pluginInstalled(platform) && around.waylandReachable(wayland);
    };
    // Works by elimination: once both servers were tried in vain, a set variable and an installed
    // plugin leave the connection as the cause.
    const auto whyNot = [&]() -> std::string {
        std::string reason;
        if (display.empty())
            reason = "DISPLAY is not set";
        else if (!around.pluginInstalled("xcb"))
            reason = "Qt's xcb platform plugin is not installed";
        else
            reason = "cannot connect to the X display " + display;
        if (wayland.empty())
            return reason;
        if (!around.pluginInstalled("wayland"))
            return reason + ", and Qt's Wayland platform plugin is not installed";
        return reason + ", and cannot connect to the Wayland display " + wayland;
    };

    FrontEndChoice choice;
    if (!requested.empty()) {
        for (const std::string& candidate : Split(requested, ';')) {
            // Drops the platform's options: "offscreen:a=b" is looked up as "offscreen".
            const std::string name = candidate.substr(0, candidate.find(':'));
            bool usable;
            if (name.empty())
                continue;
            if (name == "xcb")
                usable = x11Usable();
            else if (name.starts_with("wayland"))
                usable = waylandUsable(name);
            else
                usable = around.pluginInstalled(name); // offscreen, minimal, vnc...: no display needed
            if (usable) {
                // The platform field stays unset, since Qt reads the requested list from the
                // environment itself.
                choice.window = true;
                if (name == "xcb")
                    choice.display = "the X display " + display;
                else if (name.starts_with("wayland"))
                    choice.display = "the Wayland display " + wayland;
                return choice;
            }
        }
        // A request that cannot be met ends here, without falling back to a server that was not
        // asked for.
        choice.noDisplayReason = "QT_QPA_PLATFORM is " + requested + ", and " + whyNot();
        return choice;
    }

    // With both servers up, X wins and Wayland is not contacted.
    if (x11Usable()) {
        choice.window = true;
        choice.display = "the X display " + display;
    } else if (waylandUsable("wayland")) {
        // Outside a Wayland session Qt would try xcb first and abort.
        choice.window = true;
        choice.platform = "wayland";
        choice.display = "the Wayland display " + wayland;
    } else {
        choice.noDisplayReason = whyNot();
    }
    return choice;
}

FrontEndChoice ChooseFrontEnd(const std::function<void(const std::string& server)>& connecting)
{
    FrontEndSurroundings around;
    around.env = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    // The callback runs first because XOpenDisplay may block, and the caller then already knows
    // which server is being waited on. Capturing it by reference is enough, as the probes do not
    // outlive this call.
    around.x11Reachable = [&connecting](const std::string& display) {
        if (connecting)
            connecting("the X display " + display);
        return X11DisplayReachable(display);
    };
    around.waylandReachable = [&connecting](const std::string& socket) {
        if (connecting)
            connecting("the Wayland display " + socket);
        return WaylandSocketReachable(socket);
    };
    around.pluginInstalled = PlatformPluginInstalled;
    return ChooseFrontEnd(around);
}

} // namespace markhaul
