#include "store/CArticleStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/CMemoryException.h"
#include "platform/PathText.h"

namespace markhaul {
namespace {

Expected<void, CArticleStore::OpenFailure> OpenFile(CFile& file, const std::string& name, unsigned flags)
{
    CFileException error;
    if (file.Open(name, flags, &error))
        return {};
    return CArticleStore::OpenFailure{error.GetFileName(), {error.GetCause(), error.GetOsError()}};
}

} // namespace

CArticleStore::CArticleStore(IFileSystem& fileSystem)
    : m_fs(fileSystem), m_fileIndex(fileSystem), m_fileData(fileSystem)
{
}

CArticleStore::~CArticleStore()
{
    try {
        CloseGroup();
    } catch (...) {
        // A failing close while unwinding has nobody left to tell.
    }
}

std::string CArticleStore::FileStem(std::uint32_t groupId)
{
    char stem[9];
    std::snprintf(stem, sizeof stem, "%08X", static_cast<unsigned>(groupId));
    return stem;
}

void CArticleStore::SetDirectory(const std::string& directory)
{
    CloseGroup();
    m_strDir = WithTrailingBackslash(directory);
}

bool CArticleStore::OpenGroup(std::uint32_t groupId)
{
    CloseGroup();
    m_openOutcome = {};
    const std::string stem = m_strDir + FileStem(groupId);
    const std::string dataName = stem + ".dat";
    const std::string indexName = stem + ".idx";

    // The access test: a missing or unreadable file fails it, and where files have share modes
    // so does one another process holds open. It opens both files before either is read; without
    // share modes its opens are the ones the files are read through, as they hold nothing.
    const unsigned testFlags = CFile::modeRead | CFile::shareCompat;
    if (m_fs.HasShareModes()) {
        for (const std::string& name : {dataName, indexName}) {
            CFile probe(m_fs);
            if (m_openOutcome = OpenFile(probe, name, testFlags); !m_openOutcome)
                return false;
        }
    }
    const unsigned readFlags = m_fs.HasShareModes() ? CFile::modeRead | CFile::shareDenyNone : testFlags;
    if (m_openOutcome = OpenFile(m_fileData, dataName, readFlags); !m_openOutcome)
        return false;
    if (m_openOutcome = OpenFile(m_fileIndex, indexName, readFlags); !m_openOutcome) {
        m_fileData.Close();
        return false;
    }

    m_indexWindow.Drop();
    m_dataWindow.Drop();
    m_bFieldsFound = false;
    m_bOpen = true;
    std::uint8_t header[kSlotSize];
    m_indexWindow.ReadFixed(m_fileIndex, 0, header);
    std::memcpy(&m_header, header, kSlotSize);
    LoadTrailer();
    return true;
}

void CArticleStore::LoadTrailer()
{
    const auto trailerStart = kSlotSize * static_cast<std::uint32_t>(m_header.trailerSlot.value());
    std::uint8_t leadBytes[2];
    ReadFixedDirect(m_fileIndex, WrapPosition(trailerStart), leadBytes);
    const std::int16_t lead = little16_t::at(leadBytes).value();

    // The body begins lead + 1 bytes into the trailer. The request, the trailer's length plus
    // the lead, reaches 2 * lead + 1 bytes past the end of the file: a short read for a lead of
    // 0 or more, and for a negative one it stops that far before the end.
    const std::int32_t bodyStart = WrapPosition(trailerStart + static_cast<std::uint32_t>(lead) + 1u);
    m_fileIndex.Seek(bodyStart);
    const auto length = static_cast<std::uint32_t>(m_fileIndex.GetLength());
    const std::int32_t request = WrapPosition(length + static_cast<std::uint32_t>(lead) - trailerStart);
    if (request <= 0)
        return;

    try {
        m_pTrailer.reset(new std::uint8_t[static_cast<std::size_t>(request) + kTrailerSlack]);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    const std::uint32_t held = m_fileIndex.ReadAt(bodyStart, m_pTrailer.get(), static_cast<std::uint32_t>(request));
    ParseTrailer(held);
}

void CArticleStore::ParseTrailer(std::uint32_t held)
{
    const std::uint8_t* bytes = m_pTrailer.get();
    std::int64_t pos = 0; // wide enough that no length can make it wrap
    for (int s = 0; s < kTrailerStrings; ++s) {
        const void* nul = pos < held ? std::memchr(bytes + pos, 0, held - pos) : nullptr;
        if (nul == nullptr)
            return;
        pos = static_cast<const std::uint8_t*>(nul) - bytes + 1;
    }
    auto lengthFits = [&](std::int64_t at) { return at >= 0 && at + 2 <= std::int64_t{held}; };
    if (!lengthFits(pos))
        return;
    const std::int16_t firstSectionLength = little16_t::at(bytes + pos).value();
    pos += 2 + firstSectionLength;
    if (!lengthFits(pos))
        return;
    const std::int16_t bitmapLength = little16_t::at(bytes + pos).value();
    pos += 2;
    if (bitmapLength <= 0)
        return;
    m_pMarked = bytes + pos;
    m_nMarkedBytes = static_cast<std::int16_t>(std::min<std::int64_t>(bitmapLength, held - pos));
}

void CArticleStore::CloseGroup()
{
    if (!m_bOpen)
        return;
    m_bOpen = false;
    m_bFieldsFound = false;
    m_pMarked = nullptr;
    m_nMarkedBytes = 0;
    m_pTrailer.reset();
    m_indexWindow.Drop();
    m_dataWindow.Drop();
    m_fileData.Close();
    m_fileIndex.Close();
}

int CArticleStore::GetMarkedArticles(std::vector<std::uint16_t>& marked) const
{
    marked.clear();
    if (!m_pTrailer || m_nMarkedBytes <= 0)
        return 0;
    for (int i = 0; i < m_nMarkedBytes; ++i) {
        const std::uint8_t byte = m_pMarked[i];
        for (int j = 0; j < 8; ++j) {
            const int index = 8 * i + j;
            // The list holds 16-bit entries: wrapping a larger index would name another article.
            if ((byte >> j & 1) != 0 && index <= 0xFFFF)
                marked.push_back(static_cast<std::uint16_t>(index));
        }
    }
    return static_cast<int>(marked.size());
}

void CArticleStore::SelectArticle(int index)
{
    if (!m_bOpen)
        return;
    m_bFieldsFound = false;
    const std::uint32_t slot = static_cast<std::uint32_t>(index) + 1u;
    std::uint8_t bytes[kSlotSize];
    m_indexWindow.ReadFixed(m_fileIndex, WrapPosition(kSlotSize * slot), bytes);
    std::memcpy(&m_record, bytes, kSlotSize);
}

int CArticleStore::GetArticleNumber() const
{
    if (!m_bOpen)
        return -1;
    return m_record.articleNumber.value();
}

std::string_view CArticleStore::GetFirstField() { return ReadField(Field::First); }

std::string_view CArticleStore::GetSecondField() { return ReadField(Field::Second); }

namespace {

std::string_view Text(const std::uint8_t* from, const std::uint8_t* to)
{
    return {reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from)};
}

} // namespace

// The summary text is read where it lies in the data window rather than through a zero-filled
// copy with its TABs cut to NULs; the fields come out the same. Past the bytes the text (or the
// file) holds the copy would be zero, so a field ends at the text's end at the latest, and a TAB
// ends a field only inside the TAB window.
void CArticleStore::FindFields()
{
    std::uint8_t head[kSummaryHeadSize + 4]{}; // text length, 4 bytes, continuation block
    const std::span<const std::uint8_t> block =
        m_dataWindow.View(m_fileData, WrapPosition(kBlockSize * m_record.summaryBlock.value()), kBlockSize);
    if (!block.empty())
        std::memcpy(head, block.data(), std::min(block.size(), sizeof head));
    const std::int32_t textLength = little32_t::at(head).value();

    std::span<const std::uint8_t> text;
    if (textLength > kLongestInlineText) {
        const std::uint32_t continuationBlock = ulittle32_t::at(head + kSummaryHeadSize).value();
        text = m_dataWindow.View(m_fileData, WrapPosition(kBlockSize * continuationBlock), kBlockSize);
    } else if (textLength > 0 && block.size() > kSummaryHeadSize) {
        text = block.subspan(kSummaryHeadSize,
                             std::min(static_cast<std::size_t>(textLength), block.size() - kSummaryHeadSize));
    }

    const std::uint8_t* const begin = text.data();
    const std::uint8_t* const end = begin + text.size();
    const bool prefixed = text.size() >= 2 && text[0] == kPrefixMark[0] && text[1] == kPrefixMark[1];
    const std::size_t fieldsStart = prefixed ? kPrefixSize : 0;
    m_first = {};
    m_second = {};
    m_bFieldsFound = true;
    if (text.size() <= fieldsStart)
        return;

    const std::uint8_t* const first = begin + fieldsStart;
    const std::uint8_t* const windowEnd = first + std::min<std::size_t>(kTabWindow, text.size() - fieldsStart);
    const auto* tab =
        static_cast<const std::uint8_t*>(std::memchr(first, '\t', static_cast<std::size_t>(windowEnd - first)));
    const std::uint8_t* const firstLimit = tab != nullptr ? tab : end;
    const std::uint8_t* nul =
        static_cast<const std::uint8_t*>(std::memchr(first, 0, static_cast<std::size_t>(firstLimit - first)));
    m_first = Text(first, nul != nullptr ? nul : firstLimit);
    if (tab == nullptr)
        return;

    // The second field ends at the window's next TAB, or at a NUL, inside the window or past it.
    const std::uint8_t* const second = tab + 1;
    const auto* nextTab =
        static_cast<const std::uint8_t*>(std::memchr(second, '\t', static_cast<std::size_t>(windowEnd - second)));
    const std::uint8_t* const secondLimit = nextTab != nullptr ? nextTab : end;
    nul = static_cast<const std::uint8_t*>(std::memchr(second, 0, static_cast<std::size_t>(secondLimit - second)));
    m_second = Text(second, nul != nullptr ? nul : secondLimit);
}

std::string_view CArticleStore::ReadField(Field field)
{
    if (!m_bOpen)
        return {};
    if (!m_bFieldsFound)
        FindFields();
    return field == Field::First ? m_first : m_second;
}

} // namespace markhaul
