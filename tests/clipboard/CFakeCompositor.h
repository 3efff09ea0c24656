#pragma once

#include <string>

#include <sys/types.h>

namespace markhaul::test {

// A Wayland display that only announces globals: enough for a client that asks which protocols
// the compositor offers. Listens on a socket named in XDG_RUNTIME_DIR; runs in a child process,
// killed on destruction.
class CFakeCompositor {
public:
    CFakeCompositor(const std::string& socketName, bool offersDataControl);
    ~CFakeCompositor();
    CFakeCompositor(const CFakeCompositor&) = delete;
    CFakeCompositor& operator=(const CFakeCompositor&) = delete;

private:
    pid_t m_pid = -1;
};

} // namespace markhaul::test
