#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "app/CHarvestApp.h"

namespace markhaul::test {

// One application object for a whole test program, on Qt's offscreen platform, whose message
// boxes are written down and dismissed at once instead of waiting for a click.
class OffscreenApp {
public:
    struct Box {
        QString title;
        QString text;
        MessageIcon icon;
        bool hasOwner; // shown over a visible window
        bool loopRan;  // its own event loop ran, as a real box's does
    };

    // Creates the application on first use; the test program's own path names it.
    static CHarvestApp& Get();

    static std::vector<Box>& Boxes();
    // Called as each box appears, before it is dismissed.
    static void OnBox(std::function<void(const Box&)> hook);
    // Forgets the boxes, the hook and any help launcher of an earlier test.
    static void Reset();
};

} // namespace markhaul::test
