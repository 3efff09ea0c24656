#include "clipboard/CClipboardKeeper.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include "clipboard/CSessionSpawnAttributes.h"
#include "clipboard/CWaylandClipboard.h"
#include "clipboard/KeeperProtocol.h"
#include "clipboard/Publishing.h"
#include "clipboard/ReapChild.h"
#include "platform/COleException.h"
#include "platform/ExecutablePath.h"
#include "platform/Expected.h"
#include "platform/SystemError.h"

namespace markhaul {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path FindKeeper()
{
    const Expected<std::string>& self = OwnExecutablePath();
    if (!self)
        RefusePublishing("cannot tell where Markhaul runs from (" + SystemErrorText(self.error().osError) + ")");
    const fs::path exeDir = fs::path(self.value()).parent_path();
    const fs::path name(keeper::kExecutableName);
    // Beside the executable in a build tree, in libexec once installed.
    const fs::path candidates[] = {exeDir / name, (exeDir / ".." / "libexec" / "markhaul" / name).lexically_normal()};
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    RefusePublishing("the clipboard keeper " + name.string() + " is in neither " +
                     candidates[0].parent_path().string() + " nor " + candidates[1].parent_path().string());
}

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(left < 0 ? 0 : left);
}

// Started in one step (no copy of this process, however large it has grown), in a session of
// its own so that no terminal, job control signal or process group of the caller reaches it.
// The keeper then leaves a child of its own to carry on and ends this first process, which the
// caller reaps. Exec failures come back from posix_spawn itself.
Expected<pid_t> SpawnKeeper(const std::string& path, int dataRead, int statusWrite)
{
    std::string serve(keeper::kServeArgument);
    char* const argv[] = {const_cast<char*>(path.c_str()), serve.data(), nullptr};
    // Above the fixed numbers first, so that placing one on 3 or 4 cannot clobber the other.
    const CDescriptor data(fcntl(dataRead, F_DUPFD_CLOEXEC, keeper::kStatusFd + 1));
    if (data.Get() < 0)
        return Failure{CFileException::generic, errno};
    const CDescriptor status(fcntl(statusWrite, F_DUPFD_CLOEXEC, keeper::kStatusFd + 1));
    if (status.Get() < 0)
        return Failure{CFileException::generic, errno};

    int error = 0;
    const auto note = [&error](int result) {
        if (error == 0)
            error = result;
    };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A terminal or a pipe the caller writes to must never wait on the keeper.
    note(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDWR, 0));
    note(posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO));
    note(posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO));
    note(posix_spawn_file_actions_adddup2(&actions, data.Get(), keeper::kDataFd));
    note(posix_spawn_file_actions_adddup2(&actions, status.Get(), keeper::kStatusFd));
    note(posix_spawn_file_actions_addclosefrom_np(&actions, keeper::kStatusFd + 1));

    const CSessionSpawnAttributes attributes;
    note(attributes.GetError());
    pid_t pid = -1;
    if (error == 0)
        error = posix_spawn(&pid, path.c_str(), &actions, attributes.Get(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return Failure{CFileException::generic, error};
    return pid;
}

// The keeper's first process, reaped however the publishing ends, so that a long-lived caller
// is left no child.
class CKeeperStart {
public:
    CKeeperStart(pid_t pid, Clock::time_point deadline) : m_pid(pid), m_deadline(deadline) {}
    ~CKeeperStart() { static_cast<void>(ReapChildWithin(m_pid, m_deadline)); } // the reply tells how it went
    CKeeperStart(const CKeeperStart&) = delete;
    CKeeperStart& operator=(const CKeeperStart&) = delete;

private:
    pid_t m_pid;
    Clock::time_point m_deadline;
};

// Stops early when the keeper has gone (its reply tells why) or the deadline passes; then the
// keeper, short of the announced length, refuses the text. True when all of it went.
bool SendText(int fd, std::span<const std::string_view> pieces, Clock::time_point deadline)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool pipeSignalWasPending = sigismember(&pending, SIGPIPE) == 1;

    bool brokenPipe = false;
    bool stopped = false;
    for (std::string_view text : pieces) {
        while (!text.empty() && !stopped) {
            const ssize_t sent = write(fd, text.data(), text.size());
            if (sent > 0) {
                text.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && errno == EAGAIN) {
                pollfd wait{fd, POLLOUT, 0};
                stopped = poll(&wait, 1, MillisecondsLeft(deadline)) == 0;
                continue;
            }
            brokenPipe = sent < 0 && errno == EPIPE;
            stopped = true;
        }
        if (stopped)
            break;
    }
    // Swallow the SIGPIPE our own write raised so that the caller's handling never sees it.
    if (brokenPipe && !pipeSignalWasPending) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return !stopped;
}

