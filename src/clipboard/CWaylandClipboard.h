#pragma once

#include <span>
#include <string>
#include <string_view>

namespace markhaul {

// Puts text on the Wayland clipboard through wl-copy (Debian package wl-clipboard), which keeps
// serving it from the background after Markhaul exits. wl-copy uses the wlr data-control
// protocol where the compositor offers it and a briefly focused surface of its own elsewhere.
class CWaylandClipboard {
public:
    CWaylandClipboard() = delete;

    // Whether WAYLAND_DISPLAY names a compositor to publish to.
    static bool SessionPresent();

    // Whether the compositor offers the wlr data-control protocol (sway, KDE). False when it
    // cannot be reached or does not list its globals within five seconds.
    static bool OffersDataControl();

    // Returns once wl-copy has set the selection. Throws COleException ("Cannot publish the
    // clipboard: ...") when wl-copy is missing, fails, or has not set it within five seconds.
    static void Publish(std::span<const std::string_view> utf8Pieces);
};

} // namespace markhaul
