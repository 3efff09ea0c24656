#pragma once

#include "harvest/IHarvestHost.h"
#include "store/CArticleStore.h"
#include "store/CGroupCatalog.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace markhaul {

// The main window's logic, free of any toolkit: configuration, the one harvest run and its
// outputs. The toolkit's dialog owns one of these and is its host.
class CHarvestDlg {
public:
    static constexpr int IDD_HARVEST = 102;
    static constexpr int IDI_APPICON = 128;
    static constexpr int IDC_PROGRESS = 1000;
    static constexpr unsigned TIMER_START = 2124;
    static constexpr unsigned START_DELAY_MS = 100;
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    static constexpr const char* DEFAULT_DATA_DIR = "d:\\program files\\agent\\data";
    static constexpr const char* SETTINGS_FILE = "Markhaul.ini";
    static constexpr const char* JOURNAL_FILE = "processed.txt";
    static constexpr const char* LIST_FILE = "actuallist.txt";
    static constexpr const char* NOTHING_FOUND = "no marked articles in given directory found";

    using Clock = std::function<std::time_t()>;

    explicit CHarvestDlg(IHarvestHost& host);

    // Arms TIMER_START, sets the two output paths and loads the settings, in that order.
    void OnInitDialog();
    // Starts the run once, when TIMER_START fires.
    void OnTimer(unsigned id);

    void LoadSettings();
    void RunHarvest();
    void AddArticle(const std::string& groupName, std::int32_t number, const std::string& first,
                    const std::string& second);
    void WriteReports();
    void PublishToClipboard();

    const std::string& GetDataDir() const { return m_strDataDir; }
    void SetDataDir(std::string dir) { m_strDataDir = std::move(dir); }
    const std::string& GetJournalPath() const { return m_strJournalPath; }
    const std::string& GetListPath() const { return m_strListPath; }
    void SetOutputPaths(std::string journalPath, std::string listPath);
    unsigned GetTimerId() const { return m_nTimer; }
    // Built from the packed articles at every call.
    std::vector<std::string> GetUrls() const;
    std::vector<std::string> GetReportLines() const;
    // Outputs that could not be written in this run, each with its cause, for the closing notice.
    const std::vector<std::string>& GetUnwritten() const { return m_astrUnwritten; }

    // The source of the journal's time stamp; the wall clock unless a test injects one.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

private:
    // One harvested article. Its address and report line are built whenever they are needed,
    // so that tens of thousands of articles cost tens of bytes each, not two strings each.
    struct HarvestedArticle {
        std::uint32_t group; // in m_groups
        std::int32_t number;
        std::size_t block;   // in m_fieldBlocks, where its first field starts at offset
        std::size_t offset;  // and the second follows it
        std::size_t firstLength;
        std::size_t secondLength;
    };
    struct HarvestedGroup {
        std::string name;
        std::string addressPrefix; // the address of its articles up to the number
    };

    void ReportUnwritten();
    void AppendAddress(std::string& out, std::size_t article) const;
    void AppendReportLine(std::string& out, std::size_t article) const;

    IHarvestHost& m_host;
    CGroupCatalog m_catalog;
    CArticleStore m_store;
    std::string m_strDataDir;
    unsigned m_nTimer = 0;
    std::string m_strJournalPath;
    std::string m_strListPath;
    std::vector<HarvestedGroup> m_groups;
    // Both grow without moving what they hold: copying on every doubling cost as much as
    // the harvest's reading.
    std::deque<HarvestedArticle> m_articles;
    std::vector<std::string> m_fieldBlocks; // each filled no further than its first reservation
    std::vector<std::string> m_astrUnwritten;
    Clock m_clock;
};

// Lets the host handle what waits between groups; a quit request does not stop the run.
bool PumpWaitingMessages(IHarvestHost& host);

// The download address and the report line of one article.
std::string BuildDownloadAddress(const std::string& groupName, std::int32_t number);
std::string BuildReportLine(const std::string& groupName, std::int32_t number, const std::string& first,
                            const std::string& second);

} // namespace markhaul
