#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace markhaul {

enum class MessageIcon {
    Exclamation, // an OK-only notice, and memory exhaustion
    Stop,        // a failure that stopped the run
};

// How the window ended; the values are the dialog results of OK and Cancel on Windows.
enum class DialogResult { Ok = 1, Cancel = 2 };

// Everything the run needs from its window and the desktop. CWindowLife implements it for the Qt
// and Win32 windows and the terminal front end; tests and the fuzz targets implement it with
// recorders. Nothing here may throw except PublishClipboardText.
class IHarvestHost {
public:
    virtual ~IHarvestHost() = default;

    // Arms a timer that fires every intervalMs until it is killed; returns its id, or 0 when none
    // could be armed.
    virtual unsigned SetTimer(unsigned id, unsigned intervalMs) = 0;
    virtual void KillTimer(unsigned id) = 0;

    // The progress bar carries 16-bit bounds, as the progress message does.
    virtual void SetProgressRange(std::uint16_t lower, std::uint16_t upper) = 0;
    virtual void SetProgressPos(int position) = 0;

    // Lets every waiting window event through. Returns false once a quit request was met: the
    // run goes on all the same, and the window ends after it.
    virtual bool PumpWaitingMessages() = 0;

    // A modal box titled with the application name and one OK button; returns once dismissed.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;

    // Replaces the clipboard with this 8-bit text (Windows code page bytes, no terminating NUL),
    // its pieces one after the other, so that it outlives the process. Throws COleException when
    // the clipboard refuses it.
    virtual void PublishClipboardText(std::span<const std::string_view> pieces) = 0;

    // Ends the window's modal loop with this result and hides the window at once.
    virtual void EndDialog(DialogResult result) = 0;
};

} // namespace markhaul
