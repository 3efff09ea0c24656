#include "app/CStartWatchdog.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <unistd.h>

#include "harvest/ExitCodes.h"

namespace markhaul {
namespace {

// Straight to the descriptor: the main thread may hold the locks of the C and C++ streams.
void WriteToStandardError(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t sent = ::write(STDERR_FILENO, text.data(), text.size());
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
}

} // namespace

CStartWatchdog::CStartWatchdog(std::string appName, std::chrono::milliseconds limit)
    : m_strAppName(std::move(appName)), m_limit(limit), m_strWaitingFor("the display")
{
    m_thread = std::thread([this] { Watch(); });
}

CStartWatchdog::~CStartWatchdog()
{
    Disarm();
    m_thread.join();
}

void CStartWatchdog::WaitingFor(std::string what)
{
    const std::lock_guard lock(m_mutex);
    m_strWaitingFor = std::move(what);
}

void CStartWatchdog::Disarm()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bArmed = false;
    }
    m_changed.notify_all();
}

void CStartWatchdog::Watch()
{
    std::unique_lock lock(m_mutex);
    if (m_changed.wait_for(lock, m_limit, [this] { return !m_bArmed; }))
        return;
    // Still holding the lock, so that Disarm cannot return and let the run begin.
    const auto ms = m_limit.count();
    const std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
    WriteToStandardError(m_strAppName + ": " + m_strWaitingFor + " did not answer within " + limit +
                         "; ended before the run, nothing was written.\n");
    std::_Exit(kExitFailed);
}

} // namespace markhaul
