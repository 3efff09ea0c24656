/*
 * Changes environment variables of the whole process and, through a scope object's list of old
 * values, undoes those changes in reverse.
 */
#include "support/ScopedEnv.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace markhaul::test {

void SetEnvironment(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    // An empty value removes the variable on Windows.
    const bool failed = ::_putenv_s(name.c_str(), value ? value->c_str() : "") != 0;
#else
    const bool failed = (value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str())) != 0;
#endif
    if (failed)
        throw std::runtime_error("cannot change the environment variable " + name);
}

ScopedEnv::~ScopedEnv()
{
    // Backwards, so that after two Sets of one name, from "a" to "b" to "c", the restores give "b"
    // and then "a".
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        SetEnvironment(it->first, it->second);
}

void ScopedEnv::Set(const std::string& name, const std::optional<std::string>& value)
{
    const char* old = std::getenv(name.c_str());
    // Copied before the change, which may invalidate the pointer from getenv.
    m_saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    SetEnvironment(name, value);
}

void UseUtcAsLocalTime()
{
    // Not undone later; the C library takes up the new zone through the tzset call.
    SetEnvironment("TZ", "UTC");
#ifdef _WIN32
    ::_tzset();
#else
    ::tzset();
#endif
}

} // namespace markhaul::test
