#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace markhaul::test {

struct ProcessResult {
    bool exited = false; // false: ended by a signal
    int exitCode = -1;
    int signal = 0;
    bool coreDumped = false;
    std::string out;
    std::string err;
    // Set when the program outlived its deadline: it was killed, and stacks holds where its
    // threads stood (gdb's backtraces) so that the failure says why.
    bool timedOut = false;
    std::string stacks;
};

inline constexpr std::chrono::seconds kProcessDeadline{60};

// Runs a program to its end in a working directory, with this process's environment changed
// by envChanges (nullopt unsets a variable), and collects its status and output. A program
// still running at the deadline is killed after its stacks are taken.
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDirectory,
                         const std::map<std::string, std::optional<std::string>>& envChanges,
                         std::chrono::seconds deadline = kProcessDeadline);

// What a failed expectation on a run prints: its status, standard error and, after a timeout,
// the stacks.
std::string Describe(const ProcessResult& result);

} // namespace markhaul::test
