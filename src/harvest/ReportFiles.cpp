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
constexpr std::size_t kStretchBytes = 64 * 1024;

// Entries [first, end) of a list whose entries end with CR LF, so that its text is the file's
// bytes, unless an entry holds an LF of its own: the file makes that one CR LF as well (the
// clipboard keeps it bare), so such a list goes entry by entry.
void WriteEntries(CStdioFile& file, void (CStdioFile::*writeUntranslated)(std::string_view), const CStringArray& list,
                  bool entryLineFeeds, std::size_t first, std::size_t end)
{
    if (entryLineFeeds) {
        for (std::size_t i = first; i < end; ++i) {
            file.WriteString(list[i]);
            file.WriteString("\n");
        }
        return;
    }
    for (std::string_view piece : list.GetTextPieces(first, end))
        (file.*writeUntranslated)(piece);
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

    // The lists are kept in the files' byte form and go out a stretch of entries at a time, the
    // two files in turn, as a line-by-line writer with stream buffers of this size would leave
    // them: a failure part of the way through finds both files written up to about there.
    const std::size_t count = m_astrReportLines.GetSize();
    const bool lineLineFeeds = m_astrReportLines.HasLineFeed();
    const bool urlLineFeeds = m_astrUrls.HasLineFeed();
    for (std::size_t first = 0, end = 0; first < count; first = end) {
        const std::size_t lineStart = m_astrReportLines.GetTextOffset(first);
        const std::size_t urlStart = m_astrUrls.GetTextOffset(first);
        end = first + 1;
        while (end < count && m_astrReportLines.GetTextOffset(end) - lineStart < kStretchBytes &&
               m_astrUrls.GetTextOffset(end) - urlStart < kStretchBytes)
            ++end;
        WriteEntries(journal, &CStdioFile::WriteUntranslatedBuffered, m_astrReportLines, lineLineFeeds, first, end);
        WriteEntries(list, &CStdioFile::WriteUntranslatedNow, m_astrUrls, urlLineFeeds, first, end);
    }
    list.Close();
    journal.Close();
}

} // namespace markhaul
