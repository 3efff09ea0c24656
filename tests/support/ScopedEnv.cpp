#include "support/ScopedEnv.h"

#include <cstdlib>

#include "support/Environment.h"

namespace markhaul::test {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
{
    if (const char* old = std::getenv(name))
        m_old = old;
    if (value)
        SetEnvironment(name, *value);
    else
        UnsetEnvironment(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        SetEnvironment(m_name, *m_old);
    else
        UnsetEnvironment(m_name);
}

} // namespace markhaul::test
