#pragma once

#include <cstddef>

namespace markhaul {

// Gives the memory of the whole pages that lie within these bytes back to the system now, while
// the allocation holding them is still held; they read as zeros if touched again. A freed block
// need not go back: glibc keeps it once its mapping threshold has grown past the block's size.
// Where there is no such request (Windows), nothing happens.
void ReturnPagesToSystem(void* bytes, std::size_t size);

} // namespace markhaul
