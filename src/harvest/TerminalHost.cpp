#include "harvest/TerminalHost.h"

#include <utility>

#include "harvest/Resource.h"
#include "platform/COleException.h"

namespace markhaul {

TerminalHost::TerminalHost(std::string appName, std::string noDisplayReason, std::ostream& out, IFileSystem& fileSystem,
                           Publisher publish)
    : m_strAppName(std::move(appName)),
      m_strNoDisplayReason(std::move(noDisplayReason)),
      m_publish(std::move(publish)),
      m_out(out),
      m_life(*this, fileSystem)
{
}

int TerminalHost::Run()
{
    m_life.OnInitDialog();
    // Nothing else waits here, so an armed timer is due at once. A run that fails or leaves its
    // timer armed ends the session: there is no user to close a window that stays.
    while (!m_life.HasEnded() && !m_armed.empty()) {
        const unsigned id = *m_armed.begin();
        m_life.OnTimer(id);
        if (m_life.GetState() == CWindowLife::State::Halted || m_armed.count(id) != 0)
            break;
    }
    if (!m_life.HasEnded())
        m_life.OnClose();
    return m_life.ExitStatus();
}

void TerminalHost::CentreAndShow() { m_out << m_strAppName << ": " << kWaitLine << std::endl; }

void TerminalHost::Hide() {}

void TerminalHost::EndModalLoop() {}

unsigned TerminalHost::SetTimer(unsigned id, unsigned /*intervalMs*/)
{
    if (id == 0)
        return 0;
    m_armed.insert(id);
    return id;
}

void TerminalHost::KillTimer(unsigned id) { m_armed.erase(id); }

// The window keeps its progress bar hidden too; a terminal has nothing to show for it.
void TerminalHost::SetProgressRange(std::uint16_t, std::uint16_t) {}
void TerminalHost::SetProgressPos(int) {}

void TerminalHost::PumpWaitingEvents() {}

void TerminalHost::ShowMessage(const std::string& text, MessageIcon icon, bool /*systemModal*/)
{
    m_out << m_strAppName << (icon == MessageIcon::Stop ? ": error: " : ": ") << text << std::endl;
}

void TerminalHost::PublishClipboardText(std::span<const std::string_view> pieces)
{
    if (m_publish) {
        m_publish(pieces);
        return;
    }
    throw COleException("The addresses could not be put on the clipboard: no display (" + m_strNoDisplayReason + ").");
}

// There is no help key without a window.
bool TerminalHost::LaunchHelp(unsigned) { return false; }

} // namespace markhaul
