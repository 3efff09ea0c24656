#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/IHarvestHost.h"
#include "harvest/SettingsOrigin.h"
#include "platform/CStringArray.h"
#include "store/CArticleStore.h"
#include "store/CGroupCatalog.h"

namespace markhaul {

// The main window's logic, free of any toolkit: configuration, the one harvest run and its
// outputs. The window's life (CWindowLife) owns one of these and is its host.
class CHarvestDlg {
public:
    static constexpr unsigned TIMER_START = 2124;
    static constexpr unsigned kStartDelayMs = 100;

    static constexpr const char* kDefaultDataDir = "d:\\program files\\agent\\data";
    static constexpr const char* kSettingsFile = "Markhaul.ini";
    static constexpr const char* kJournalFile = "processed.txt";
    static constexpr const char* kListFile = "actuallist.txt";
    static constexpr const char* kNothingFound = "no marked articles in given directory found";

    using Clock = std::function<std::time_t()>;

    // The run reads and writes through fileSystem.
    CHarvestDlg(IHarvestHost& host, IFileSystem& fileSystem);

    // Arms TIMER_START, sets the two output paths and loads the settings, in that order.
    void OnInitDialog();
    // Starts the run once, when TIMER_START fires.
    void OnTimer(unsigned id);

    void LoadSettings();
    void RunHarvest();
    void AddArticle(const std::string& groupName, std::int32_t number, std::string_view first, std::string_view second);
    void WriteReports();
    void PublishToClipboard();

    const std::string& GetDataDir() const { return m_strDataDir; }
    void SetDataDir(std::string dir) { m_strDataDir = std::move(dir); }
    const std::string& GetJournalPath() const { return m_strJournalPath; }
    const std::string& GetListPath() const { return m_strListPath; }
    void SetOutputPaths(std::string journalPath, std::string listPath);
    unsigned GetTimerId() const { return m_nTimer; }
    // The run's download addresses and report lines: parallel, entry i of each describing the
    // same article, in harvest order.
    const CStringArray& GetUrls() const { return m_astrUrls; }
    const CStringArray& GetReportLines() const { return m_astrReportLines; }
    // Outputs that could not be written in this run, each with its cause, for the closing notice.
    const std::vector<std::string>& GetUnwritten() const { return m_astrUnwritten; }
    // Groups whose files are there but did not open, each with the file and the cause, for the
    // closing notice too.
    const std::vector<std::string>& GetSkipped() const { return m_astrSkipped; }
    // What the run leaves the user to read at its end besides the list: the unwritten outputs
    // and the skipped groups, one paragraph each; empty when there is neither.
    std::string ClosingNotice() const;

    // The process's exit status once the window has ended: 1 when a failure reached the
    // exception boundary or an output could not be written, else 0, skipped groups or not.
    int ExitStatus(bool failureReported) const;

    // The source of the journal's time stamp; the wall clock unless a test injects one.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

private:
    void NoteSkippedGroup(const std::string& groupName);

    IHarvestHost& m_host;
    IFileSystem& m_fs;
    CGroupCatalog m_catalog;
    CArticleStore m_store;
    std::string m_strDataDir;
    SettingsOrigin m_settingsOrigin;
    unsigned m_nTimer = 0;
    std::string m_strJournalPath;
    std::string m_strListPath;
    // Each list is kept as the bytes it becomes: the report lines as the journal's section, the
    // addresses as "actuallist.txt" and the clipboard text. Only an LF inside an entry differs:
    // the files write it as CR LF.
    CStringArray m_astrReportLines{"\r\n"};
    CStringArray m_astrUrls{"\r\n"};
    // The address of the group added last, up to the article number.
    std::string m_strLastGroup;
    std::string m_strAddressPrefix;
    std::vector<std::string> m_astrUnwritten;
    std::vector<std::string> m_astrSkipped;
    // The decoder base of this run: the built-in one until the run takes the environment's.
    std::string m_strDecodeBase;
    Clock m_clock;
};

// Lets the host handle what waits between groups; a quit request does not stop the run.
bool PumpWaitingMessages(IHarvestHost& host);

// The download address and the report line of one article; base is the decoder base of the run
// (DecodeServiceBaseForRun).
std::string BuildDownloadAddress(std::string_view base, const std::string& groupName, std::int32_t number);
std::string BuildReportLine(const std::string& groupName, std::int32_t number, std::string_view first,
                            std::string_view second);

} // namespace markhaul
