/*
 * Maps more than asked, rounds the start up to a boundary and unmaps both ends.
 */
#include "platform/posix/HugePageMapping.h"

#include <sys/mman.h>

#include <cstdint>

namespace markhaul {

char* MapOnHugePageBoundary(std::size_t size, int protection)
{
    // An unsigned sum that wraps comes out smaller than size.
    if (size + kHugePage < size)
        return nullptr;
    void* mapped = mmap(nullptr, size + kHugePage, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char* const start = static_cast<char*>(mapped);
    char* const aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                                  ~std::uintptr_t{kHugePage - 1});
    const auto head = static_cast<std::size_t>(aligned - start);
    // munmap rejects a zero length.
    if (head != 0)
        munmap(start, head);
    // A start 0.5 MiB past a boundary gives a 1.5 MiB head and a 0.5 MiB tail.
    munmap(aligned + size, kHugePage - head);
    return aligned;
}

} // namespace markhaul
