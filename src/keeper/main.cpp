// The clipboard keeper: started in a session of its own by CClipboardKeeper, it leaves a child
// to carry on, takes the text from fd 3, owns CLIPBOARD, reports on fd 4 and serves paste
// requests until the selection moves on.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include <poll.h>
#include <unistd.h>

#include "clipboard/KeeperProtocol.h"
#include "keeper/AnnouncedText.h"
#include "keeper/CSelectionOwner.h"

namespace {

using namespace markhaul::keeper;

markhaul::Expected<std::size_t> ReadData(char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t got = read(kDataFd, buffer, capacity);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return markhaul::Failure{markhaul::CFileException::generic, errno};
    }
}

// A launcher that no longer listens has already told its user the list did not arrive; there is
// nobody else to tell.
void Reply(std::string_view message)
{
    while (!message.empty()) {
        const ssize_t sent = write(kStatusFd, message.data(), message.size());
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;
        message.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// A launcher that gave up waiting has closed its end; the pipe then polls as an error here.
bool LauncherListens()
{
    pollfd status{kStatusFd, 0, 0};
    while (poll(&status, 1, 0) < 0 && errno == EINTR) {
    }
    return (status.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1] != kServeArgument) {
        std::fprintf(stderr, "%s is started by Markhaul to keep its clipboard text; it is not run by hand.\n", argv[0]);
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    // The launcher reaps this first process; init reaps the child that serves. Done first, while
    // the process is small, and in parallel with the launcher filling the pipe.
    const pid_t server = fork();
    if (server < 0) {
        const int error = errno;
        Reply(std::string(kRefused) + "the clipboard keeper cannot leave its launcher (" + std::strerror(error) +
              ")\n");
        return 1;
    }
    if (server > 0)
        _exit(0);
    alarm(kStartupLimitSeconds);
    // Holding the caller's working directory would keep it busy long after the caller is gone.
    if (chdir("/") != 0)
        return 1;

    // Half a list on the clipboard would look like a whole one to the user.
    markhaul::Expected<std::string, Refusal> received = ReadAnnouncedText(ReadData);
    close(kDataFd);
    if (!received) {
        Reply(std::string(kRefused) + received.error().reason + "\n");
        return 1;
    }

    markhaul::keeper::CSelectionOwner owner(std::move(received).value());
    try {
        owner.Connect();
        // A launcher that timed out has told its user the list is not on the clipboard; taking it
        // now would only throw away what the user copied before.
        if (!LauncherListens())
            return 1;
        if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(kLatestTakeMs)) {
            Reply(std::string(kRefused) + "the clipboard keeper was not ready to take the clipboard within " +
                  std::to_string(kLatestTakeMs / 1000) + " seconds\n");
            return 1;
        }
        owner.Acquire();
    } catch (const std::exception& failure) {
        Reply(std::string(kRefused) + failure.what() + "\n");
        return 1;
    }
    alarm(0);
    // Once owned, the list is served even if the launcher stopped listening just now: leaving
    // would empty the clipboard.
    Reply(kOwned);
    close(kStatusFd);
    owner.Serve();
    return 0;
}
