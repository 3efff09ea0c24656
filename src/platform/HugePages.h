#pragma once

#include <cstddef>

namespace markhaul {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Asks the system to back the whole huge pages that lie within these bytes with huge pages, where
// it lends them on request: one fault and one zeroing for each instead of 512. Advice only; where
// there is no such request, nothing happens.
void AdviseHugePages(void* bytes, std::size_t size);

} // namespace markhaul
