#pragma once

#include <string>

namespace markhaul {

// Puts text on the X11 CLIPBOARD so that it outlives Markhaul: a detached keeper process
// (markhaul-clipboard-keeper) owns the selection and serves pastes until another program
// takes the clipboard over.
class CClipboardKeeper {
public:
    CClipboardKeeper() = delete;

    // Hands the UTF-8 text to a new keeper and returns once the keeper owns CLIPBOARD, so the
    // clipboard is never empty or stale after this call. A keeper started earlier exits when
    // this one takes over. Throws COleException ("Cannot publish the clipboard: ...") when there
    // is no display, the keeper cannot be found or started, or it does not take the selection
    // within five seconds.
    static void Publish(const std::string& utf8Text);
};

} // namespace markhaul
