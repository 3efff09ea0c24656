/*
 * Runs a test body in a forked process and brings its result back over a pipe. The child takes the
 * unprivileged identity, enters the directory, runs the body against its own RecordingHost and
 * sends what happened as tagged records. The parent reads until the pipe ends or the deadline
 * passes, reaps the child, and only then turns the bytes into a ChildOutcome. Send and the parsing
 * loop in RunInChild share one record layout and must change together.
 */
#include "ChildRun.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/CFileException.h"
#include "support/ProcessStacks.h"

namespace markhaul::test {
namespace {

constexpr std::chrono::seconds kChildDeadline{60};

// Loops because a write to a pipe may take only part of the data. If the pipe fails, the child
// exits with status 3, which the parent reports as a run that did not finish cleanly.
void WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(3);
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A record is one tag byte, a four-byte length in the machine's own byte order, then the text:
// "end 1" goes out as 'C', 5 and five characters, ten bytes in all.
void Send(int fd, char tag, const std::string& text)
{
    const auto length = static_cast<std::uint32_t>(text.size());
    WriteAll(fd, &tag, 1);
    WriteAll(fd, &length, sizeof length);
    WriteAll(fd, text.data(), text.size());
}

// Everything until end of file; false when the deadline came first.
bool ReadAll(int fd, std::chrono::steady_clock::time_point deadline, std::string& bytes)
{
    char buffer[4096];
    for (;;) {
        // Rounded up, so that a last 0.4 ms still waits 1 ms instead of counting as a deadline
        // already passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// Takes the unprivileged identity; returns why not when that fails.
std::string DropPrivileges()
{
    if (::geteuid() != 0)
        return {};
    const gid_t gid = kUnprivilegedId;
    const uid_t uid = kUnprivilegedId;
    // The order matters: once setresuid has given up root, the process may no longer change its
    // groups.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        return std::string("cannot take uid/gid 65534: ") + std::strerror(errno);
    // Changing identity makes the process undumpable, which would hide /proc/self from it.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    return {};
}

[[noreturn]] void Child(int fd, const std::filesystem::path& directory, const std::function<int(RecordingHost&)>& body)
{
    std::string why = DropPrivileges();
    if (why.empty() && ::chdir(directory.c_str()) != 0)
        why = "the run's user cannot enter " + directory.string() + ": " + std::strerror(errno);
    // Exit status 0 here keeps the parent from reporting a failure; the 'S' record becomes
    // skipReason.
    if (!why.empty()) {
        Send(fd, 'S', why);
        ::_exit(0);
    }
    RecordingHost host;
    std::string thrown;
    int status = 0;
    try {
        status = body(host);
    } catch (...) {
        thrown = DescribeThrown();
    }
    // The calls go out only after the body has returned or thrown, so a child that crashes or
    // hangs inside it delivers none of them.
    for (const std::string& call : host.calls)
        Send(fd, 'C', call);
    if (!thrown.empty())
        Send(fd, 'T', thrown);
    else
        Send(fd, 'R', std::to_string(status));
    ::_exit(0); // no exit handlers: they belong to the parent's test program
}

} // namespace

// Rethrows the current exception to sort it by type, so it may only be called while one is being
// handled; otherwise the bare throw ends the program. kCauses is indexed by the cause, so its
// order must match those values.
std::string DescribeThrown()
{
    try {
        throw;
    } catch (const CFileException& e) {
        static const char* const kCauses[] = {"generic", "badSeek", "diskFull", "hardIO"};
        return std::string("CFileException ") + kCauses[e.GetCause()];
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    } catch (...) {
        return "unknown exception";
    }
}

ChildOutcome RunInChild(const std::filesystem::path& directory, const std::function<int(RecordingHost&)>& body)
{
    // Each early return below hands this back unfilled, with the failure already added to the
    // calling test.
    ChildOutcome outcome;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return outcome;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return outcome;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        Child(pipeFds[1], directory, body);
    }
    ::close(pipeFds[1]);
    // The parent's own write end had to be closed first, or the read would never see end of file.
    std::string bytes;
    // A run of these fixtures takes well under a second; a minute means it hangs.
    const bool ended = ReadAll(pipeFds[0], std::chrono::steady_clock::now() + kChildDeadline, bytes);
    ::close(pipeFds[0]);
    // The stacks are collected before the kill, while the threads still exist.
    if (!ended) {
        ADD_FAILURE() << "the run's process still ran after " << kChildDeadline.count() << " s; its threads:\n"
                      << ProcessStacks(pid);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended)
        return outcome;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the run's process did not finish cleanly (status " << status << ")";
        return outcome;
    }

    // Five bytes are the smallest record, a tag and a length. With "end 1" at offset 0 the length
    // is 5, so the next record starts at 10.
    for (std::size_t at = 0; at + 5 <= bytes.size();) {
        const char tag = bytes[at];
        std::uint32_t length = 0;
        // Copied bytewise because the length follows a one-byte tag and need not be aligned.
        std::memcpy(&length, bytes.data() + at + 1, sizeof length);
        std::string text = bytes.substr(at + 5, length);
        at += 5 + length;
        if (tag == 'C')
            outcome.calls.push_back(std::move(text));
        else if (tag == 'T')
            outcome.thrown = std::move(text);
        else if (tag == 'R')
            outcome.exitStatus = std::stoi(text);
        else
            outcome.skipReason = std::move(text);
    }
    return outcome;
}

void GiveToUnprivileged(const std::filesystem::path& root)
{
    if (::geteuid() != 0)
        return;
    auto give = [](const std::filesystem::path& path) {
        ASSERT_EQ(::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId), 0) << path << ": " << std::strerror(errno);
    };
    give(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        give(entry.path());
}

} // namespace markhaul::test
