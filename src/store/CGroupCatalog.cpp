#include "store/CGroupCatalog.h"

#include <algorithm>
#include <cstring>

#include "platform/PathText.h"
#include "store/CReadWindow.h"

namespace markhaul {
namespace {

// Name offsets and group ids keep their low 24 bits; the top byte is ignored.
constexpr std::uint32_t kLow24Bits = 0x00FFFFFF;
// Records FindById reads with one system call.
constexpr std::uint32_t kScanRecords = 16 * 1024;

} // namespace

GroupIndexRecord GroupIndexRecord::Empty()
{
    GroupIndexRecord record;
    record.groupId.set(0xFFFFFFFFu);
    return record;
}

CGroupCatalog::CGroupCatalog(IFileSystem& fileSystem)
    : m_fs(fileSystem), m_fileIndex(fileSystem), m_fileNames(fileSystem)
{
}

CGroupCatalog::~CGroupCatalog()
{
    try {
        Close();
    } catch (...) {
        // A failing close while unwinding has nobody left to tell.
    }
}

void CGroupCatalog::SetDirectory(const std::string& directory)
{
    Close();
    m_strDir = WithTrailingBackslash(directory);
}

bool CGroupCatalog::Open()
{
    const bool namesOpen = m_fileNames.Open(m_strDir + "groups.dat", CFile::modeRead | CFile::shareDenyNone);
    const bool indexOpen = m_fileIndex.Open(m_strDir + "groups.idx", CFile::modeRead | CFile::shareDenyNone);
    if (!namesOpen || !indexOpen) {
        // Release the one that did open now rather than holding it until destruction.
        m_fileNames.Close();
        m_fileIndex.Close();
        return false;
    }
    m_nCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_fileIndex.GetLength()) / kRecordSize);
    m_bOpen = true;
    return true;
}

void CGroupCatalog::Close()
{
    if (!m_bOpen)
        return;
    m_bOpen = false;
    m_nCount = 0;
    m_fileNames.Close();
    m_fileIndex.Close();
}

void CGroupCatalog::ReadRecord(std::int32_t index)
{
    if (!m_bOpen || index < 0 || index >= m_nCount) {
        m_record = GroupIndexRecord::Empty();
        return;
    }
    std::uint8_t bytes[kRecordSize];
    ReadFixedDirect(m_fileIndex, WrapPosition(kRecordSize * static_cast<std::uint32_t>(index)), bytes);
    std::memcpy(&m_record, bytes, kRecordSize);
}

std::int32_t CGroupCatalog::GetGroupId() const
{
    if (!m_bOpen)
        return 0;
    return static_cast<std::int32_t>(m_record.groupId.value() & kLow24Bits);
}

std::string CGroupCatalog::GetGroupName()
{
    if (!m_bOpen)
        return {};
    std::uint8_t bytes[kNameReadSize];
    const std::uint32_t got =
        m_fileNames.ReadAt(WrapPosition(m_record.nameOffset.value() & kLow24Bits), bytes, kNameReadSize);
    std::string name;
    for (std::uint32_t i = 0; i < got && bytes[i] != '\r'; ++i)
        if (bytes[i] != '\0')
            name += static_cast<char>(bytes[i]);
    return name;
}

template <class Visit>
bool CGroupCatalog::ScanRecords(Visit&& visit, bool stopAtWrap)
{
    // Record by record in meaning, but many records per system call. A record the file no
    // longer holds whole (it shrank since Open) reads as zeros, like any short read.
    std::int32_t index = 0;
    while (index < m_nCount) {
        const std::uint32_t start = kRecordSize * static_cast<std::uint32_t>(index);
        if (start >= 0x80000000u && stopAtWrap)
            return false;
        std::uint32_t records = std::min<std::uint32_t>(kScanRecords, static_cast<std::uint32_t>(m_nCount - index));
        // Never let one chunk run from a valid position into the positions that wrap negative:
        // the first record there must fail on its own, after the ones before it were visited.
        if (start < 0x80000000u)
            records = std::min<std::uint32_t>(records, (0x80000000u - start) / kRecordSize);
        m_scan.resize(std::size_t{records} * kRecordSize);
        ReadFixedDirect(m_fileIndex, WrapPosition(start), m_scan);
        for (std::uint32_t r = 0; r < records; ++r, ++index) {
            GroupIndexRecord record;
            std::memcpy(&record, m_scan.data() + std::size_t{r} * kRecordSize, kRecordSize);
            if (!visit(index, record))
                return true;
        }
    }
    return true;
}

