#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace markhaul {

// Ends the process when the display does not answer while the window comes up. XOpenDisplay and
// Qt's connections to the X server and to a Wayland compositor wait for the server's reply with
// no deadline, so a server that accepts the connection and never answers would keep Markhaul
// there, invisible, for ever.
class CStartWatchdog {
public:
    // Well below ten seconds from the start, even counting the time before main.
    static constexpr std::chrono::milliseconds kDisplayWaitLimit{8000};

    CStartWatchdog(std::string appName, std::chrono::milliseconds limit = kDisplayWaitLimit);
    ~CStartWatchdog(); // disarms
    CStartWatchdog(const CStartWatchdog&) = delete;
    CStartWatchdog& operator=(const CStartWatchdog&) = delete;

    // What the start waits on now, for the message, e.g. "the X display :0".
    void WaitingFor(std::string what);
    // Nothing waits on the display any more. Once this returns, the watchdog can no longer end the
    // process; if it is ending it right now, this never returns, so no run can start after it.
    void Disarm();

private:
    void Watch();

    const std::string m_strAppName;
    const std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bArmed = true;
    std::string m_strWaitingFor;
    std::thread m_thread;
};

} // namespace markhaul
