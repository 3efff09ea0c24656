#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CFile.h"
#include "store/LittleEndian.h"

namespace markhaul {

// One 16-byte record of "groups.idx".
struct GroupIndexRecord {
    ulittle32_t nameOffset; // low 24 bits: where the name starts in "groups.dat"
    ulittle32_t reserved1;  // not read
    ulittle32_t groupId;    // low 24 bits: the group's id, the stem of its files in hex
    ulittle32_t reserved2;  // not read

    // All zero but the id, 0xFFFFFFFF: what ReadRecord gives while closed or out of range.
    static GroupIndexRecord Empty();
};
static_assert(sizeof(GroupIndexRecord) == 16);

// Reads the newsreader's group catalogue and finds which groups have files in the data
// directory. Only reads; records and names come from disk at every call.
class CGroupCatalog {
public:
    static constexpr std::uint32_t kRecordSize = 16;    // "groups.idx" is these records, no header
    static constexpr std::uint32_t kNameReadSize = 128; // one read per name: longer names are cut

    explicit CGroupCatalog(IFileSystem& fileSystem);
    ~CGroupCatalog();
    CGroupCatalog(const CGroupCatalog&) = delete;
    CGroupCatalog& operator=(const CGroupCatalog&) = delete;

    void SetDirectory(const std::string& directory);
    const std::string& GetDirectory() const { return m_strDir; }

    bool Open();
    void Close();
    bool IsOpen() const { return m_bOpen; }

    std::int32_t GetCount() const { return m_nCount; }
    void ReadRecord(std::int32_t index);
    std::int32_t GetGroupId() const;
    std::string GetGroupName();

    std::int32_t FindById(std::int32_t id);
    std::string GetNameById(std::int32_t id);
    static std::int32_t ParseHexId(const std::string& stem);

    std::int32_t DiscoverGroups(std::vector<std::string>& names, std::vector<std::uint32_t>& ids);

private:
    struct FirstMatch {
        std::int32_t index;
        GroupIndexRecord record;
    };
    // Hands the records to visit in order, many per system call, until visit returns false.
    // Where positions wrap negative the read fails as a direct one does, or, with stopAtWrap,
    // the scan returns false instead.
    template <class Visit>
    bool ScanRecords(Visit&& visit, bool stopAtWrap);
    // Fills in the first record of every id in one pass; false when the pass had to stop where
    // positions wrap negative before it found them all.
    bool FindFirstMatches(std::unordered_map<std::int32_t, std::optional<FirstMatch>>& first,
                          std::optional<GroupIndexRecord>& lastRecord);

    IFileSystem& m_fs;
    bool m_bOpen = false;                                  // both catalogue files are open
    std::string m_strDir;                                  // empty or ending in a backslash
    CFile m_fileIndex;                                     // "groups.idx"
    CFile m_fileNames;                                     // "groups.dat"
    std::int32_t m_nCount = 0;                             // whole records in "groups.idx" at Open; 0 while closed
    GroupIndexRecord m_record = GroupIndexRecord::Empty(); // the current record
    std::vector<std::uint8_t> m_scan; // ScanRecords' read buffer; its content never outlives a call
};

} // namespace markhaul
