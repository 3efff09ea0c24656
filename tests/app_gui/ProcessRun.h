#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace markhaul::test {

struct ProcessResult {
    bool exited = false;    // false: ended by a signal
    int exitCode = -1;
    int signal = 0;
    bool coreDumped = false;
    std::string out;
    std::string err;
};

// Runs a program to its end in a working directory, with this process's environment changed
// by envChanges (nullopt unsets a variable), and collects its status and output.
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDirectory,
                         const std::map<std::string, std::optional<std::string>>& envChanges);

} // namespace markhaul::test
