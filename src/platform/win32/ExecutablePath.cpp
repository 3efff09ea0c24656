#include "platform/ExecutablePath.h"

#include <windows.h>

namespace markhaul {

const Expected<std::string>& OwnExecutablePath()
{
    static const Expected<std::string> self = []() -> Expected<std::string> {
        // The call says nothing of the length it needed, only that the buffer was too small.
        std::string path(MAX_PATH, '\0');
        for (;;) {
            const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (length == 0)
                return Failure{CFileException::generic, static_cast<int>(::GetLastError())};
            if (length < path.size()) {
                path.resize(length);
                return path;
            }
            path.resize(path.size() * 2);
        }
    }();
    return self;
}

} // namespace markhaul
