// The clipboard keeper: started detached by CClipboardKeeper, it takes the text from fd 3,
// owns CLIPBOARD, reports on fd 4 and serves paste requests until the selection moves on.
#include "keeper/CSelectionOwner.h"
#include "clipboard/KeeperProtocol.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace markhaul::keeper;

bool ReadAll(int fd, std::string& text)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

// False when the launcher no longer listens: it has already reported a failure to its user.
bool Reply(std::string_view message)
{
    while (!message.empty()) {
        const ssize_t sent = write(kStatusFd, message.data(), message.size());
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        message.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1] != kServeArgument) {
        std::fprintf(stderr, "%s is started by Markhaul to keep its clipboard text; it is not run by hand.\n",
                     argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    alarm(kStartupLimitSeconds);
    // Holding the caller's working directory would keep it busy long after the caller is gone.
    if (chdir("/") != 0)
        return 1;

    std::string text;
    const bool received = ReadAll(kDataFd, text);
    close(kDataFd);
    if (!received) {
        Reply(std::string(kRefused) + "the clipboard keeper could not read the text\n");
        return 1;
    }

    markhaul::keeper::CSelectionOwner owner(std::move(text));
    try {
        owner.Acquire();
    } catch (const std::exception& failure) {
        Reply(std::string(kRefused) + failure.what() + "\n");
        return 1;
    }
    if (!Reply(kOwned))
        return 1;
    close(kStatusFd);
    alarm(0);
    owner.Serve();
    return 0;
}
