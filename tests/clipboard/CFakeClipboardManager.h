#pragma once

#include <sys/types.h>

#include <chrono>

namespace markhaul::test {

// A desktop clipboard manager reduced to what the keeper deals with: it owns CLIPBOARD_MANAGER,
// answers SAVE_TARGETS by fetching UTF8_STRING from the owner (or refuses), and once the owner
// has gone it serves the saved text itself. Runs in a child process, killed on destruction.
class CFakeClipboardManager {
public:
    enum class Answer { Saves, Refuses };

    explicit CFakeClipboardManager(Answer answer);
    ~CFakeClipboardManager();
    CFakeClipboardManager(const CFakeClipboardManager&) = delete;
    CFakeClipboardManager& operator=(const CFakeClipboardManager&) = delete;

    // True once a SAVE_TARGETS request has been answered.
    bool WaitForSaveRequest(std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
    int m_notices = -1;
};

} // namespace markhaul::test
