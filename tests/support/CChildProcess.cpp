/*
 * Spawns a program with pipes on its three standard streams and collects what it prints, with
 * deadlines on the steady clock. ReadLine and Wait poll the parent's pipe ends and let Drain
 * append to m_output and m_errors; Drain sets a descriptor to -1 at end of file, which ends their
 * loops. A value of -1 in a descriptor or in m_pid means there is nothing left to close or reap,
 * so closing or killing twice does no harm. RunProcess builds a whole run from these steps and
 * reads the status last, once the program has been reaped.
 */
#include "support/CChildProcess.h"

#include <cerrno>
#include <iostream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/ProcessStacks.h"

extern char** environ;

namespace markhaul::test {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left polls for 1 ms instead of spinning at 0. A passed deadline gives 0,
// since poll takes a negative timeout as waiting forever.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(left < 0 ? 0 : left);
}

// Appends what fd has ready; closes it and sets it to -1 at end of file.
void Drain(int& fd, std::string& into)
{
    char buffer[65536];
    // A single read per call: after poll has reported the descriptor ready it does not block,
    // while a second one might.
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        // An interrupted read leaves fd open for the next poll. Other errors count as end of file,
        // so the callers' loops still end.
        close(fd);
        fd = -1;
    }
}

// This process's environment with the changes made.
std::vector<std::string> ChangedEnvironment(const EnvChanges& changes)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // A changed variable is dropped here whether it gets a new value or not, so the child
        // never sees the old and the new entry side by side. With A set to 1 and B to nullopt,
        // both old entries go and only "A=1" is added below.
        const std::string_view text = *entry;
        if (!changes.contains(std::string(text.substr(0, text.find('=')))))
            env.emplace_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            env.push_back(name + "=" + *value);
    return env;
}

} // namespace

CChildProcess::CChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& workingDirectory,
                             const EnvChanges& env)
    : m_name(argv.front())
{
    int input[2];
    int output[2];
    int errors[2];
    // Close-on-exec keeps these descriptors out of spawned programs: a child that inherited the
    // write end of its own input would never see end of file there. The copies dup2 makes do not
    // carry the flag, so the three standard streams survive the exec.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create pipes for " + argv.front());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // envp points into these strings, so envStore must stay alive and unchanged until the spawn
    // call has returned.
    std::vector<std::string> envStore = ChangedEnvironment(env);
    std::vector<char*> envp;
    for (std::string& entry : envStore)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int failed = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies by now. While this process kept a write end of the output open,
    // reading it would never reach end of file and Wait could not finish.
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    m_input = input[1];
    m_outputFd = output[0];
    m_errorFd = errors[0];
    if (failed != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + argv.front());
    }
}

CChildProcess::~CChildProcess()
{
    CloseInput();
    Kill();
    if (m_outputFd >= 0)
        close(m_outputFd);
    if (m_errorFd >= 0)
        close(m_errorFd);
}

