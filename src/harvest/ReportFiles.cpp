#include "harvest/CHarvestDlg.h"

#include "platform/CStdioFile.h"
#include "platform/HostPath.h"
#include "platform/CTime.h"

namespace markhaul {
namespace {

constexpr const char* kRule = "**********************************************************";
static_assert(std::char_traits<char>::length(kRule) == 58);
constexpr const char* kBanner = "Markhaul: ";
constexpr const char* kStampFormat = "%d.%m.%Y: %H:%M:%S";

} // namespace

void CHarvestDlg::WriteReports()
{
    std::string cause;
    CStdioFile list;
    if (!list.Open(m_strListPath, CStdioFile::modeCreate | CStdioFile::modeReadWrite | CStdioFile::typeText,
                   &cause)) {
        const std::string listPath = HostPathForMessages(m_strListPath);
        m_astrUnwritten.push_back(listPath + ": " + cause);
        m_astrUnwritten.push_back(HostPathForMessages(m_strJournalPath) + ": not written, as " + listPath +
                                  " could not be opened");
        return;
    }

    // An existing journal is opened as it is; creating one never empties a journal that
    // appeared between the two attempts.
    CStdioFile journal;
    if (!journal.Open(m_strJournalPath, CStdioFile::modeReadWrite | CStdioFile::typeText, &cause) &&
        !journal.Open(m_strJournalPath,
                      CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeReadWrite |
                          CStdioFile::typeText,
                      &cause)) {
        const std::string journalPath = HostPathForMessages(m_strJournalPath);
        m_astrUnwritten.push_back(journalPath + ": " + cause);
        m_astrUnwritten.push_back(list.GetFilePath() + ": left empty, as " + journalPath + " could not be opened");
        list.Close();
        return;
    }

    journal.SeekToEnd();
    const std::string stamp = CTime(m_clock()).Format(kStampFormat);
    journal.WriteString(std::string("\n\n") + kRule + "\n" + kBanner + stamp + "\n" + kRule + "\n");

    for (std::size_t i = 0; i < m_astrReportLines.GetSize(); ++i) {
        journal.WriteString(m_astrReportLines[i]);
        journal.WriteString("\n");
        list.WriteString(m_astrUrls[i]);
        list.WriteString("\n");
    }
    list.Close();
    journal.Close();
}

} // namespace markhaul
