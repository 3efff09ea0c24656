/*
 * Changes environment variables through the platform's own call and turns a failure into a
 * std::runtime_error that names the variable; the switch to UTC builds on this.
 */
#include "support/Environment.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace markhaul::test {

void SetEnvironment(const char* name, const std::string& value)
{
#ifdef _WIN32
    const bool failed = ::_putenv_s(name, value.c_str()) != 0;
#else
    const bool failed = ::setenv(name, value.c_str(), 1) != 0;
#endif
    if (failed)
        throw std::runtime_error(std::string("cannot set ") + name);
}

void UnsetEnvironment(const char* name)
{
#ifdef _WIN32
    // An empty value removes the variable on Windows.
    const bool failed = ::_putenv_s(name, "") != 0;
#else
    const bool failed = ::unsetenv(name) != 0;
#endif
    if (failed)
        throw std::runtime_error(std::string("cannot remove ") + name);
}

void UseUtcAsLocalTime()
{
    // TZ has to be in place before the next call, since tzset reads it to set the C library's time
    // zone.
    SetEnvironment("TZ", "UTC");
#ifdef _WIN32
    ::_tzset();
#else
    ::tzset();
#endif
}

} // namespace markhaul::test
