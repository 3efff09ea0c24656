#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace markhaul::test {

// A program the test starts with pipes on its standard streams. Whatever is still running when
// the object goes away is killed and reaped, so no test leaves a process behind.
class CChildProcess {
public:
    explicit CChildProcess(const std::vector<std::string>& argv);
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
    // Then it prints why: the program's stacks, or who else holds its output open.
    bool Wait(std::chrono::milliseconds limit);

    pid_t Pid() const { return m_pid; }
    int ExitCode() const { return m_exitCode; }
    const std::string& Output() const { return m_output; }
    const std::string& Errors() const { return m_errors; }

private:
    void ReportTimeout(const char* what) const;

    std::string m_name;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_outputFd = -1;
    int m_errorFd = -1;
    int m_exitCode = -1;
    std::string m_output;
    std::string m_errors;
};

} // namespace markhaul::test
