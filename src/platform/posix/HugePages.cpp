#include "platform/HugePages.h"

#include <sys/mman.h>

namespace markhaul {

void AdviseHugePages([[maybe_unused]] void* bytes, [[maybe_unused]] std::size_t size)
{
#ifdef MADV_HUGEPAGE
    madvise(bytes, size, MADV_HUGEPAGE);
#endif
}

} // namespace markhaul
