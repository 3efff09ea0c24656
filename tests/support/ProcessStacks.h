#pragma once

#include <string>

#include <sys/types.h>

namespace markhaul::test {

// Every thread's backtrace of a running process, as scripts/lib/stacks.sh takes it (gdb in batch
// mode, a minute at most), so that a test whose process outlived its deadline can say where it
// stood.
std::string ProcessStacks(pid_t pid);

// The processes other than exceptPid that hold fd's open file (a pipe's other end, say), each
// as "pid command line", with their stacks: who keeps a reader waiting for end of file.
std::string HoldersOf(int fd, pid_t exceptPid);

} // namespace markhaul::test
