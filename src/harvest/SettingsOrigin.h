#pragma once

#include <string>

namespace markhaul {

// Where the data directory of a run came from, for the message that tells why nothing was found.
struct SettingsOrigin {
    enum Kind {
        NotLoaded,   // set directly, not through the settings file
        FromFile,    // the first line of the settings file
        FileMissing, // the default: no settings file
        FileUnreadable,
        FileEmpty,
    };
    Kind kind = NotLoaded;
    std::string filePath; // the settings file's host path
    std::string cause;    // why it could not be read
};

} // namespace markhaul