void CChildProcess::Kill()
{
    if (m_pid <= 0)
        return;
    // A program that has ended but was not reaped keeps its pid, so the signal cannot hit a
    // stranger, and waitpid still delivers the status it ended with.
    kill(m_pid, SIGKILL);
    while (waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

int CChildProcess::ExitCode() const
{
    if (m_status < 0)
        return -1;
    // A program ended by SIGKILL, signal 9, gives 137, as a shell reports it.
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
}

void CChildProcess::ReportTimeout(const char* what) const
{
    std::cerr << "[ timeout ] " << m_name << " (pid " << m_pid << "): " << what << "; its standard error so far:\n"
              << m_errors << "\n";
    // WNOWAIT only looks and leaves the program to be reaped later by Wait or Kill. With WNOHANG a
    // program that still runs leaves si_pid at 0.
    siginfo_t ended{};
    const bool running = m_pid > 0 &&
                         waitid(P_PID, static_cast<id_t>(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                         ended.si_pid == 0;
    if (running)
        std::cerr << ProcessStacks(m_pid);
    // A stream can outlast the program when a process it started inherited the descriptor, so
    // holders are looked up even if the program itself has ended.
    for (int fd : {m_outputFd, m_errorFd}) {
        if (fd < 0)
            continue;
        const std::string holders = HoldersOf(fd, running ? m_pid : -1);
        if (!holders.empty())
            std::cerr << "[ timeout ] its output is held open by:\n" << holders;
    }
}

void CChildProcess::Write(std::string_view bytes)
{
    // A test's own child never closes its input early, so SIGPIPE cannot arise here.
    while (!bytes.empty()) {
        // A pipe may take fewer bytes than offered; the loop goes on with the rest.
        const ssize_t sent = write(m_input, bytes.data(), bytes.size());
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw std::runtime_error("cannot write to a child process");
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void CChildProcess::CloseInput()
{
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
}

void CChildProcess::CloseOutput()
{
    if (m_outputFd >= 0)
        close(m_outputFd);
    m_outputFd = -1;
}

std::string CChildProcess::ReadLine(std::chrono::milliseconds limit)
{
    // Fixed once, so output that trickles in without a newline cannot stretch the limit.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // The buffer is searched before polling, because one read can bring several lines: after
        // "a\nb\n" this call returns "a" and the next one "b" without touching the pipe.
        const auto newline = m_output.find('\n');
        if (newline != std::string::npos) {
            std::string line = m_output.substr(0, newline);
            m_output.erase(0, newline + 1);
            return line;
        }
        // Text after the last newline stays in m_output, where Output() still shows it.
        if (m_outputFd < 0)
            return {};
        pollfd wait{m_outputFd, POLLIN, 0};
        if (poll(&wait, 1, MillisecondsLeft(deadline)) <= 0) {
            ReportTimeout("no line came");
            return {};
        }
        Drain(m_outputFd, m_output);
    }
}

bool CChildProcess::Wait(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (m_outputFd >= 0 || m_errorFd >= 0) {
        // Both streams are watched together, so a program that fills one pipe is not stuck while
        // the other is being read. poll skips a negative descriptor and leaves its revents at 0.
        pollfd streams[2] = {{m_outputFd, POLLIN, 0}, {m_errorFd, POLLIN, 0}};
        const int ready = poll(streams, 2, MillisecondsLeft(deadline));
        if (ready == 0) {
            ReportTimeout("its output is still open");
            return false;
        }
        if (ready < 0)
            continue;
        // Not just POLLIN: a hang-up must reach Drain too, whose read then finds the end of file.
        if (streams[0].revents != 0)
            Drain(m_outputFd, m_output);
        if (streams[1].revents != 0)
            Drain(m_errorFd, m_errors);
    }
    // Closed streams do not prove an exit, so the program is asked for every 10 ms without
    // blocking, which keeps the deadline in force.
    while (m_pid > 0) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_status = status;
            m_pid = -1;
        } else if (Clock::now() >= deadline) {
            ReportTimeout("it has not exited");
            return false;
        } else {
            usleep(10000);
        }
    }
    return true;
}

std::string Describe(const ProcessResult& result)
{
    // timedOut is tested first, since a run killed at its deadline would otherwise read as an
    // ordinary end by signal.
    std::string text;
    if (result.timedOut)
        text = "still running at its deadline; killed (where it stood is printed above)";
    else if (!result.exited)
        text = "ended by signal " + std::to_string(result.signal) + (result.coreDumped ? " (core dumped)" : "");
    else
        text = "exit status " + std::to_string(result.exitCode);
    return text + "\n--- standard error:\n" + result.err;
}

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDirectory, const EnvChanges& env,
                         std::chrono::seconds deadline)
{
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    CChildProcess child(argv, workingDirectory, env);
    child.CloseInput();
    ProcessResult result;
    result.timedOut = !child.Wait(deadline);
    // Does nothing after a successful Wait, which has reaped the program. After a timeout it must
    // come before Status(), which stays -1 until the program is reaped.
    child.Kill();
    const int status = child.Status();
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.coreDumped = WIFSIGNALED(status) && WCOREDUMP(status);
    result.out = child.Output();
    result.err = child.Errors();
    return result;
}

} // namespace markhaul::test
