/*
 * Builds little-endian index and data files in memory and writes them out on request. ByteWriter
 * does the encoding; CatalogBuilder and GroupBuilder gather their bytes in it, and DataDirBuilder
 * pairs a catalogue with a GroupBuilder for each group added through it. A group's summaries go
 * into its data bytes as articles are added, while its index is put together from the records and
 * overrides when it is asked for, so overrides may be set before or after the articles.
 */
#include "support/FixtureBuilder.h"

#include "store/CArticleStore.h"
#include "support/TempDir.h"

namespace markhaul::test {

ByteWriter& ByteWriter::U8(std::uint8_t value)
{
    m_data += static_cast<char>(value);
    return *this;
}

ByteWriter& ByteWriter::I16(std::int16_t value)
{
    // Unsigned, so that the shift brings in zeros: -2 becomes 0xFFFE and is stored as FE FF.
    const auto v = static_cast<std::uint16_t>(value);
    const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    m_data.append(bytes, sizeof bytes);
    return *this;
}

ByteWriter& ByteWriter::U32(std::uint32_t value)
{
    // In one piece: the fuzz targets write millions of records.
    char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    m_data.append(bytes, sizeof bytes);
    return *this;
}

ByteWriter& ByteWriter::Bytes(std::string_view bytes)
{
    m_data.append(bytes);
    return *this;
}

ByteWriter& ByteWriter::Zeros(std::size_t count)
{
    m_data.append(count, '\0');
    return *this;
}

// The outer remainder turns a full step into none: 520 bytes aligned to 512 gain 504, while 512
// bytes gain 0. The size must not be 0.
ByteWriter& ByteWriter::AlignTo(std::size_t size) { return Zeros((size - m_data.size() % size) % size); }

CatalogBuilder& CatalogBuilder::AddGroup(std::uint32_t id, std::string_view name)
{
    const std::uint32_t offset = AddNameBytes(name);
    m_names.U8('\r');
    return AddRecord(offset, id);
}

std::uint32_t CatalogBuilder::AddNameBytes(std::string_view bytes)
{
    const auto offset = static_cast<std::uint32_t>(m_names.Size());
    m_names.Bytes(bytes);
    return offset;
}

CatalogBuilder& CatalogBuilder::AddRecord(std::uint32_t nameOffsetField, std::uint32_t idField)
{
    // Sixteen bytes a record: name offset, zero, id, zero, four bytes each.
    m_index.U32(nameOffsetField).U32(0).U32(idField).U32(0);
    return *this;
}

void CatalogBuilder::Clear()
{
    m_index.Clear();
    m_names.Clear();
}

CatalogBuilder& CatalogBuilder::AppendIndexBytes(std::string_view bytes)
{
    m_index.Bytes(bytes);
    return *this;
}

void CatalogBuilder::Write(const std::filesystem::path& directory, const std::string& indexName,
                           const std::string& namesName) const
{
    WriteBytes(directory / indexName, m_index.Data());
    WriteBytes(directory / namesName, m_names.Data());
}

std::uint32_t GroupBuilder::StoreSummary(std::string_view summary)
{
    constexpr std::size_t kBlock = CArticleStore::kBlockSize;
    if (m_data.Size() == 0)
        m_data.Zeros(kBlock); // block 0 stays unused, so that a zero block number finds nothing
    // Blocks are numbered by position, which works because both methods that append to m_data pad
    // it to a whole block.
    const auto first = static_cast<std::uint32_t>(m_data.Size() / kBlock);
    // Eight bytes of length and zeros come before the text, so a summary of 504 bytes fills its
    // 512-byte block exactly.
    if (summary.size() <= static_cast<std::size_t>(CArticleStore::kLongestInlineText)) {
        m_data.I32(static_cast<std::int32_t>(summary.size())).U32(0).Bytes(summary).AlignTo(kBlock);
    } else {
        // The header block names the one right after it, where the text starts at the first byte.
        // At most one block of text is stored, while the length field keeps the full size: for 600
        // bytes it says 600 and 512 follow.
        m_data.I32(static_cast<std::int32_t>(summary.size())).U32(0).U32(first + 1).AlignTo(kBlock);
        m_data.Bytes(summary.substr(0, kBlock)).AlignTo(kBlock);
    }
    return first;
}

GroupBuilder& GroupBuilder::AddArticle(std::int32_t number, std::string_view summary, bool marked)
{
    m_records.push_back({StoreSummary(summary), number, marked});
    return *this;
}

GroupBuilder& GroupBuilder::AddRawArticle(std::uint32_t summaryBlock, std::int32_t number, bool marked)
{
    m_records.push_back({summaryBlock, number, marked});
    return *this;
}

std::uint32_t GroupBuilder::AddRawBlock(std::string_view bytes)
{
    constexpr std::size_t kBlock = CArticleStore::kBlockSize;
    if (m_data.Size() == 0)
        m_data.Zeros(kBlock);
    const auto block = static_cast<std::uint32_t>(m_data.Size() / kBlock);
    m_data.Bytes(bytes).AlignTo(kBlock);
    return block;
}

GroupBuilder& GroupBuilder::MarkedBitmap(std::string bytes)
{
    m_bitmap = std::move(bytes);
    return *this;
}

GroupBuilder& GroupBuilder::BitmapLength(std::int16_t length)
{
    m_bitmapLength = length;
    return *this;
}

GroupBuilder& GroupBuilder::TrailerSlot(std::int32_t slot)
{
    m_trailerSlot = slot;
    return *this;
}

GroupBuilder& GroupBuilder::TrailerLead(std::int16_t lead)
{
    m_lead = lead;
    return *this;
}

GroupBuilder& GroupBuilder::TrailerStrings(std::vector<std::string> strings)
{
    m_strings = std::move(strings);
    return *this;
}

GroupBuilder& GroupBuilder::FirstSection(std::string bytes)
{
    m_firstSection = std::move(bytes);
    return *this;
}

GroupBuilder& GroupBuilder::RawTrailer(std::string bytes)
{
    m_rawTrailer = std::move(bytes);
    return *this;
}

GroupBuilder& GroupBuilder::TruncateIndexTo(std::size_t size)
{
    m_truncateIndex = size;
    return *this;
}

// The optional overrides are reset, not emptied: a bitmap that is set but empty would still
// replace the derived one.
void GroupBuilder::Clear()
{
    m_records.clear();
    m_data.Clear();
    m_bitmap.reset();
    m_bitmapLength.reset();
    m_trailerSlot.reset();
    m_lead = kDirectLead;
    m_strings.assign(kTrailerStrings, std::string());
    m_firstSection.clear();
    m_rawTrailer.reset();
    m_truncateIndex.reset();
}

std::string GroupBuilder::IndexBytes() const
{
    std::string bytes;
    IndexBytesInto(bytes);
    return bytes;
}

void GroupBuilder::IndexBytesInto(std::string& bytes) const
{
    // Slots are 32 bytes and the header takes slot 0, so the trailer follows the last record: two
    // articles occupy slots 1 and 2, and the trailer starts at slot 3, byte 96.
    const auto slot = static_cast<std::int32_t>(m_records.size() + 1);
    bytes.clear();
    // The caller's buffer moves into the writer and comes back at the end, so that its storage can
    // be used again.
    ByteWriter out(std::move(bytes));
    out.Zeros(8).I32(m_trailerSlot.value_or(slot)).Zeros(20);
    for (const Record& record : m_records)
        out.U32(record.block).Zeros(4).I32(record.number).Zeros(20);

    // The trailer: the lead, then (from 32N + lead + 1) the body.
    out.I16(m_lead).Zeros(m_lead > 1 ? static_cast<std::size_t>(m_lead - 1) : 0);
    // Only the body is replaced; the lead stays. With a lead of 9, its two bytes and eight zeros
    // put the body ten bytes into the trailer.
    if (m_rawTrailer) {
        out.Bytes(*m_rawTrailer);
    } else {
        std::string bitmap = m_bitmap.value_or("");
        if (!m_bitmap) {
            for (std::size_t i = 0; i < m_records.size(); ++i) {
                if (!m_records[i].marked)
                    continue;
                // Grown only for a marked article, so unmarked ones at the end add no bytes and a
                // group without marks has an empty bitmap.
                if (bitmap.size() <= i / 8)
                    bitmap.resize(i / 8 + 1, '\0');
                // Lowest bit first: the tenth article has i = 9 and sets the value 2 in byte 1.
                bitmap[i / 8] = static_cast<char>(bitmap[i / 8] | (1 << (i % 8)));
            }
        }
        for (const std::string& text : m_strings)
            out.Bytes(text).U8(0);
        out.I16(static_cast<std::int16_t>(m_firstSection.size())).Bytes(m_firstSection);
        out.I16(m_bitmapLength.value_or(static_cast<std::int16_t>(bitmap.size()))).Bytes(bitmap);
        for (int block = 3; block <= 6; ++block)
            out.I16(0);
    }
    bytes = std::move(out).Take();
    // Cut last, whatever was built before; the minimum keeps a larger limit from padding the index
    // with zeros.
    if (m_truncateIndex)
        bytes.resize(std::min(bytes.size(), *m_truncateIndex));
}

void GroupBuilder::Write(const std::filesystem::path& directory, std::uint32_t id, std::optional<std::string> stem,
                         const std::string& indexExt, const std::string& dataExt) const
{
    const std::string base = stem.value_or(CArticleStore::FileStem(id));
    WriteBytes(directory / (base + indexExt), IndexBytes());
    WriteBytes(directory / (base + dataExt), DataBytes());
}

GroupBuilder& DataDirBuilder::AddGroup(std::uint32_t id, std::string_view name)
{
    m_catalog.AddGroup(id, name);
    return m_groups.emplace_back(id, GroupBuilder{}).second;
}

void DataDirBuilder::Write(const std::filesystem::path& directory) const
{
    std::filesystem::create_directories(directory);
    m_catalog.Write(directory);
    for (const auto& [id, group] : m_groups)
        group.Write(directory, id);
}

void WriteSampleDataDir(const std::filesystem::path& directory)
{
    DataDirBuilder dir;
    dir.Catalog().AddGroup(0x10, "alt.announce"); // catalogued, but no files: not discovered
    // Records 0 and 2 are marked, which gives the bitmap byte 0x05.
    dir.AddGroup(0x2A, "alt.test")
        .AddArticle(4711, "Hello\tBob")
        .AddArticle(4712, "Unmarked\tAlice", false)
        .AddArticle(4713, "Photos of the harbour [1/3]\tCarol <carol@example.org>");
    dir.AddGroup(0x1F, "alt.binaries.pictures.boats")
        .AddArticle(90001, "Sunset.jpg (1/1)\tDave")
        .AddArticle(90002, "Regatta.jpg (1/2)\tErin", false)
        .AddArticle(90003, "Regatta.jpg (2/2)\tErin");
    dir.AddGroup(0x100, "comp.lang.c++.moderated"); // files present, nothing marked
    dir.Write(directory);
}

} // namespace markhaul::test
