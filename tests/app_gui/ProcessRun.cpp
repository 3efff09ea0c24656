/*
 * Runs a program as a child process with a changed environment and gathers how it ended and what
 * it wrote. RunProcess builds the argument and environment arrays before it forks, then polls
 * through Reaped until the child has ended or the deadline has passed. A late child has its stacks
 * taken, is killed and then waited for, so both ways out leave a wait status that the same lines
 * decode. Describe turns the finished result into the text a failed expectation prints.
 */
#include "ProcessRun.h"

#include <cerrno>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ProcessStacks.h"
#include "support/TempDir.h"

extern char** environ;

namespace markhaul::test {
namespace {

// Reaps pid if it has ended; waitpid's status in status.
bool Reaped(pid_t pid, int& status)
{
    for (;;) {
        // WNOHANG makes the call return 0 while the child still runs, so the caller can look at
        // its deadline between calls.
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return true;
        if (got == 0)
            return false;
        // An interrupted call is tried again; another error would repeat for ever, so it throws.
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
}

} // namespace

std::string Describe(const ProcessResult& result)
{
    std::string text;
    // Tested first, as a killed child also has exited false and would read as just "ended by
    // signal 9".
    if (result.timedOut)
        text = "still running at its deadline; killed. Its threads:\n" + result.stacks;
    else if (!result.exited)
        text = "ended by signal " + std::to_string(result.signal);
    else
        text = "exit status " + std::to_string(result.exitCode);
    return text + "\n--- standard error:\n" + result.err;
}

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDirectory,
                         const std::map<std::string, std::optional<std::string>>& envChanges,
                         std::chrono::seconds deadline)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // "PATH=/bin" is looked up as "PATH". Changed variables are left out here and added below,
        // so none appears twice.
        if (envChanges.count(text.substr(0, text.find('='))) == 0)
            env.push_back(text);
    }
    for (const auto& [name, value] : envChanges)
        if (value)
            env.push_back(name + "=" + *value);

    std::vector<char*> envp;
    // The pointers lead into env's own strings, so env must not grow or change from here on.
    for (std::string& text : env)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program.string()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argStore)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // Files rather than pipes: a detached child that inherits them must not hold the reader up.
    TempDir capture;
    const std::string outPath = (capture / "out").string();
    const std::string errPath = (capture / "err").string();
    const std::string cwd = workingDirectory.string();

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child only makes plain system calls, since memory allocation after a fork could meet a
    // lock held by another thread.
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ProcessResult result;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!Reaped(pid, status)) {
        if (std::chrono::steady_clock::now() >= until) {
            result.timedOut = true;
            // Taken before the kill, while the threads still stand where they hung.
            result.stacks = ProcessStacks(pid);
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.coreDumped = WIFSIGNALED(status) && WCOREDUMP(status);
    result.out = ReadBytes(outPath);
    result.err = ReadBytes(errPath);
    return result;
}

} // namespace markhaul::test
