#pragma once

#include <spawn.h>

namespace markhaul {

// posix_spawn attributes for a helper that outlives its caller: a session of its own, so that no
// terminal, job control signal or process group of the caller reaches it, with no signal blocked
// and every one at its default, whatever the caller blocks or ignores.
class CSessionSpawnAttributes {
public:
    CSessionSpawnAttributes();
    ~CSessionSpawnAttributes();
    CSessionSpawnAttributes(const CSessionSpawnAttributes&) = delete;
    CSessionSpawnAttributes& operator=(const CSessionSpawnAttributes&) = delete;

    const posix_spawnattr_t* Get() const { return &m_attributes; }
    // 0, or the first error met while setting them: spawning with them would then be wrong.
    int GetError() const { return m_nError; }

private:
    posix_spawnattr_t m_attributes;
    int m_nError = 0;
};

} // namespace markhaul
