#include "harvest/CWindowLife.h"

#include <utility>

#include "harvest/ExceptionReport.h"
#include "harvest/Resource.h"

namespace markhaul {

CWindowLife::CWindowLife(IWindowSurface& surface, IFileSystem& fileSystem)
    : m_surface(surface), m_dlg(*this, fileSystem)
{
}

std::string CWindowLife::NotRunText(const std::string& cause)
{
    return cause + ".\nThe run did not take place; nothing was written.";
}

bool CWindowLife::Guarded(const std::function<void()>& handler)
{
    return CallGuarded(handler, [this](const ExceptionReport& report) {
        // Noted before the box, whose loop may run other handlers.
        m_bFailureReported = true;
        ShowBox(report.text, report.icon, report.systemModal);
    });
}

void CWindowLife::OnInitDialog()
{
    // Placed and shown first: a box about the settings has the window to sit on.
    Guarded([this] { m_surface.CentreAndShow(); });
    const bool initialised = Guarded([this] { m_dlg.OnInitDialog(); });
    if (m_state == State::Starting)
        m_state = State::Waiting;
    // One box for a failed start: a failure on the way was reported already.
    if (initialised && !m_bEnded && m_dlg.GetTimerId() == 0)
        Fail(NotRunText("The run could not be started, as its timer could not be set"));
}

void CWindowLife::OnTimer(unsigned id)
{
    // A box's own loop lets timers through; the run must not start behind it. The timer stays
    // armed, so the run starts once the box is gone. No other timer is armed on the window.
    if (id != CHarvestDlg::TIMER_START || m_state != State::Waiting || m_bEnded || m_nOpenBoxes > 0)
        return;
    m_state = State::Running;
    Guarded([this, id] { m_dlg.OnTimer(id); });
    if (m_bEnded) {
        m_state = State::Ending;
        return;
    }
    // Only a failure leaves the run without its end.
    m_state = State::Halted;
    if (m_bQuitHeld)
        Guarded([this] { End(kNoResult); });
}

void CWindowLife::OnOK()
{
    Guarded([this] { End(static_cast<int>(DialogResult::Ok)); });
}

void CWindowLife::OnCancel()
{
    Guarded([this] { End(static_cast<int>(DialogResult::Cancel)); });
}

void CWindowLife::OnClose() { OnCancel(); }

void CWindowLife::OnHelp()
{
    Guarded([this] {
        if (!m_surface.LaunchHelp(HID_BASE_RESOURCE + IDD_HARVEST))
            ShowBox(kHelpFailed, MessageIcon::Exclamation, false);
    });
}

void CWindowLife::OnQuitRequest()
{
    if (m_bEnded)
        return;
    // The run goes on to its end and ends the window itself. Before it, a box would hold up a
    // desktop that is logging off.
    if (m_state == State::Running) {
        m_bQuitHeld = true;
        return;
    }
    Guarded([this] { End(kNoResult); });
}

void CWindowLife::OnLost(const std::string& what)
{
    if (m_bEnded)
        return;
    const State state = m_state;
    Guarded([this] { End(kNoResult); });
    if (state == State::Starting || state == State::Waiting)
        Fail(NotRunText(what + " before the run began"));
    else if (state == State::Running)
        Fail(what + " before the run ended.");
    else
        Fail(what + ".");
}

int CWindowLife::ExitStatus() const { return m_dlg.ExitStatus(m_bFailureReported || m_nResult == kNoResult); }

void CWindowLife::End(int result)
{
    m_nResult = result;
    // A run that is still on the stack goes on to its end first.
    if (m_state != State::Running)
        m_state = State::Ending;
    if (std::exchange(m_bEnded, true))
        return;
    m_surface.EndModalLoop();
    m_surface.Hide();
}

void CWindowLife::ShowBox(const std::string& text, MessageIcon icon, bool systemModal)
{
    ++m_nOpenBoxes;
    struct Closed {
        int& count;
        ~Closed() { --count; }
    } closed{m_nOpenBoxes};
    m_surface.ShowMessage(text, icon, systemModal);
}

void CWindowLife::Fail(const std::string& text)
{
    m_bFailureReported = true;
    Guarded([this, &text] { ShowBox(text, MessageIcon::Stop, false); });
}

unsigned CWindowLife::SetTimer(unsigned id, unsigned intervalMs) { return m_surface.SetTimer(id, intervalMs); }

void CWindowLife::KillTimer(unsigned id) { m_surface.KillTimer(id); }

void CWindowLife::SetProgressRange(std::uint16_t lower, std::uint16_t upper)
{
    m_surface.SetProgressRange(lower, upper);
}

void CWindowLife::SetProgressPos(int position) { m_surface.SetProgressPos(position); }

bool CWindowLife::PumpWaitingMessages()
{
    m_surface.PumpWaitingEvents();
    return !m_bQuitHeld;
}

void CWindowLife::ShowMessage(const std::string& text, MessageIcon icon) { ShowBox(text, icon, false); }

void CWindowLife::PublishClipboardText(std::span<const std::string_view> pieces)
{
    m_surface.PublishClipboardText(pieces);
}

void CWindowLife::EndDialog(DialogResult result) { End(static_cast<int>(result)); }

} // namespace markhaul
