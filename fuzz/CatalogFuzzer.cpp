// The group catalogue and discovery over a data directory made from one input:
//   flags byte | groups.idx | MHSP | groups.dat | MHSP | index-file names, one a line
// flags: 1 backslashes, 2 the directory spelled in upper case, 4 catalogue file names in
// upper case on disk, 8 a trailing separator.
#include <cstdint>

#include "CFuzzFiles.h"
#include "FuzzInput.h"
#include "platform/CFileException.h"
#include "platform/CMemoryException.h"
#include "store/CGroupCatalog.h"

namespace fs = std::filesystem;
using namespace markhaul;
using namespace markhaul::fuzz;

namespace {

constexpr std::int32_t kVisitedAtEachEnd = 8;


void Exercise(IFileSystem& fileSystem, CGroupCatalog& catalog, std::size_t indexLength)
{
    if (!catalog.Open()) {
        // Closed, the catalogue answers with neutral values and discovers nothing.
        std::vector<std::string> names;
        std::vector<std::uint32_t> ids;
        catalog.ReadRecord(0);
        if (catalog.GetCount() != 0 || catalog.GetGroupId() != 0 || !catalog.GetGroupName().empty() ||
            catalog.FindById(0) != -1 || catalog.DiscoverGroups(names, ids) != 0 || !names.empty() || !ids.empty())
            Finding("a closed catalogue answers with more than neutral values");
        return;
    }
    const std::int32_t count = catalog.GetCount();
    if (count != static_cast<std::int32_t>(indexLength / CGroupCatalog::kRecordSize))
        Finding("the count is not the number of whole records");

    // The first and last few records, and one past each end, which must read as the empty
    // record, never as file bytes. Every record of a 64 KiB catalogue would cost 4096 reads
    // per input; discovery below still scans them all.
    for (std::int32_t i = -1; i <= count; ++i) {
        if (i == kVisitedAtEachEnd && count - kVisitedAtEachEnd > i)
            i = count - kVisitedAtEachEnd;
        catalog.ReadRecord(i);
        const std::int32_t id = catalog.GetGroupId();
        if (id < 0 || id > 0xFFFFFF)
            Finding("a group id outside 24 bits");
        if ((i < 0 || i == count) && id != 0xFFFFFF)
            Finding("a record outside the catalogue is not the empty one");
        const std::string name = catalog.GetGroupName();
        if (name.size() > CGroupCatalog::kNameReadSize ||
            name.find_first_of(std::string("\r\0", 2)) != std::string::npos)
            Finding("a name longer than one read or holding CR or NUL");
    }

    std::vector<std::string> names;
    std::vector<std::uint32_t> ids;
    const std::int32_t found = catalog.DiscoverGroups(names, ids);
    if (found < 0 || static_cast<std::size_t>(found) != names.size() || names.size() != ids.size())
        Finding("discovery's count and lists disagree");

    // Discovery reads the catalogue once for all index files; it must give what one search per
    // index file gives, in the listing's order.
    std::vector<std::string> searchedNames;
    std::vector<std::uint32_t> searchedIds;
    for (const std::string& entry : fileSystem.ListBySuffix(catalog.GetDirectory(), ".IDX")) {
        const std::size_t dot = entry.rfind('.');
        const std::int32_t id = dot == std::string::npos ? -1 : CGroupCatalog::ParseHexId(entry.substr(0, dot));
        if (id == -1)
            continue;
        if (std::string name = catalog.GetNameById(id); !name.empty()) {
            searchedNames.push_back(std::move(name));
            searchedIds.push_back(static_cast<std::uint32_t>(id));
        }
    }
    if (names != searchedNames || ids != searchedIds)
        Finding("discovery differs from a search per index file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto [flags, parts] = Cut(data, size, 3);

    const fs::path dir = CFuzzFiles::Root() / "data";
    CFuzzFiles files;
    files.MakeEmptyDirectory(dir.native());
    const bool upperFiles = (flags & 4) != 0;
    files.WriteFile((dir / (upperFiles ? "GROUPS.IDX" : "groups.idx")).native(), parts[0]);
    if (parts.size() > 1)
        files.WriteFile((dir / (upperFiles ? "GROUPS.DAT" : "groups.dat")).native(), parts[1]);
    if (parts.size() > 2)
        for (const std::string& name : FileNames(parts[2], 8, 64))
            if (!files.Exists((dir / name).native())) // never replace the catalogue itself
                files.WriteFile((dir / name).native(), "");

    IFileSystem& fileSystem = files.FileSystem();
    const fs::path spelled = (flags & 2) != 0 ? CFuzzFiles::Root() / "DATA" : dir;
    try {
        CGroupCatalog catalog(fileSystem);
        catalog.SetDirectory(WindowsStyle(spelled, (flags & 1) != 0, (flags & 8) != 0));
        Exercise(fileSystem, catalog, parts[0].size());
    } catch (const CFileException&) {
        // Defined: a position that wraps negative, or the operating system failing a read.
    } catch (const CMemoryException&) {
    }
    return 0;
}
