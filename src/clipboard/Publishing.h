#pragma once

#include <string>
#include <utility>

#include <unistd.h>

#include "platform/COleException.h"

namespace markhaul {

// Why the text could not be put on a clipboard, in the words the clipboard step shows.
[[noreturn]] inline void RefusePublishing(const std::string& reason)
{
    throw COleException("Cannot publish the clipboard: " + reason);
}

// Owns one file descriptor and closes it.
class CDescriptor {
public:
    CDescriptor() = default;
    explicit CDescriptor(int fd) : m_fd(fd) {}
    CDescriptor(CDescriptor&& other) noexcept : m_fd(other.Release()) {}
    CDescriptor& operator=(CDescriptor&&) = delete;
    ~CDescriptor() { Close(); }
    int Get() const { return m_fd; }
    // Hands the descriptor to a new owner.
    int Release() { return std::exchange(m_fd, -1); }
    void Close()
    {
        if (m_fd >= 0)
            close(Release());
    }

private:
    int m_fd = -1;
};

} // namespace markhaul
