#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace markhaul::test {

// Appends little-endian integers and raw bytes to a byte string.
class ByteWriter {
public:
    ByteWriter() = default;
    // Appends to data, whose buffer it takes over.
    explicit ByteWriter(std::string data) : m_data(std::move(data)) {}

    ByteWriter& U8(std::uint8_t value);
    ByteWriter& I16(std::int16_t value);
    ByteWriter& U32(std::uint32_t value);
    ByteWriter& I32(std::int32_t value) { return U32(static_cast<std::uint32_t>(value)); }
    ByteWriter& Bytes(std::string_view bytes);
    ByteWriter& Zeros(std::size_t count);
    // Pads with zeros up to a multiple of size.
    ByteWriter& AlignTo(std::size_t size);

    const std::string& Data() const { return m_data; }
    std::string Take() && { return std::move(m_data); }
    std::size_t Size() const { return m_data.size(); }
    // Empties it, keeping its buffer.
    void Clear() { m_data.clear(); }

private:
    std::string m_data;
};

// Writes "groups.idx" and "groups.dat" from declared records; every field settable.
class CatalogBuilder {
public:
    // A group whose name is stored as given and ended by a CR.
    CatalogBuilder& AddGroup(std::uint32_t id, std::string_view name);
    // Name bytes stored as they are (no CR added); returns their offset in "groups.dat".
    std::uint32_t AddNameBytes(std::string_view bytes);
    // A raw record: both 32-bit fields as stored, top bytes included.
    CatalogBuilder& AddRecord(std::uint32_t nameOffsetField, std::uint32_t idField);
    // Bytes after the last whole record (a trailing piece shorter than a record).
    CatalogBuilder& AppendIndexBytes(std::string_view bytes);

    const std::string& IndexBytes() const { return m_index.Data(); }
    const std::string& NameBytes() const { return m_names.Data(); }
    // Back to no records, keeping the buffers.
    void Clear();
    void Write(const std::filesystem::path& directory, const std::string& indexName = "groups.idx",
               const std::string& namesName = "groups.dat") const;

private:
    ByteWriter m_index;
    ByteWriter m_names;
};

// Writes one group's ".idx" and ".dat" from declared articles and trailer fields.
class GroupBuilder {
public:
    struct Article {
        std::int32_t number;
        std::string summary; // the summary text, TABs and all
        bool marked;
    };

    // An article whose summary text is stored in the ".dat" (continued in another block
    // when it is longer than 504 bytes).
    GroupBuilder& AddArticle(std::int32_t number, std::string_view summary, bool marked = true);
    // A raw record pointing at any block, with nothing written there.
    GroupBuilder& AddRawArticle(std::uint32_t summaryBlock, std::int32_t number, bool marked = true);
    // A raw ".dat" block (exactly 512 bytes after padding); returns its number.
    std::uint32_t AddRawBlock(std::string_view bytes);

    // Overrides of what Build would derive.
    GroupBuilder& MarkedBitmap(std::string bytes);                  // instead of the bitmap of the marked articles
    GroupBuilder& BitmapLength(std::int16_t length);                // as stored, whatever the bitmap's size
    GroupBuilder& TrailerSlot(std::int32_t slot);                   // N in the header
    GroupBuilder& TrailerLead(std::int16_t lead);                   // default 1: the body follows the lead directly
    GroupBuilder& TrailerStrings(std::vector<std::string> strings); // default: 14 empty strings
    GroupBuilder& FirstSection(std::string bytes);                  // the section before the bitmap; default empty
    GroupBuilder& RawTrailer(std::string bytes); // the bytes after the lead, replacing the whole body
    GroupBuilder& TruncateIndexTo(std::size_t size);

    std::string IndexBytes() const;
    // The same into bytes, whose buffer is reused.
    void IndexBytesInto(std::string& bytes) const;
    const std::string& DataBytes() const { return m_data.Data(); }
    // Back to a new builder's state, keeping the buffers: a fuzz target builds groups by the
    // million.
    void Clear();
    // Writes <stem>.idx and <stem>.dat; the stem defaults to "%08X" of the id.
    void Write(const std::filesystem::path& directory, std::uint32_t id, std::optional<std::string> stem = std::nullopt,
               const std::string& indexExt = ".idx", const std::string& dataExt = ".dat") const;

private:
    struct Record {
        std::uint32_t block;
        std::int32_t number;
        bool marked;
    };

    std::uint32_t StoreSummary(std::string_view summary);

    static constexpr std::int16_t kDirectLead = 1;
    static constexpr std::size_t kTrailerStrings = 14;

    // Clear sets each of these back to its default here.
    std::vector<Record> m_records;
    ByteWriter m_data{};
    std::optional<std::string> m_bitmap;
    std::optional<std::int16_t> m_bitmapLength;
    std::optional<std::int32_t> m_trailerSlot;
    std::int16_t m_lead = kDirectLead;
    std::vector<std::string> m_strings = std::vector<std::string>(kTrailerStrings);
    std::string m_firstSection;
    std::optional<std::string> m_rawTrailer;
    std::optional<std::size_t> m_truncateIndex;
};

// A whole data directory: the catalogue and the groups with their files.
class DataDirBuilder {
public:
    GroupBuilder& AddGroup(std::uint32_t id, std::string_view name);
    CatalogBuilder& Catalog() { return m_catalog; }
    void Write(const std::filesystem::path& directory) const;

private:
    CatalogBuilder m_catalog;
    std::deque<std::pair<std::uint32_t, GroupBuilder>> m_groups; // stable references
};

// The small sample data directory the demo run and the docs use.
void WriteSampleDataDir(const std::filesystem::path& directory);

} // namespace markhaul::test
