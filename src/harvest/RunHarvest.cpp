// CHarvestDlg::RunHarvest, NoteSkippedGroup, ClosingNotice and ExitStatus: the walk and how it ends.
#include <cstdlib>
#include <string_view>

#include "harvest/CHarvestDlg.h"
#include "harvest/CNothingFoundDiagnosis.h"
#include "harvest/DecodeServiceBase.h"
#include "harvest/ExceptionReport.h"
#include "harvest/ExitCodes.h"
#include "platform/FailureText.h"

namespace markhaul {

bool PumpWaitingMessages(IHarvestHost& host) { return host.PumpWaitingMessages(); }

void CHarvestDlg::RunHarvest()
{
    // Before anything is read or written: a base the download tool cannot use ends the run here.
    m_strDecodeBase = DecodeServiceBaseForRun(std::getenv(kDecodeServiceBaseVariable));

    // A run sees the data directory as it stands now, not as an earlier run listed it.
    m_fs.BeginRun();

    m_catalog.SetDirectory(m_strDataDir);
    m_store.SetDirectory(m_strDataDir);
    // Not needed by the run, only to say why it found nothing.
    const bool catalogOpened = m_catalog.Open();

    m_host.SetProgressRange(0, 100);
    m_host.SetProgressPos(20);

    std::vector<std::string> names;
    std::vector<std::uint32_t> ids;
    const std::int32_t groups = m_catalog.DiscoverGroups(names, ids);
    m_host.SetProgressRange(0, static_cast<std::uint16_t>(groups));

    std::vector<std::uint16_t> marked;
    int markedArticles = 0;
    for (std::int32_t i = 0; i < groups; ++i) {
        const std::string& groupName = names[static_cast<std::size_t>(i)];
        if (!m_store.OpenGroup(ids[static_cast<std::size_t>(i)]))
            NoteSkippedGroup(groupName);
        const int count = m_store.GetMarkedArticles(marked);
        markedArticles += count;
        for (int j = 0; j < count; ++j) {
            m_store.SelectArticle(marked[static_cast<std::size_t>(j)]);
            const int number = m_store.GetArticleNumber();
            const std::string_view first = m_store.GetFirstField();
            const std::string_view second = m_store.GetSecondField();
            if (number != -1)
                AddArticle(groupName, number, first, second);
        }
        m_host.SetProgressPos(i + 1);
        PumpWaitingMessages(m_host);
    }
    m_catalog.Close();

    if (!m_astrReportLines.IsEmpty()) {
        try {
            WriteReports();
            PublishToClipboard();
        } catch (...) {
            // The failure box is the last the user sees of this run: it must name the lost files
            // and the skipped groups too, whatever kind of failure it reports.
            if (const std::string notice = ClosingNotice(); !notice.empty())
                RethrowWithDetail(notice);
            throw;
        }
        if (const std::string notice = ClosingNotice(); !notice.empty())
            m_host.ShowMessage(notice, MessageIcon::Exclamation);
    } else {
        const CNothingFoundDiagnosis diagnosis(
            m_fs, m_strDataDir, m_settingsOrigin,
            {catalogOpened, groups, static_cast<int>(m_astrSkipped.size()), markedArticles});
        std::string text = diagnosis.GetText();
        // A skipped group may be the very one that holds the marks.
        if (const std::string notice = ClosingNotice(); !notice.empty())
            text += "\n\n" + notice;
        m_host.ShowMessage(text, MessageIcon::Exclamation);
    }
    m_host.EndDialog(DialogResult::Ok);
}

void CHarvestDlg::NoteSkippedGroup(const std::string& groupName)
{
    // Missing files are how the newsreader leaves a group it keeps nothing of: no notice.
    const Expected<void, CArticleStore::OpenFailure>& opened = m_store.GetOpenOutcome();
    if (opened || opened.error().IsMissing())
        return;
    m_astrSkipped.push_back(groupName + ": " + opened.error().file + ": " + FailureText(opened.error().failure));
}

std::string CHarvestDlg::ClosingNotice() const
{
    std::string text;
    const auto paragraph = [&text](const char* head, const std::vector<std::string>& lines) {
        if (lines.empty())
            return;
        if (!text.empty())
            text += "\n\n";
        text += head;
        for (const std::string& line : lines)
            text += "\n" + line;
    };
    paragraph("Not everything of this run was saved:", m_astrUnwritten);
    paragraph("Groups skipped, as their files could not be opened:", m_astrSkipped);
    return text;
}

int CHarvestDlg::ExitStatus(bool failureReported) const
{
    return failureReported || !m_astrUnwritten.empty() ? kExitFailed : kExitOk;
}

} // namespace markhaul
