// The article store over one group's pair of files made from one input:
//   flags byte | <id>.idx | MHSP | <id>.dat | MHSP | extra article indexes, 32-bit little-endian
// Without a separator there is no ".dat", and the group must stay closed.
// flags: 1 backslashes, 2 a trailing separator, 4 extensions in upper case, 8 the stem in
// lower case.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "CFuzzFiles.h"
#include "FuzzInput.h"
#include "platform/CFileException.h"
#include "platform/CMemoryException.h"
#include "store/CArticleStore.h"

namespace fs = std::filesystem;
using namespace markhaul;
using namespace markhaul::fuzz;

namespace {

constexpr std::uint32_t kGroupId = 0x2A;
constexpr std::size_t kMaxExtraIndexes = 8;
// Marked articles visited at each end of the list: a list of 65536 would otherwise cost 65536
// visits per input, while the ends and the indexes the input names reach the same code.
constexpr std::size_t kVisitedAtEachEnd = 8;

void Visit(CArticleStore& store, int index)
{
    try {
        store.SelectArticle(index);
        store.GetArticleNumber();
        // The working copy always ends in zeros, so no field can run past one block.
        if (store.GetFirstField().size() > CArticleStore::kBlockSize ||
            store.GetSecondField().size() > CArticleStore::kBlockSize)
            Finding("a field longer than the working copy");
    } catch (const CFileException&) {
        // Defined: an index or block number whose position wraps negative.
    }
}

void Exercise(CArticleStore& store, bool bothFiles, std::string_view extra)
{
    bool opened = false;
    try {
        opened = store.OpenGroup(kGroupId);
    } catch (const CFileException&) {
        opened = store.IsOpen(); // a trailer at a negative position: the group stays half read
    } catch (const CMemoryException&) {
        opened = store.IsOpen();
    }
    if (opened && !bothFiles)
        Finding("a group opened without its data file");

    // Kept between inputs at the largest size a list can have: growing a list of 65536 entries
    // anew for each input cost more than reading it.
    static std::vector<std::uint16_t> marked = [] {
        std::vector<std::uint16_t> list;
        list.reserve(65536);
        return list;
    }();
    const int count = store.GetMarkedArticles(marked);
    if (count < 0 || static_cast<std::size_t>(count) != marked.size())
        Finding("the marked count and list disagree");
    if (!opened && count != 0)
        Finding("a closed group has marked articles");
    for (std::size_t i = 1; i < marked.size(); ++i)
        if (marked[i] <= marked[i - 1])
            Finding("the marked list is not strictly ascending");

    const std::size_t head = std::min(marked.size(), kVisitedAtEachEnd);
    for (std::size_t i = 0; i < head; ++i)
        Visit(store, marked[i]);
    for (std::size_t i = std::max(head, marked.size() - std::min(marked.size(), kVisitedAtEachEnd)); i < marked.size();
         ++i)
        Visit(store, marked[i]);
    for (std::size_t i = 0; i + 4 <= extra.size() && i / 4 < kMaxExtraIndexes; i += 4) {
        std::uint32_t raw = 0;
        for (std::size_t b = 0; b < 4; ++b)
            raw |= std::uint32_t{static_cast<std::uint8_t>(extra[i + b])} << (8 * b);
        Visit(store, static_cast<int>(raw));
    }

    // Closed, the store answers with neutral values whatever was selected before.
    store.CloseGroup();
    store.SelectArticle(0);
    if (store.GetMarkedArticles(marked) != 0 || store.GetArticleNumber() != -1 || !store.GetFirstField().empty() ||
        !store.GetSecondField().empty())
        Finding("a closed store answers with more than neutral values");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto [flags, parts] = Cut(data, size, 3);

    const fs::path dir = CFuzzFiles::Root() / "group";
    CFuzzFiles files;
    files.MakeEmptyDirectory(dir.native());
    std::string stem = CArticleStore::FileStem(kGroupId);
    if ((flags & 8) != 0)
        for (char& c : stem)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool upper = (flags & 4) != 0;
    files.WriteFile((dir / (stem + (upper ? ".IDX" : ".idx"))).native(), parts[0]);
    if (parts.size() > 1)
        files.WriteFile((dir / (stem + (upper ? ".DAT" : ".dat"))).native(), parts[1]);

    IFileSystem& fileSystem = files.FileSystem();
    try {
        CArticleStore store(fileSystem);
        store.SetDirectory(WindowsStyle(dir, (flags & 1) != 0, (flags & 2) != 0));
        Exercise(store, parts.size() > 1, parts.size() > 2 ? parts[2] : std::string_view());
    } catch (const CFileException&) {
        // Closing can fail too; that is the same defined error.
    }
    return 0;
}
