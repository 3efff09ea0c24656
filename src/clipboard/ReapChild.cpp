#include "clipboard/ReapChild.h"

#include <cerrno>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace markhaul {

Expected<int> ReapChildWithin(pid_t child, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        // Not a child to wait for: its id may be another process's by now, so it is not killed.
        if (done < 0 && errno != EINTR)
            return Failure{CFileException::generic, errno};
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // The children waited for end within milliseconds when all is well.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Failure{CFileException::generic, ETIMEDOUT};
}

} // namespace markhaul
