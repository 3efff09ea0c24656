#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace markhaul::test {

// Sets (or, with nullopt, removes) an environment variable of this process.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

// Sets environment variables for one scope: every Set remembers the value it replaces, and the
// end of the scope puts them back, the last first.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const std::string& name, const std::optional<std::string>& value) { Set(name, value); }
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const std::string& name, const std::optional<std::string>& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Makes local time UTC for this process, so that journal stamps are the same everywhere.
void UseUtcAsLocalTime();

} // namespace markhaul::test
