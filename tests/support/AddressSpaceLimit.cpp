#include "support/AddressSpaceLimit.h"

#include <algorithm>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

namespace markhaul::test {

bool LimitAddressSpace(std::uint64_t headroom)
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    rlimit limit{};
    if (pages == 0 || getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    // Only the soft limit: a hard one set by the caller's ulimit cannot be raised, even by root.
    const std::uint64_t wanted = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + headroom;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<std::uint64_t>(wanted, limit.rlim_max);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace markhaul::test
