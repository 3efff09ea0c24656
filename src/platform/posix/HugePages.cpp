/*
 * Advises the kernel to use huge pages for a block, where MADV_HUGEPAGE exists.
 */
#include "platform/HugePages.h"

#include <cstdint>

#include <sys/mman.h>

namespace markhaul {

void AdviseHugePages([[maybe_unused]] void* bytes, [[maybe_unused]] std::size_t size)
{
#ifdef MADV_HUGEPAGE
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
    // Start rounds up and end down, leaving out huge pages shared with neighbouring memory.
    const std::uintptr_t first = (begin + kHugePageSize - 1) & ~std::uintptr_t{kHugePageSize - 1};
    const std::uintptr_t end = (begin + size) & ~std::uintptr_t{kHugePageSize - 1};
    if (first < end)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

} // namespace markhaul
