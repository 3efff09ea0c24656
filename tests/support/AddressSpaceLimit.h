#pragma once

#include <cstdint>

namespace markhaul::test {

// Lowers this process's address-space limit (ulimit -v) to what it maps now plus headroom bytes,
// never above the hard limit it was given. False when the limit could not be set. For a child
// process that ends itself: the limit cannot be raised again.
bool LimitAddressSpace(std::uint64_t headroom);

} // namespace markhaul::test
