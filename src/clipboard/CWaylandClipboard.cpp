#include "clipboard/CWaylandClipboard.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include "clipboard/CSessionSpawnAttributes.h"
#include "clipboard/Publishing.h"
#include "clipboard/ReapChild.h"
#include "platform/SystemError.h"

namespace markhaul {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSetSelectionLimit = std::chrono::seconds(5);
constexpr auto kRegistryLimit = std::chrono::seconds(5);
constexpr const char* kTool = "wl-copy";

// An anonymous file holding the text: wl-copy reads it as its standard input at its own pace,
// and nothing here has to feed a pipe.
CDescriptor TextFile(std::span<const std::string_view> pieces)
{
    CDescriptor fd(memfd_create("markhaul-clipboard", MFD_CLOEXEC));
    if (fd.Get() < 0)
        RefusePublishing("cannot hold the text for " + std::string(kTool) + " (" + SystemErrorText(errno) + ")");
    for (std::string_view text : pieces) {
        while (!text.empty()) {
            const ssize_t written = write(fd.Get(), text.data(), text.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                const int error = written < 0 ? errno : ENOSPC;
                RefusePublishing("cannot hold the text for " + std::string(kTool) + " (" + SystemErrorText(error) +
                                 ")");
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    lseek(fd.Get(), 0, SEEK_SET);
    return fd;
}

// The last line wl-copy wrote to its standard error, which says why it gave up.
std::string LastMessage(int fd)
{
    std::string text(4096, '\0');
    const ssize_t got = pread(fd, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.substr(text.find_last_of('\n') + 1);
}

pid_t Spawn(int input, int errors)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The copy that stays behind must not keep Markhaul's working directory busy.
    posix_spawn_file_actions_addchdir_np(&actions, "/");

    // A session of its own, like the X keeper's: no terminal signal of the caller reaches it.
    const CSessionSpawnAttributes attributes;

    std::string type = "--type";
    std::string mime = "text/plain;charset=utf-8";
    std::string tool = kTool;
    char* const argv[] = {tool.data(), type.data(), mime.data(), nullptr};
    pid_t pid = -1;
    const int error = attributes.GetError() != 0 ? attributes.GetError()
                                                 : posix_spawnp(&pid, kTool, &actions, attributes.Get(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOENT)
        RefusePublishing(std::string(kTool) +
                         " is not installed (Debian package wl-clipboard); it puts the list on the "
                         "Wayland clipboard");
    if (error != 0)
        RefusePublishing("cannot start " + std::string(kTool) + " (" + SystemErrorText(error) + ")");
    return pid;
}

// wl_display_roundtrip with a deadline: libwayland's own waits for the compositor for ever.
// False when the compositor did not answer in time or the connection failed.
bool RoundTrip(wl_display* display, Clock::time_point deadline)
{
    static const wl_callback_listener listener = {
        [](void* done, wl_callback*, std::uint32_t) { *static_cast<bool*>(done) = true; },
    };
    bool done = false;
    wl_callback* callback = wl_display_sync(display);
    if (callback == nullptr)
        return false;
    wl_callback_add_listener(callback, &listener, &done);
    bool failed = false;
    while (!done && !failed) {
        if (wl_display_prepare_read(display) != 0) {
            failed = wl_display_dispatch_pending(display) < 0;
            continue;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            failed = true;
            continue;
        }
        pollfd wait{wl_display_get_fd(display), POLLIN, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready = left > 0 ? poll(&wait, 1, static_cast<int>(left)) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            failed = !(ready < 0 && errno == EINTR);
            continue;
        }
        failed = wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0;
    }
    wl_callback_destroy(callback);
    return done;
}

// wl_display_connect's own connect blocks for as long as the compositor's backlog stays full;
// a non-blocking one is refused at once then, and is retried until the deadline.
wl_display* ConnectToCompositor(Clock::time_point deadline)
{
    if (const char* inherited = std::getenv("WAYLAND_SOCKET"); inherited != nullptr && *inherited != '\0')
        return wl_display_connect(nullptr); // already connected: nothing to wait for
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0')
        name = "wayland-0";
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0')
            return nullptr;
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return nullptr;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    CDescriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0)
        return nullptr;
    while (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if ((errno != EAGAIN && errno != EINTR) || Clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The connection itself is read with deadlines of our own (RoundTrip).
    fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return wl_display_connect_to_fd(fd.Release()); // owns fd, closed also when it fails
}

} // namespace

bool CWaylandClipboard::SessionPresent()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display != nullptr && *display != '\0';
}

bool CWaylandClipboard::OffersDataControl()
{
    const Clock::time_point deadline = Clock::now() + kRegistryLimit;
    wl_display* display = ConnectToCompositor(deadline);
    if (display == nullptr)
        return false;
    static const wl_registry_listener listener = {
        [](void* offered, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::string_view(interface) == "zwlr_data_control_manager_v1")
                *static_cast<bool*>(offered) = true;
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    bool offered = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offered);
    // A compositor that does not answer in time offers nothing we could rely on either.
    const bool answered = RoundTrip(display, deadline);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && offered;
}

void CWaylandClipboard::Publish(std::span<const std::string_view> utf8Pieces)
{
    const Clock::time_point deadline = Clock::now() + kSetSelectionLimit;
    const CDescriptor input(TextFile(utf8Pieces));
    const CDescriptor errors(memfd_create("markhaul-wl-copy-errors", MFD_CLOEXEC));
    if (errors.Get() < 0)
        RefusePublishing("cannot start " + std::string(kTool) + " (" + SystemErrorText(errno) + ")");
    const pid_t pid = Spawn(input.Get(), errors.Get());

    // wl-copy (from wl-clipboard 2.0.0 on, which the package requires) forks into the background
    // only once the selection is set, so its first process ending with status 0 is the confirmation.
    const Expected<int> ended = ReapChildWithin(pid, deadline);
    if (!ended)
        RefusePublishing(std::string(kTool) + " did not set the Wayland clipboard within " +
                         std::to_string(std::chrono::seconds(kSetSelectionLimit).count()) + " seconds");
    const int status = ended.value();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    const std::string message = LastMessage(errors.Get());
    std::string how = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                          : "failed with status " + std::to_string(WEXITSTATUS(status));
    RefusePublishing(std::string(kTool) + " " + how + (message.empty() ? "" : ": " + message));
}

} // namespace markhaul
