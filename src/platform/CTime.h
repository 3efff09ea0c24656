#pragma once

#include <ctime>
#include <string>

namespace markhaul {

// A moment in seconds since 1970, formatted as local time. Unlike MFC's, it has no parts, spans
// or arithmetic.
class CTime {
public:
    explicit CTime(std::time_t time) : m_time(time) {}

    static CTime GetCurrentTime();

    // strftime of the local time into 128 characters; empty where either step fails.
    std::string Format(const char* format) const;
    std::time_t GetTime() const { return m_time; }

private:
    std::time_t m_time;
};

} // namespace markhaul
