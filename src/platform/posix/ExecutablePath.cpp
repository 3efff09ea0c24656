#include "platform/ExecutablePath.h"

#include <filesystem>
#include <system_error>

namespace markhaul {

const ExecutablePath& OwnExecutablePath()
{
    static const ExecutablePath self = [] {
        std::error_code error;
        ExecutablePath found{std::filesystem::read_symlink("/proc/self/exe", error).string(), {}};
        if (error)
            found = {{}, error.message()};
        return found;
    }();
    return self;
}

} // namespace markhaul
