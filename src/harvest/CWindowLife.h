#pragma once

#include <functional>
#include <string>

#include "harvest/CHarvestDlg.h"
#include "harvest/IHarvestHost.h"
#include "harvest/IWindowSurface.h"

namespace markhaul {

// The main window's whole life, free of any toolkit: when the run starts, what OK, Cancel, a close
// or a quit request does before, during and after it, the boxes, the exception boundary of every
// handler, the end, the result and the exit status. The toolkit's window translates its events
// into the On... calls and does what the surface asks; this is the host of the window's
// CHarvestDlg.
class CWindowLife : private IHarvestHost {
public:
    enum class State {
        Starting, // no window yet, or OnInitDialog has not returned
        Waiting,  // shown; the start timer has not fired
        Running,  // the run is on the stack
        Halted,   // a failure stopped the run; the window stays until it is closed
        Ending,   // the window ended; the modal loop ends once control is back in it
    };

    // The result of a window that neither OK nor Cancel ended: not created, lost, or quit.
    static constexpr int kNoResult = -1;

    // The run reads and writes through fileSystem.
    CWindowLife(IWindowSurface& surface, IFileSystem& fileSystem);
    CWindowLife(const CWindowLife&) = delete;
    CWindowLife& operator=(const CWindowLife&) = delete;

    CHarvestDlg& Dialog() { return m_dlg; }

    // The toolkit's events; each runs inside the exception boundary, so nothing escapes them.
    // The window exists: it is shown centred, then the dialog arms its start timer and reads its
    // settings. A timer that could not be armed is a failure; the window then waits to be closed.
    void OnInitDialog();
    // Starts the run once, when TIMER_START fires and no box is open.
    void OnTimer(unsigned id);
    void OnOK();
    void OnCancel();
    // The close box, the system menu's Close and Alt+F4: Cancel.
    void OnClose();
    // F1 without Shift, Ctrl or Alt.
    void OnHelp();
    // The system or the desktop asks the program to end: at once and silently before the run, held
    // until the run is over during it.
    void OnQuitRequest();
    // The toolkit cannot carry the window on, e.g. "The window could not be created": a stop box
    // that says so, and the end.
    void OnLost(const std::string& what);

    // The exception boundary, for a window's own handlers too (painting): a failure is reported
    // once, in a box, and makes the exit status 1. False when the handler failed.
    bool Guarded(const std::function<void()>& handler);

    State GetState() const { return m_state; }
    // EndDialog was called, or the window was lost: the modal loop is to end.
    bool HasEnded() const { return m_bEnded; }
    // The last EndDialog's result, or kNoResult.
    int Result() const { return m_nResult; }
    bool FailureReported() const { return m_bFailureReported; }
    // The process's exit status once the window has ended: 1 after a reported failure, an output
    // that could not be written, or an end that no OK or Cancel asked for; else 0.
    int ExitStatus() const;

    // The failure text of a window that ended, for cause, before its run began.
    static std::string NotRunText(const std::string& cause);

private:
    // The run's calls.
    unsigned SetTimer(unsigned id, unsigned intervalMs) override;
    void KillTimer(unsigned id) override;
    void SetProgressRange(std::uint16_t lower, std::uint16_t upper) override;
    void SetProgressPos(int position) override;
    bool PumpWaitingMessages() override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void PublishClipboardText(std::span<const std::string_view> pieces) override;
    void EndDialog(DialogResult result) override;

    // Hides the window and ends the modal loop; the last call decides the result.
    void End(int result);
    void ShowBox(const std::string& text, MessageIcon icon, bool systemModal);
    // Reports a failure that did not come through a handler's boundary.
    void Fail(const std::string& text);

    IWindowSurface& m_surface;
    CHarvestDlg m_dlg;
    State m_state = State::Starting;
    bool m_bEnded = false;
    int m_nResult = kNoResult;
    // A quit request met while the run was on the stack; the window ends once the run is over.
    bool m_bQuitHeld = false;
    bool m_bFailureReported = false;
    int m_nOpenBoxes = 0;
};

} // namespace markhaul
