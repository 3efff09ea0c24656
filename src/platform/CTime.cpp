/*
 * Takes seconds from the system clock and turns them into local calendar fields, then text.
 */
#include "platform/CTime.h"

namespace markhaul {

CTime CTime::GetCurrentTime() { return CTime(std::time(nullptr)); }

std::string CTime::Format(const char* format) const
{
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &m_time) != 0)
        return {};
#else
    if (localtime_r(&m_time, &local) == nullptr)
        return {};
#endif
    char buffer[128];
    // strftime gives 0 when the text does not fit, so the unspecified buffer is not copied.
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

} // namespace markhaul
