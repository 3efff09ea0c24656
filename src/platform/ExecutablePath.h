#pragma once

#include <string>

namespace markhaul {

// Where the running executable's own file is, asked of the system once per process.
struct ExecutablePath {
    std::string path;  // empty when the system could not tell
    std::string error; // why not, when path is empty
};

const ExecutablePath& OwnExecutablePath();

} // namespace markhaul
