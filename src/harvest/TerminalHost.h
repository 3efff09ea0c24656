#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "harvest/CHarvestDlg.h"
#include "harvest/IHarvestHost.h"

namespace markhaul {

// The front end of a session without a display: the same run as the window's, with the wait
// line, the notices and the failures written to a stream instead of shown in boxes.
class TerminalHost : public IHarvestHost {
public:
    // Takes the run's Windows-1252 list where a clipboard can still be reached without a window.
    using Publisher = std::function<void(std::string_view windows1252Text)>;

    // noDisplayReason says why there is no clipboard, e.g. "DISPLAY is not set"; it is used
    // when there is no publisher.
    TerminalHost(std::string appName, std::string noDisplayReason, std::ostream& out, IFileSystem& fileSystem,
                 Publisher publish = {});

    // The window's life without the window: initialise, fire the start timer, run.
    // Returns the run's exit status (CHarvestDlg::ExitStatus).
    int Run();

    CHarvestDlg& Dialog() { return m_dlg; }

    unsigned SetTimer(unsigned id, unsigned intervalMs) override;
    void KillTimer(unsigned id) override;
    void SetProgressRange(std::uint16_t lower, std::uint16_t upper) override;
    void SetProgressPos(int position) override;
    bool PumpWaitingMessages() override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void PublishClipboardText(std::string_view text) override;
    void EndDialog(DialogResult result) override;

private:
    bool Guarded(const std::function<void()>& handler);

    std::string m_strAppName;
    std::string m_strNoDisplayReason;
    Publisher m_publish;
    std::ostream& m_out;
    CHarvestDlg m_dlg;
    std::set<unsigned> m_armed;
    bool m_bEnded = false;
    bool m_bFailed = false;
};

} // namespace markhaul
