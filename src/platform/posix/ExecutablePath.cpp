/*
 * Reads the link /proc/self/exe on the first call and hands every later call the same stored
 * result.
 */
#include "platform/ExecutablePath.h"

#include <filesystem>
#include <system_error>

namespace markhaul {

const Expected<std::string>& OwnExecutablePath()
{
    // A failure is stored too, so it is not retried.
    static const Expected<std::string> self = []() -> Expected<std::string> {
        std::error_code error;
        std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
        if (error)
            return Failure{CFileException::generic, error.value()};
        return path;
    }();
    return self;
}

} // namespace markhaul
