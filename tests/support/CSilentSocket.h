#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace markhaul::test {

// A display server that is there and never answers: a listening Unix socket that accepts every
// connection and then neither reads nor writes. Connections stay open until it goes away.
class CSilentSocket {
public:
    explicit CSilentSocket(const std::filesystem::path& path);
    ~CSilentSocket(); // closes every connection and removes the socket
    CSilentSocket(const CSilentSocket&) = delete;
    CSilentSocket& operator=(const CSilentSocket&) = delete;

    // How many connections it accepted so far.
    int Accepted() const;

private:
    void AcceptUntilStopped();

    std::filesystem::path m_path;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

} // namespace markhaul::test
