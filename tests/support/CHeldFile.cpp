/*
 * Makes a file look in use by someone else from construction to destruction. On Windows the
 * constructor starts a helper process, waits for its one-line answer over a pipe and keeps a
 * second pipe whose closing tells the helper to let go. Elsewhere the object itself opens and
 * locks the file, and closing the descriptor ends the lock. Both constructors throw when the file
 * cannot be held, so an existing object means a held file.
 */
#include "support/CHeldFile.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "platform/ExecutablePath.h"
#include "platform/SystemError.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace markhaul::test {

#ifdef _WIN32

namespace {

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

Pipe MakePipe()
{
    // TRUE makes both ends inheritable; the constructor takes that back for the two ends it keeps.
    // If the helper inherited the write end of its own input, closing it here would not end that
    // input.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Pipe pipe;
    if (!::CreatePipe(&pipe.read, &pipe.write, &inherit, 0))
        throw std::runtime_error("cannot create a pipe");
    return pipe;
}

} // namespace

CHeldFile::CHeldFile(const std::filesystem::path& file)
{
    const std::filesystem::path helper =
        std::filesystem::path(OwnExecutablePath().value()).parent_path() / "markhaul-hold-file.exe";
    // The quotes keep paths with spaces together as one argument.
    std::string command = "\"" + helper.string() + "\" \"" + file.string() + "\"";

    Pipe toHolder = MakePipe();
    Pipe fromHolder = MakePipe();
    ::SetHandleInformation(toHolder.write, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(fromHolder.read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = toHolder.read;
    startup.hStdOutput = fromHolder.write;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started =
        ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    ::CloseHandle(toHolder.read);
    ::CloseHandle(fromHolder.write);
    if (!started) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(toHolder.write);
        ::CloseHandle(fromHolder.read);
        throw std::runtime_error("cannot start " + helper.string() + ": " + SystemErrorText(static_cast<int>(error)));
    }
    ::CloseHandle(process.hThread);
    m_hProcess = process.hProcess;
    m_hToHolder = toHolder.write;

    // The holder answers one line once the file is open, or why it is not.
    std::string answer;
    char c;
    DWORD n;
    // Also ends when the helper quits without a newline: its end was the last one open for
    // writing, so ReadFile fails instead of waiting.
    while (::ReadFile(fromHolder.read, &c, 1, &n, nullptr) && n == 1 && c != '\n')
        if (c != '\r')
            answer += c;
    ::CloseHandle(fromHolder.read);
    if (answer != "held") {
        // The destructor does not run for a constructor that throws, so the helper is let go here.
        Release();
        throw std::runtime_error("cannot hold " + file.string() + ": " + answer);
    }
}

CHeldFile::~CHeldFile() { Release(); }

void CHeldFile::Release() noexcept
{
    // The pipe must be closed before the wait, as that is what makes the helper finish; otherwise
    // the full ten seconds would pass.
    if (m_hToHolder != nullptr)
        ::CloseHandle(m_hToHolder);
    m_hToHolder = nullptr;
    if (m_hProcess != nullptr) {
        ::WaitForSingleObject(m_hProcess, 10000);
        ::CloseHandle(m_hProcess);
    }
    m_hProcess = nullptr;
}

std::string CHeldFile::Cause() { return SystemErrorText(ERROR_SHARING_VIOLATION); }

#else

// flock ties the lock to this open file description, so another open of the file conflicts with it
// even within this process. O_CLOEXEC keeps started programs from holding the description, and
// with it the lock, beyond this object's life.
CHeldFile::CHeldFile(const std::filesystem::path& file) : m_fd(::open(file.c_str(), O_RDWR | O_CLOEXEC))
{
    // LOCK_NB fails at once if the file is already locked, instead of blocking the test.
    if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        throw std::runtime_error("cannot lock " + file.string());
    }
}

CHeldFile::~CHeldFile() { ::close(m_fd); }

std::string CHeldFile::Cause() { return "locked by another process"; }

#endif

} // namespace markhaul::test
