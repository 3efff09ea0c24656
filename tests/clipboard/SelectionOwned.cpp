#include <cstdio>
#include <exception>

#include "CSelectionProbe.h"

// markhaul-selection-owned SELECTION: status 0 when a client owns the X selection, 1 when none
// does, 2 when the display cannot be opened.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: markhaul-selection-owned SELECTION\n");
        return 2;
    }
    try {
        return markhaul::test::CSelectionProbe().Owner(argv[1]) != 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "markhaul-selection-owned: %s\n", e.what());
        return 2;
    }
}