// The keeper's whole reply, or what arrived of it when the keeper ended or the deadline passed.
struct KeeperReply {
    std::string text;
    bool timedOut = false;
};

KeeperReply ReadReply(int fd, Clock::time_point deadline)
{
    KeeperReply reply;
    std::string& text = reply.text;
    for (;;) {
        const bool complete = !text.empty() && text.back() == '\n';
        if (complete)
            return reply;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            reply.timedOut = true;
            return reply;
        }
        char buffer[512];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return reply;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

void CheckReply(const KeeperReply& reply)
{
    const std::string& text = reply.text;
    if (text == keeper::kOwned)
        return;
    if (text.starts_with(keeper::kRefused) && text.ends_with('\n'))
        RefusePublishing(text.substr(keeper::kRefused.size(), text.size() - keeper::kRefused.size() - 1));
    if (reply.timedOut)
        RefusePublishing("the clipboard keeper did not take the clipboard within " +
                         std::to_string(keeper::kConfirmTimeoutMs / 1000) + " seconds");
    RefusePublishing("the clipboard keeper ended before taking the clipboard");
}

void PublishOnX(std::span<const std::string_view> utf8Pieces)
{
    const fs::path keeperPath = FindKeeper();

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        RefusePublishing("cannot create a pipe (" + SystemErrorText(errno) + ")");
    CDescriptor dataRead(fds[0]);
    CDescriptor dataWrite(fds[1]);
    // Fewer, larger reads for the keeper while the list is on its way; refused, the pipe only stays smaller.
    fcntl(dataWrite.Get(), F_SETPIPE_SZ, 1 << 20);
    if (pipe2(fds, O_CLOEXEC) != 0)
        RefusePublishing("cannot create a pipe (" + SystemErrorText(errno) + ")");
    CDescriptor statusRead(fds[0]);
    CDescriptor statusWrite(fds[1]);

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(keeper::kConfirmTimeoutMs);
    const Expected<pid_t> child = SpawnKeeper(keeperPath.string(), dataRead.Get(), statusWrite.Get());
    // Only the keeper holds its ends now, so that its end shows here as end of file or a broken pipe.
    dataRead.Close();
    statusWrite.Close();
    if (!child)
        RefusePublishing("cannot start the clipboard keeper " + keeperPath.string() + " (" +
                         SystemErrorText(child.error().osError) + ")");
    const CKeeperStart start(child.value(), deadline);

    fcntl(dataWrite.Get(), F_SETFL, fcntl(dataWrite.Get(), F_GETFL) | O_NONBLOCK);
    std::size_t length = 0;
    for (std::string_view piece : utf8Pieces)
        length += piece.size();
    const std::string header = keeper::EncodeLength(length);
    const std::string_view headerPiece = header;
    if (SendText(dataWrite.Get(), {&headerPiece, 1}, deadline))
        SendText(dataWrite.Get(), utf8Pieces, deadline);
    dataWrite.Close();
    const KeeperReply reply = ReadReply(statusRead.Get(), deadline);
    statusRead.Close();
    CheckReply(reply);
}

} // namespace

void CClipboardKeeper::PublishToDesktopClipboards(std::span<const std::string_view> utf8Pieces)
{
    const char* display = std::getenv("DISPLAY");
    const bool x11 = display != nullptr && *display != '\0';
    const bool wayland = CWaylandClipboard::SessionPresent();
    if (!x11 && !wayland)
        RefusePublishing("no display (DISPLAY is not set)");
    if (!x11) {
        CWaylandClipboard::Publish(utf8Pieces);
        return;
    }
    // Weston and GNOME offer no data-control: they bridge the X clipboard to Wayland programs
    // and keep a copy. Publishing on both sides there makes them bridge both ways at once, and
    // weston then asks its own bridge for the text and crashes. So the keeper alone serves.
    if (!wayland || !CWaylandClipboard::OffersDataControl()) {
        PublishOnX(utf8Pieces);
        return;
    }
    // KDE and sway bridge X to Wayland only while an X window has the focus, so wl-copy serves
    // Wayland programs. It goes first: X programs then get the list from the keeper itself,
    // not through the compositor's bridge. One side that fails is not a refusal here.
    bool onWayland = true;
    try {
        CWaylandClipboard::Publish(utf8Pieces);
    } catch (const COleException&) {
        onWayland = false;
    }
    try {
        PublishOnX(utf8Pieces);
    } catch (const COleException&) {
        if (!onWayland)
            throw;
    }
}

} // namespace markhaul
