/*
 * Forks a child that runs a libwayland server loop on the named socket and announces a seat and,
 * if asked to, a data control manager. The parent waits up to five seconds for one byte on a pipe,
 * so a client can connect as soon as the constructor returns.
 */
#include "CFakeCompositor.h"

#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-server-core.h>

namespace markhaul::test {

namespace {

// Only the name and version travel in the registry; nobody binds it here.
const wl_interface kDataControlManager = {"zwlr_data_control_manager_v1", 2, 0, nullptr, 0, nullptr};
const wl_interface kSeat = {"wl_seat", 7, 0, nullptr, 0, nullptr};

// Called when a client binds a global; the posted error is fatal to that client's connection.
void RefuseBinding(wl_client* client, void*, std::uint32_t, std::uint32_t) { wl_client_post_no_memory(client); }

[[noreturn]] void Serve(const std::string& socketName, bool offersDataControl, int ready)
{
    wl_display* display = wl_display_create();
    if (display == nullptr || wl_display_add_socket(display, socketName.c_str()) != 0)
        _exit(1);
    wl_global_create(display, &kSeat, 7, nullptr, RefuseBinding);
    if (offersDataControl)
        wl_global_create(display, &kDataControlManager, 2, nullptr, RefuseBinding);
    // Sent only after the socket and the globals exist, so the first client sees the complete
    // registry.
    const char byte = 'r';
    [[maybe_unused]] const ssize_t ignored = write(ready, &byte, 1);
    close(ready);
    wl_display_run(display);
    _exit(0);
}

} // namespace

CFakeCompositor::CFakeCompositor(const std::string& socketName, bool offersDataControl)
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe for the fake compositor");
    m_pid = fork();
    if (m_pid == 0) {
        close(ready[0]);
        Serve(socketName, offersDataControl, ready[1]);
    }
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    // A child that exits early closes the pipe: poll returns 1 but read returns 0, so the failure
    // shows at once instead of after five seconds.
    const bool started = m_pid > 0 && poll(&wait, 1, 5000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!started)
        throw std::runtime_error("the fake compositor did not start");
}

CFakeCompositor::~CFakeCompositor()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

} // namespace markhaul::test
