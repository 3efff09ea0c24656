#include "platform/ReturnPages.h"

namespace markhaul {

// Blocks this large come straight from VirtualAlloc and go back to it when freed.
void ReturnPagesToSystem(void* /*bytes*/, std::size_t /*size*/) {}

} // namespace markhaul
