#include "platform/ReturnPages.h"

namespace markhaul {

// Nothing goes back early: a block's memory goes back to the heap when the block is freed.
void ReturnPagesToSystem(void* /*bytes*/, std::size_t /*size*/) {}

} // namespace markhaul
