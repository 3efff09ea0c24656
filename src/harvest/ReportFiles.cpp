// CHarvestDlg::WriteReports: the list file and the journal.
#include "harvest/CHarvestDlg.h"
#include "platform/CStdioFile.h"
#include "platform/CTime.h"
#include "platform/FailureText.h"

namespace markhaul {
namespace {

constexpr const char* kRule = "**********************************************************";
static_assert(std::char_traits<char>::length(kRule) == 58);
constexpr const char* kBanner = "Markhaul: ";
constexpr const char* kStampFormat = "%d.%m.%Y: %H:%M:%S";

// The report lines, each ending with CR LF, so that their text is the file's bytes, unless a line
// holds an LF of its own (a group name or a summary field may): the file makes that one CR LF as
// well, so such a list goes line by line.
void WriteJournalEntries(CStdioFile& journal, const CStringArray& lines)
{
    if (lines.HasLineFeed()) {
        for (std::size_t i = 0; i < lines.GetSize(); ++i) {
            journal.WriteString(lines[i]);
            journal.WriteString("\n");
        }
        return;
    }
    for (std::string_view piece : lines.GetTextPieces(0, lines.GetSize()))
        journal.WriteUntranslatedBuffered(piece);
}

} // namespace

void CHarvestDlg::WriteReports()
{
    CFileException failure;
    CStdioFile list(m_fs);
    if (!list.Open(m_strListPath, CStdioFile::modeCreate | CStdioFile::modeReadWrite | CStdioFile::typeText,
                   &failure)) {
        const std::string listPath = m_fs.Locate(m_strListPath).path;
        m_astrUnwritten.push_back(listPath + ": " + FailureText(failure));
        m_astrUnwritten.push_back(m_fs.Locate(m_strJournalPath).path + ": not written, as " + listPath +
                                  " could not be opened");
        return;
    }

    // An existing journal is opened as it is; creating one never empties a journal that
    // appeared between the two attempts.
    CStdioFile journal(m_fs);
    if (!journal.Open(m_strJournalPath, CStdioFile::modeReadWrite | CStdioFile::typeText, &failure) &&
        !journal.Open(m_strJournalPath,
                      CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeReadWrite |
                          CStdioFile::typeText,
                      &failure)) {
        const std::string journalPath = m_fs.Locate(m_strJournalPath).path;
        m_astrUnwritten.push_back(journalPath + ": " + FailureText(failure));
        m_astrUnwritten.push_back(list.GetFilePath() + ": left empty, as " + journalPath + " could not be opened");
        list.Close();
        return;
    }

    journal.SeekToEnd();
    const std::string stamp = CTime(m_clock()).Format(kStampFormat);
    journal.WriteString(std::string("\n\n") + kRule + "\n" + kBanner + stamp + "\n" + kRule + "\n");

    WriteJournalEntries(journal, m_astrReportLines);
    // No address holds an LF (the base is a checked host address, the group name is
    // percent-encoded), so the list's text is the file's bytes, written in the blocks it lies in.
    for (std::string_view piece : m_astrUrls.GetTextPieces(0, m_astrUrls.GetSize()))
        list.WriteUntranslatedBuffered(piece);
    list.Close();
    journal.Close();
}

} // namespace markhaul
