#include "harvest/CHarvestDlg.h"

#include "platform/CStdioFile.h"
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
    CStdioFile list(m_fs);
    if (!list.Open(m_strListPath, CStdioFile::modeCreate | CStdioFile::modeReadWrite | CStdioFile::typeText,
                   &cause)) {
        m_astrUnwritten.push_back(m_strListPath + ": " + cause);
        m_astrUnwritten.push_back(m_strJournalPath + ": not written, as " + m_strListPath + " could not be opened");
        return;
    }

    // An existing journal is opened as it is; creating one never empties a journal that
    // appeared between the two attempts.
    CStdioFile journal(m_fs);
    if (!journal.Open(m_strJournalPath, CStdioFile::modeReadWrite | CStdioFile::typeText, &cause) &&
        !journal.Open(m_strJournalPath,
                      CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeReadWrite |
                          CStdioFile::typeText,
                      &cause)) {
        m_astrUnwritten.push_back(m_strJournalPath + ": " + cause);
        m_astrUnwritten.push_back(m_strListPath + ": left empty, as " + m_strJournalPath + " could not be opened");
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
