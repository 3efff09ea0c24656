/*
 * Prepares the spawn attributes in the constructor and folds every result into one error code,
 * which callers check before spawning.
 */
#include "clipboard/CSessionSpawnAttributes.h"

#include <initializer_list>

#include <signal.h>

namespace markhaul {

CSessionSpawnAttributes::CSessionSpawnAttributes()
{
    m_nError = posix_spawnattr_init(&m_attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // All three calls run even after a failure; the two signal sets count only because the flags
    // name them.
    for (const int result :
         {posix_spawnattr_setsigmask(&m_attributes, &none), posix_spawnattr_setsigdefault(&m_attributes, &all),
          posix_spawnattr_setflags(&m_attributes,
                                   POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)}) {
        // Results 0, 22, 12 leave 22.
        if (m_nError == 0)
            m_nError = result;
    }
}

CSessionSpawnAttributes::~CSessionSpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }

} // namespace markhaul
