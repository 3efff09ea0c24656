#pragma once

#include <cstddef>

namespace markhaul {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Anonymous private memory of size bytes (MAP_NORESERVE) starting on a huge page's boundary, so
// that the system can lend it whole huge pages; nullptr when it refuses. The system's own start
// is rarely on one, so a huge page more is asked for and the ends are trimmed.
char* MapOnHugePageBoundary(std::size_t size, int protection);

} // namespace markhaul
