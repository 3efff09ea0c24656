#pragma once

#include "platform/CFile.h"
#include "store/LittleEndian.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace markhaul {

// One 16-byte record of "groups.idx".
struct GroupIndexRecord {
    ulittle32_t nameOffset; // low 24 bits: where the name starts in "groups.dat"
    ulittle32_t reserved1;
    ulittle32_t groupId;    // low 24 bits: the group's id
    ulittle32_t reserved2;

    static GroupIndexRecord Empty();
};
static_assert(sizeof(GroupIndexRecord) == 16);

// Reads the newsreader's group catalogue and finds which groups have files in the data
// directory. Only reads; records and names come from disk at every call.
class CGroupCatalog {
public:
    static constexpr std::uint32_t kRecordSize = 16;
    static constexpr std::uint32_t kNameReadSize = 128;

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
    template <class Visit> bool ScanRecords(Visit&& visit, bool stopAtWrap);
    // Fills in the first record of every id in one pass; false when the pass had to stop where
    // positions wrap negative before it found them all.
    bool FindFirstMatches(std::unordered_map<std::int32_t, std::optional<FirstMatch>>& first,
                          std::optional<GroupIndexRecord>& lastRecord);

    IFileSystem& m_fs;
    bool m_bOpen = false;
    std::string m_strDir;
    CFile m_fileIndex;
    CFile m_fileNames;
    std::int32_t m_nCount = 0;
    GroupIndexRecord m_record = GroupIndexRecord::Empty();
    std::vector<std::uint8_t> m_scan; // ScanRecords' read buffer; its content never outlives a call
};

} // namespace markhaul
