// CHarvestDlg's constructor, OnInitDialog, OnTimer and SetOutputPaths.
#include "harvest/CHarvestDlg.h"

#include <utility>

#include "DecodeService.h"
#include "platform/CTime.h"

namespace markhaul {

CHarvestDlg::CHarvestDlg(IHarvestHost& host, IFileSystem& fileSystem)
    : m_host(host),
      m_fs(fileSystem),
      m_catalog(fileSystem),
      m_store(fileSystem),
      m_strDecodeBase(DECODE_SERVICE_BASE),
      m_clock([] { return CTime::GetCurrentTime().GetTime(); })
{
}

void CHarvestDlg::OnInitDialog()
{
    m_nTimer = m_host.SetTimer(TIMER_START, kStartDelayMs);
    SetOutputPaths(kJournalFile, kListFile);
    LoadSettings();
}

void CHarvestDlg::OnTimer(unsigned id)
{
    if (id != TIMER_START)
        return;
    // Killed first: the run lets timer events through between groups and must start only once.
    m_host.KillTimer(m_nTimer);
    RunHarvest();
}

void CHarvestDlg::SetOutputPaths(std::string journalPath, std::string listPath)
{
    m_strJournalPath = std::move(journalPath);
    m_strListPath = std::move(listPath);
}

} // namespace markhaul
