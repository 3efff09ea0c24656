#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <span>
#include <string>

#include "harvest/CWindowLife.h"
#include "harvest/IWindowSurface.h"

namespace markhaul {

// The front end of a session without a display: the window's life without the window, with the
// wait line, the notices and the failures written to a stream instead of shown in boxes.
class TerminalHost : public IWindowSurface {
public:
    // Takes the run's Windows-1252 list where a clipboard can still be reached without a window.
    using Publisher = std::function<void(std::span<const std::string_view> windows1252Pieces)>;

    // noDisplayReason says why there is no clipboard, e.g. "DISPLAY is not set"; it is used
    // when there is no publisher.
    TerminalHost(std::string appName, std::string noDisplayReason, std::ostream& out, IFileSystem& fileSystem,
                 Publisher publish = {});

    // Initialises, fires the start timer and runs; returns the exit status (CWindowLife::ExitStatus).
    int Run();

    CHarvestDlg& Dialog() { return m_life.Dialog(); }

    void CentreAndShow() override;
    void Hide() override;
    void EndModalLoop() override;
    unsigned SetTimer(unsigned id, unsigned intervalMs) override;
    void KillTimer(unsigned id) override;
    void SetProgressRange(std::uint16_t lower, std::uint16_t upper) override;
    void SetProgressPos(int position) override;
    void PumpWaitingEvents() override;
    void ShowMessage(const std::string& text, MessageIcon icon, bool systemModal) override;
    void PublishClipboardText(std::span<const std::string_view> pieces) override;
    bool LaunchHelp(unsigned topic) override;

private:
    std::string m_strAppName;
    std::string m_strNoDisplayReason;
    Publisher m_publish;
    std::ostream& m_out;
    std::set<unsigned> m_armed;
    CWindowLife m_life;
};

} // namespace markhaul
