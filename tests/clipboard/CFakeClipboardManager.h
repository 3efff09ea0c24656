#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>

namespace markhaul::test {

// A desktop clipboard manager reduced to what the keeper deals with: it owns CLIPBOARD_MANAGER
// and answers SAVE_TARGETS. One that saves fetches UTF8_STRING from the owner, then takes
// CLIPBOARD over and serves the saved text itself. Runs in a child process, killed on destruction.
class CFakeClipboardManager {
public:
    enum class Answer {
        // Fetches the text, confirms, and takes the clipboard over at once.
        Saves,
        // Confirms at once, before it has fetched anything; fetches and takes the clipboard
        // over only when FetchAndTakeOver says so.
        ConfirmsBeforeFetching,
        Refuses,
    };

    explicit CFakeClipboardManager(Answer answer);
    ~CFakeClipboardManager();
    CFakeClipboardManager(const CFakeClipboardManager&) = delete;
    CFakeClipboardManager& operator=(const CFakeClipboardManager&) = delete;

    // True once a SAVE_TARGETS request has been answered.
    bool WaitForSaveRequest(std::chrono::milliseconds limit);
    // For ConfirmsBeforeFetching: fetches the text now and then owns CLIPBOARD. Returns what the
    // owner gave, or nothing when the manager did not report back in time.
    std::optional<std::string> FetchAndTakeOver(std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
    int m_notices = -1;
    int m_commands = -1;
};

} // namespace markhaul::test
