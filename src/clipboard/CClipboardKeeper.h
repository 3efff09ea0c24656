#pragma once

#include <span>
#include <string>
#include <string_view>

namespace markhaul {

// Puts text on the X11 CLIPBOARD so that it outlives Markhaul: a detached keeper process
// (markhaul-clipboard-keeper) owns the selection and serves pastes until another program
// takes the clipboard over.
class CClipboardKeeper {
public:
    CClipboardKeeper() = delete;

    // Hands the UTF-8 text, its pieces one after the other, to a new keeper and returns once the
    // keeper owns CLIPBOARD, so the clipboard is never empty or stale after this call. A keeper
    // started earlier exits when this one takes over. In a Wayland session (WAYLAND_DISPLAY) the
    // text goes to the Wayland clipboard through CWaylandClipboard as well, where the compositor
    // offers data-control and so does not bridge the keeper itself; without DISPLAY, there alone.
    // Throws COleException ("Cannot publish the clipboard: ...") when there is no display, or
    // when neither side took the text (the keeper cannot be found or started, or it does not
    // take the selection within five seconds; wl-copy is missing or fails).
    static void PublishToDesktopClipboards(std::span<const std::string_view> utf8Pieces);
};

} // namespace markhaul
