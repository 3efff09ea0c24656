#include "platform/ExecutablePath.h"

#include <windows.h>

#include "platform/SystemError.h"

namespace markhaul {

const ExecutablePath& OwnExecutablePath()
{
    static const ExecutablePath self = [] {
        // The call says nothing of the length it needed, only that the buffer was too small.
        std::string path(MAX_PATH, '\0');
        for (;;) {
            const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (length == 0)
                return ExecutablePath{{}, SystemErrorText(static_cast<int>(::GetLastError()))};
            if (length < path.size()) {
                path.resize(length);
                return ExecutablePath{path, {}};
            }
            path.resize(path.size() * 2);
        }
    }();
    return self;
}

} // namespace markhaul
