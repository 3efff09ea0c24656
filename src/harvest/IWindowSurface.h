#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "harvest/IHarvestHost.h"

namespace markhaul {

// What a toolkit does for the window's life (CWindowLife), and nothing more: when the run starts,
// what ends the window, failures and the exit status are CWindowLife's. The Qt window, the Win32
// window and the terminal front end implement it; tests implement it with a recorder. A call may
// throw what its toolkit throws (memory exhaustion, a refused clipboard): the guard of the handler
// it serves reports it.
class IWindowSurface {
public:
    virtual ~IWindowSurface() = default;

    // Centres the window on the primary screen's work area and shows it.
    virtual void CentreAndShow() = 0;
    virtual void Hide() = 0;
    // Ends the toolkit's modal loop as soon as control is back in it.
    virtual void EndModalLoop() = 0;

    // Arms a timer that fires every intervalMs until it is killed; returns its id, or 0 when none
    // could be armed.
    virtual unsigned SetTimer(unsigned id, unsigned intervalMs) = 0;
    virtual void KillTimer(unsigned id) = 0;

    // The progress bar carries 16-bit bounds, as the progress message does.
    virtual void SetProgressRange(std::uint16_t lower, std::uint16_t upper) = 0;
    virtual void SetProgressPos(int position) = 0;

    // Lets every waiting event through; a quit request met here goes to CWindowLife::OnQuitRequest
    // like any other, and goes no further.
    virtual void PumpWaitingEvents() = 0;

    // A modal box titled with the application name and one OK button, owned by the window while it
    // is visible; returns once dismissed. A system-modal one stays above every other window.
    virtual void ShowMessage(const std::string& text, MessageIcon icon, bool systemModal) = 0;

    // Replaces the clipboard with this 8-bit text (Windows code page bytes, no terminating NUL),
    // its pieces one after the other, so that it outlives the process. Throws COleException when
    // the clipboard refuses it.
    virtual void PublishClipboardText(std::span<const std::string_view> pieces) = 0;

    // Asks the help viewer for this topic of the help file beside the executable; false when the
    // viewer cannot be started.
    virtual bool LaunchHelp(unsigned topic) = 0;
};

} // namespace markhaul
