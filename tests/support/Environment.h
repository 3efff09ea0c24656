#pragma once

#include <string>

namespace markhaul::test {

// Sets an environment variable of this process.
void SetEnvironment(const char* name, const std::string& value);
// Removes an environment variable of this process.
void UnsetEnvironment(const char* name);

// Makes local time UTC for this process, so that journal stamps are the same everywhere.
void UseUtcAsLocalTime();

} // namespace markhaul::test
