#pragma once

#include <string>
#include <vector>

#include "harvest/ExitCodes.h"

namespace markhaul {

// What the command line asks for. Markhaul takes no arguments for its work; it only follows the
// conventions of --help and --version, and refuses everything else before anything is touched.
struct CommandLineOutcome {
    enum Verdict { Run, Help, Version, Refused };

    Verdict verdict = Run;
    std::string out;    // for standard output (a message box on Windows)
    std::string err;    // for standard error
    int exitStatus = 0; // when the verdict is not Run
};

// args are the arguments after the program's name. An unknown argument anywhere is refused,
// naming the first; otherwise the first argument decides.
CommandLineOutcome ParseCommandLine(const std::string& appName, const std::vector<std::string>& args);

std::string UsageText(const std::string& appName);
std::string VersionText(const std::string& appName);

} // namespace markhaul
