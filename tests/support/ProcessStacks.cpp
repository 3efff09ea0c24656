/*
 * Answers, on a system with Linux's /proc, where a process stands and which processes still have a
 * given descriptor's target open. The search for holders compares the link targets under each
 * process's fd directory, and each match goes through the same stack dump that a caller can ask
 * for by pid.
 */
#include "support/ProcessStacks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace markhaul::test {
namespace {

namespace fs = std::filesystem;

std::string CommandLine(const fs::path& process)
{
    std::ifstream in(process / "cmdline", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The kernel ends each argument with a NUL, so "gdb\0-p\0" reads as "gdb -p ", trailing blank
    // included.
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

} // namespace

std::string ProcessStacks(pid_t pid)
{
    // The script's path and the pid arrive in bash as $0 and $1; error output joins the text, and
    // the empty input keeps the shell off the test's own.
    const std::string command = "bash -c '. \"$0\" && markhaul_stacks \"$1\"' '" MARKHAUL_STACKS_SCRIPT "' " +
                                std::to_string(pid) + " 2>&1 </dev/null";
    std::string text;
    if (FILE* stacks = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stacks)) > 0;)
            text.append(buffer, got);
        ::pclose(stacks);
    }
    return text.empty() ? "(no stacks: cannot run " MARKHAUL_STACKS_SCRIPT ")\n" : text;
}

std::string HoldersOf(int fd, pid_t exceptPid)
{
    std::error_code error;
    const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    if (error)
        return {};
    std::string text;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(getpid()) ||
            name == std::to_string(exceptPid))
            continue;
        std::error_code unreadable;
        // A process that has ended or denies access to its fd directory only ends this inner loop;
        // the search goes on with the next process.
        for (fs::directory_iterator it(process.path() / "fd", unreadable), end; !unreadable && it != end;
             it.increment(unreadable)) {
            std::error_code gone;
            // Both ends of a pipe show the same link text, such as "pipe:[4711]", so either end
            // counts as a match.
            if (fs::read_symlink(it->path(), gone) == target && !gone) {
                text += name + " " + CommandLine(process.path()) + "\n" + ProcessStacks(std::stoi(name));
                // One match is enough, so a process with several such descriptors is listed once.
                break;
            }
        }
    }
    return text;
}

} // namespace markhaul::test
