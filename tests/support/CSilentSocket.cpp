/*
 * Listens on a Unix stream socket and leaves whoever connects waiting. The constructor binds the
 * path and starts a thread that polls two descriptors, the listener and the read end of a pipe.
 * The destructor writes a byte to that pipe, joins the thread and only then closes the descriptors
 * the thread was polling.
 */
#include "support/CSilentSocket.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace markhaul::test {

CSilentSocket::CSilentSocket(const std::filesystem::path& path) : m_path(path)
{
    sockaddr_un address{};
    const std::string text = path.string();
    // An equal size is refused too: one byte is kept for the terminating zero, which the zeroed
    // address supplies.
    if (text.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + text);
    address.sun_family = AF_UNIX;
    text.copy(address.sun_path, text.size());
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::pipe2(m_stop, O_CLOEXEC) != 0) {
        // errno is read before close, which may overwrite it.
        const std::string why = std::strerror(errno);
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("cannot listen on " + text + ": " + why);
    }
    m_thread = std::thread([this] { AcceptUntilStopped(); });
}

CSilentSocket::~CSilentSocket()
{
    const char byte = 's';
    [[maybe_unused]] const ssize_t ignored = ::write(m_stop[1], &byte, 1);
    m_thread.join();
    ::close(m_stop[0]);
    ::close(m_stop[1]);
    ::close(m_listener);
    // With an error_code the removal reports a failure instead of throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove(m_path, error);
}

int CSilentSocket::Accepted() const { return m_accepted.load(); }

void CSilentSocket::AcceptUntilStopped()
{
    std::vector<int> connections;
    for (;;) {
        // Built anew each round, so revents is zero after an interrupted poll and the loop waits
        // again.
        pollfd wait[] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(wait, 2, -1) < 0 && errno != EINTR)
            break;
        if (wait[1].revents != 0)
            break;
        if (wait[0].revents != 0) {
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                connections.push_back(connection);
                ++m_accepted;
            }
        }
    }
    for (int connection : connections)
        ::close(connection);
}

} // namespace markhaul::test
