#include "platform/HugePages.h"

namespace markhaul {

// Windows lends large pages only to a process holding SeLockMemoryPrivilege, and only on a
// VirtualAlloc of its own.
void AdviseHugePages(void* /*bytes*/, std::size_t /*size*/) {}

} // namespace markhaul