std::int32_t CGroupCatalog::FindById(std::int32_t id)
{
    std::int32_t found = -1;
    ScanRecords(
        [&](std::int32_t index, const GroupIndexRecord& record) {
            m_record = record; // a failed search leaves the last record current
            if (GetGroupId() != id)
                return true;
            found = index;
            return false;
        },
        false);
    return found;
}

std::string CGroupCatalog::GetNameById(std::int32_t id)
{
    const std::int32_t index = FindById(id);
    if (index == -1)
        return {};
    return GetGroupName(); // FindById left the matching record current
}

std::int32_t CGroupCatalog::ParseHexId(const std::string& stem)
{
    std::uint32_t value = 0;
    std::uint32_t weight = 1;
    for (auto it = stem.rbegin(); it != stem.rend(); ++it) {
        const char c = *it;
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return -1;
        value += digit * weight;
        weight *= 16; // wraps to 0 from the ninth digit on: only the last eight count
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t CGroupCatalog::DiscoverGroups(std::vector<std::string>& names, std::vector<std::uint32_t>& ids)
{
    names.clear();
    ids.clear();
    std::vector<std::int32_t> wanted; // per index file, in listing order
    for (const std::string& entry : m_fs.ListBySuffix(m_strDir, ".IDX")) {
        const std::size_t dot = entry.rfind('.');
        if (dot == std::string::npos)
            continue;
        const std::int32_t id = ParseHexId(entry.substr(0, dot));
        if (id != -1)
            wanted.push_back(id);
    }

    // A search per index file would read the catalogue once per group: quadratic in a real
    // catalogue. One pass finds the first match of every id instead, which is what each search
    // would find in a file that does not change meanwhile.
    std::unordered_map<std::int32_t, std::optional<FirstMatch>> first;
    first.reserve(wanted.size());
    for (std::int32_t id : wanted)
        first.emplace(id, std::nullopt);
    std::optional<GroupIndexRecord> lastRecord;
    const bool passedAll = FindFirstMatches(first, lastRecord);

    std::int32_t count = 0;
    for (std::int32_t id : wanted) {
        const std::optional<FirstMatch>& match = first.at(id);
        std::int32_t index = -1;
        if (match) {
            index = match->index;
            m_record = match->record;
        } else if (!passedAll) {
            index = FindById(id); // past where one pass may go: fails there as the search does
        } else if (lastRecord) {
            m_record = *lastRecord; // a failed search leaves the last record current
        }
        if (index == -1)
            continue;
        std::string name = GetGroupName();
        if (name.empty())
            continue;
        names.push_back(std::move(name));
        ids.push_back(static_cast<std::uint32_t>(id));
        ++count;
    }
    return count;
}

bool CGroupCatalog::FindFirstMatches(std::unordered_map<std::int32_t, std::optional<FirstMatch>>& first,
                                     std::optional<GroupIndexRecord>& lastRecord)
{
    // Past where positions wrap negative, the search per id fails as FindById does.
    std::size_t missing = first.size();
    if (missing == 0)
        return true;
    return ScanRecords(
        [&](std::int32_t index, const GroupIndexRecord& record) {
            const auto id = static_cast<std::int32_t>(record.groupId.value() & kLow24Bits);
            if (auto it = first.find(id); it != first.end() && !it->second) {
                it->second = FirstMatch{index, record};
                --missing;
            }
            if (index == m_nCount - 1)
                lastRecord = record;
            return missing > 0;
        },
        true);
}

} // namespace markhaul
