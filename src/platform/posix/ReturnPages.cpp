/*
 * Lets the kernel take back a block's whole pages while its addresses stay mapped.
 */
#include "platform/ReturnPages.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace markhaul {

void ReturnPagesToSystem(void* bytes, std::size_t size)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
    // Round inward only: MADV_DONTNEED discards contents, and an edge page may hold a neighbour's
    // data.
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t end = (begin + size) & ~(page - 1);
    if (first < end)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

} // namespace markhaul
