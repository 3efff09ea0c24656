#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace markhaul::test {

// Changes to this process's environment for a child: nullopt removes a variable.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A program the test starts with pipes on its standard streams. Whatever is still running when
// the object goes away is killed and reaped, so no test leaves a process behind. A wait that
// runs out prints why on standard error: the program's stacks, or who else holds its output open.
class CChildProcess {
public:
    // argv[0] is looked up in PATH; an empty workingDirectory keeps this process's.
    explicit CChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& workingDirectory = {},
                           const EnvChanges& env = {});
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    void Write(std::string_view bytes);
    void CloseInput();
    // Stops listening to standard output, as a caller that has given up on the program does.
    void CloseOutput();
    // The next line of standard output without its newline; empty when none came in time.
    std::string ReadLine(std::chrono::milliseconds limit);
    // Collects the output until both streams close and the program has exited. False when that
    // did not happen in time: a program whose output stays open never returns to its caller.
    bool Wait(std::chrono::milliseconds limit);
    // Ends the program with SIGKILL if it still runs, and reaps it.
    void Kill();

    pid_t Pid() const { return m_pid; }
    // waitpid's status once the program has been reaped; -1 before.
    int Status() const { return m_status; }
    // The exit status, or 128 and the signal that ended it; -1 before the program was reaped.
    int ExitCode() const;
    const std::string& Output() const { return m_output; }
    const std::string& Errors() const { return m_errors; }

private:
    void ReportTimeout(const char* what) const;

    std::string m_name;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_outputFd = -1;
    int m_errorFd = -1;
    int m_status = -1;
    std::string m_output;
    std::string m_errors;
};

struct ProcessResult {
    bool exited = false; // false: ended by a signal
    int exitCode = -1;
    int signal = 0;
    bool coreDumped = false;
    std::string out;
    std::string err;
    // Set when the program outlived its deadline: it was killed after its stacks were printed.
    bool timedOut = false;
};

inline constexpr std::chrono::seconds kProcessDeadline{60};

// Runs a program to its end with no input, in a working directory and with this process's
// environment changed by env, and collects its status and output.
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDirectory, const EnvChanges& env,
                         std::chrono::seconds deadline = kProcessDeadline);

// What a failed expectation on a run prints: its status and standard error.
std::string Describe(const ProcessResult& result);

} // namespace markhaul::test
