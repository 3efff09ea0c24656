// Writes the seed corpora of the fuzz targets from the test fixture builders and tables:
//   markhaul-fuzz-seeds OUT_DIR   ->   OUT_DIR/<target>
// The kept corpus (fuzz/corpus) grew from these; they are written again for a new target or
// a new kind of input, and merged into it.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "clipboard/KeeperProtocol.h"
#include "support/FixtureBuilder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using markhaul::fuzz::JoinParts;
using markhaul::test::ByteWriter;
using markhaul::test::CatalogBuilder;
using markhaul::test::GroupBuilder;

namespace {

class SeedWriter {
public:
    explicit SeedWriter(fs::path directory) : m_dir(std::move(directory)) { fs::create_directories(m_dir); }
    void Add(const std::string& bytes)
    {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03d", m_next++);
        markhaul::test::WriteBytes(m_dir / name, bytes);
    }

private:
    fs::path m_dir;
    int m_next = 0;
};

std::string Catalog(std::uint8_t flags, const CatalogBuilder& catalog, const std::string& names)
{
    return JoinParts(flags, {catalog.IndexBytes(), catalog.NameBytes(), names});
}

void CatalogSeeds(SeedWriter& out)
{
    CatalogBuilder sample;
    sample.AddGroup(0x10, "alt.announce").AddGroup(0x2A, "alt.test").AddGroup(0x1F, "alt.binaries.pictures.boats");
    sample.AddGroup(0x100, "comp.lang.c++.moderated");
    const std::string sampleNames = "0000002A.idx\n0000001F.IDX\n00000100.idx\n00000100.dat\nreadme.txt\n";
    for (std::uint8_t flags : {0x00, 0x03, 0x0C, 0x0F})
        out.Add(Catalog(flags, sample, sampleNames));

    CatalogBuilder masked; // top bytes of both fields set, and a piece shorter than a record
    masked.AddRecord(masked.AddNameBytes("alt.masked\r") | 0xAB000000u, 0x2Au | 0xCD000000u);
    masked.AppendIndexBytes("xyz");
    out.Add(Catalog(0x00, masked, "0000002A.idx\n"));

    CatalogBuilder oddNames;
    oddNames.AddRecord(oddNames.AddNameBytes(std::string("nul\0inside\r", 11)), 1);
    oddNames.AddRecord(oddNames.AddNameBytes("no.cr.then.next"), 2);
    oddNames.AddRecord(oddNames.AddNameBytes(std::string(200, 'n') + "\r"), 3);
    oddNames.AddRecord(0x00FFFFFF, 4);                  // past the names file
    oddNames.AddRecord(oddNames.AddNameBytes("\r"), 5); // empty: not discovered
    oddNames.AddRecord(oddNames.AddNameBytes("cut.by.the.end"), 6);
    out.Add(Catalog(0x01, oddNames,
                    "00000001.idx\n00000002.Idx\n00000003.idx\n00000004.idx\n00000005.idx\n100000006.idx\n"
                    "zz.idx\nIDX\n"));

    CatalogBuilder many; // FindById walks every record; the match sits near the end
    for (std::uint32_t id = 1; id <= 300; ++id)
        many.AddGroup(id, "alt.group." + std::to_string(id));
    out.Add(Catalog(0x02, many, "0000012c.idx\n0000012B.idx\nffffffff.idx\n"));

    CatalogBuilder large; // near the input limit, with ids listed twice: the first match counts
    for (std::uint32_t i = 0; i < 2000; ++i)
        large.AddGroup(1 + i % 1500, "g" + std::to_string(i));
    out.Add(Catalog(0x00, large, "00000001.idx\n000005DC.idx\n000005dd.idx\n00000400.idx\n"));

    CatalogBuilder none;
    out.Add(Catalog(0x00, none, "00000001.idx\n"));
    out.Add(std::string(1, '\0') + sample.IndexBytes()); // no groups.dat at all
}

std::string Group(std::uint8_t flags, const GroupBuilder& group, const std::vector<std::int32_t>& extra = {})
{
    ByteWriter indexes;
    for (std::int32_t index : extra)
        indexes.I32(index);
    return JoinParts(flags, {group.IndexBytes(), group.DataBytes(), indexes.Data()});
}

void StoreSeeds(SeedWriter& out)
{
    const std::vector<std::int32_t> edges = {-1, 0, 1, 65535, 0x7FFFFFFE, 0x7FFFFFFF};

    GroupBuilder sample;
    sample.AddArticle(4711, "Hello\tBob").AddArticle(4712, "Unmarked\tAlice", false);
    sample.AddArticle(4713, "Photos of the harbour [1/3]\tCarol <carol@example.org>");
    for (std::uint8_t flags : {0x00, 0x03, 0x0C, 0x0F})
        out.Add(Group(flags, sample, edges));

    GroupBuilder summaries;
    summaries.AddArticle(1, std::string(600, 'L') + "\tlong"); // continued in another block
    summaries.AddArticle(2, std::string("\0\x19", 2) + std::string(30, 'h') + "after\tthe header");
    summaries.AddArticle(3, std::string(480, 'x') + "\tpast the tab window");
    summaries.AddArticle(4, "no tab at all");
    summaries.AddArticle(5, "");
    out.Add(Group(0x00, summaries));

    GroupBuilder trailer;
    trailer.AddArticle(1, "a\tb").TrailerStrings(std::vector<std::string>(14, "string")).FirstSection("block one");
    out.Add(Group(0x00, trailer));

    const std::pair<const char*, GroupBuilder> shapes[] = {
        {"negative slot", GroupBuilder().AddArticle(1, "a\tb").TrailerSlot(-1)},
        {"slot far past", GroupBuilder().AddArticle(1, "a\tb").TrailerSlot(0x01000000)},
        {"negative lead", GroupBuilder().AddArticle(1, "a\tb").TrailerLead(-5)},
        {"large lead", GroupBuilder().AddArticle(1, "a\tb").TrailerLead(300)},
        {"longest bitmap", GroupBuilder().AddArticle(1, "a\tb").BitmapLength(32767)},
        {"negative bitmap", GroupBuilder().AddArticle(1, "a\tb").BitmapLength(-2)},
        {"truncated", GroupBuilder().AddArticle(1, "a\tb").AddArticle(2, "c\td").TruncateIndexTo(40)},
        {"raw trailer", GroupBuilder().AddArticle(1, "a\tb").RawTrailer(std::string(64, '\xFF'))},
    };
    for (const auto& [label, group] : shapes)
        out.Add(Group(0x00, group));

    // Large trailers: every one of the 65536 indexes marked (the slowest input there is), and
    // long trailer strings, so that the allocation limit meets trailers near the file's size.
    GroupBuilder allMarked;
    allMarked.AddArticle(1, std::string(600, 'L') + "\tlong").MarkedBitmap(std::string(8192, '\xFF'));
    out.Add(Group(0x00, allMarked));
    GroupBuilder longStrings;
    longStrings.AddArticle(1, "a\tb").TrailerStrings(std::vector<std::string>(14, std::string(4000, 's')));
    out.Add(Group(0x00, longStrings));

    GroupBuilder wild; // records pointing anywhere, every bit marked
    wild.AddRawArticle(0, 1).AddRawArticle(0x00FFFFFF, 2).AddRawArticle(0x003FFFFF, 3).AddRawArticle(7, -1);
    const std::uint32_t block = wild.AddRawBlock(ByteWriter().I32(600).U32(0).U32(0xFFFFFFFFu).Data());
    wild.AddRawArticle(block, 4);
    wild.MarkedBitmap(std::string(40, '\xFF'));
    out.Add(Group(0x00, wild, edges));

    out.Add(std::string(1, '\0') + sample.IndexBytes()); // no data file: stays closed
}

void SettingsSeeds(SeedWriter& out)
{
    const std::string files[] = {
        "e:\\news\\data\r\nsecond line\r\n",
        "  padded dir \t\n",
        "a\rb\nc",
        "tail\r",
        "ab\x1A"
        "cd\n",
        std::string("ab\0cd\n", 6),
        "\xEF\xBB\xBF"
        "d:\\data\r\n",
        "",
        "\x1A"
        "d:\\other\r\n",
        std::string(600, 'L') + "\r\n",
    };
    for (const std::string& file : files)
        out.Add(std::string(1, '\0') + file);
    out.Add(std::string(1, '\x40') + "upper\\case\\name\r\n");
    out.Add(std::string(1, '\x20') + "no file at all\r\n");
    // Line ends and Ctrl-Z at the 64 KiB buffer boundary.
    out.Add(std::string(1, '\x81') + "\r\nafter");
    out.Add(std::string(1, '\x80') + "\nafter");
    out.Add(std::string(1, '\x81') + "\x1A");
    out.Add(std::string(1, '\x82') + "x\r");
}

void DecodeBaseSeeds(SeedWriter& out)
{
    // Every value of the shared table of the rule, accepted and refused.
    std::ifstream table(MARKHAUL_DECODE_BASE_TABLE);
    if (!table)
        throw std::runtime_error("cannot read " + std::string(MARKHAUL_DECODE_BASE_TABLE));
    for (std::string line; std::getline(table, line);) {
        const std::size_t blank = line.find(' ');
        if (line.starts_with('#') || blank == std::string::npos)
            continue;
        out.Add(line.substr(blank + 1));
    }
    const std::string separator(markhaul::fuzz::kSeparator);
    out.Add("http://a.b:8080" + separator + "alt.binaries.pictures.boats");
    out.Add("https://[::ffff:192.0.2.1]" + separator + "comp.lang.c++ %20/?#");
}

void UrlQuerySeeds(SeedWriter& out)
{
    out.Add("alt.binaries.pictures.boats");
    out.Add("comp.lang.c++.moderated");
    out.Add("a b#c%d?e/f[g]h\\i\"j<k>l^m`n{o|p}q");
    out.Add(std::string("\0\x7F\x80\xFF\r\n\t", 7));
    out.Add("-._~!$&'()*+,;=:@/?");
}

void KeeperSeeds(SeedWriter& out)
{
    using markhaul::keeper::EncodeLength;
    const std::string text = "http://webdecode.example.net/news-bin/wwwdecode?alt.test/4711\n";
    const std::string whole = EncodeLength(text.size()) + text;
    out.Add(JoinParts(0x80, {whole}));
    out.Add(JoinParts(0x80, {whole, std::string("\x01\x03\x07\x00", 4)}));     // in pieces
    out.Add(JoinParts(0x80, {whole, std::string("\x08\x40\xFF", 3)}));         // fails where the end would come
    out.Add(JoinParts(0x80, {whole.substr(0, whole.size() - 1)}));             // one byte short
    out.Add(JoinParts(0x80, {whole + "x"}));                                   // one byte too many
    out.Add(JoinParts(0x80, {whole.substr(0, 5)}));                            // inside the length
    out.Add(JoinParts(0x80, {EncodeLength(0)}));                               // the empty text
    out.Add(JoinParts(0x01, {EncodeLength(513) + std::string(513, 't')}));     // past a limit of 512
    out.Add(JoinParts(0x01, {EncodeLength(512) + std::string(512, 't')}));     // at the limit
    out.Add(JoinParts(0x80, {EncodeLength(~std::uint64_t{0}) + text}));        // the largest announcement
    out.Add(JoinParts(0x80, {EncodeLength(60000) + std::string(60000, 'u')})); // near the input limit
}

// One group of the harvest target: damage byte, name, then each article as control byte,
// 16-bit number and summary.
struct SeedArticle {
    std::int16_t number;
    std::string summary;
    bool marked;
};
std::string HarvestGroup(std::uint8_t damage, const std::string& name, const std::vector<SeedArticle>& articles)
{
    ByteWriter part;
    part.U8(damage).U8(static_cast<std::uint8_t>(name.size() - 1)).Bytes(name);
    for (const SeedArticle& article : articles)
        part.U8(static_cast<std::uint8_t>(article.summary.size() << 2 | (article.marked ? 1 : 0)))
            .I16(article.number)
            .Bytes(article.summary);
    return part.Data();
}

void HarvestSeeds(SeedWriter& out)
{
    const std::string tests = HarvestGroup(0, "alt.test",
                                           {{4711, "Re: a test\tsomeone <a@b.example>", true},
                                            {4712, "not marked\tx", false},
                                            {4713, "\x01\x02prefixed\tauthor", true}});
    const std::string pictures =
        HarvestGroup(0, "alt.binaries.pictures", {{1, "boat (1/2)\tposter", true}, {-1, "numbered -1\tp", true}});
    const std::string escaped = HarvestGroup(0, "a%b c&d/e?f#g", {{32767, "edge\t", true}, {-32768, "", true}});
    out.Add(JoinParts(0x00, {tests, pictures}));
    out.Add(JoinParts(0x01, {tests, pictures})); // the last group not in the catalogue
    out.Add(JoinParts(0x06, {tests, escaped}));  // an entry without files; backslashes
    out.Add(JoinParts(0x00, {HarvestGroup(0, "nothing.marked", {{5, "x\ty", false}})}));
    out.Add(JoinParts(0x08, {tests, pictures})); // the first group without its data file
    out.Add(JoinParts(0x10, {tests}));           // no catalogue
    out.Add(JoinParts(0x20, {tests}));           // no Markhaul.ini
    out.Add(JoinParts(0x00, {tests, HarvestGroup(0x43, "marks.past.the.end", {{9, "a\tb", true}})}));
    out.Add(JoinParts(0x00, {HarvestGroup(0x85, "index.cut", {{9, "a\tb", true}, {10, "c\td", true}}), tests}));
    out.Add(JoinParts(0x00, {HarvestGroup(0xC7, "bitmap.length", {{9, "a\tb", true}}), pictures}));
    // One more than the target reads: a longer seed would only let every mutation grow as long,
    // with a tail nobody reads.
    std::vector<SeedArticle> many;
    for (std::int16_t number = 100; number < 133; ++number)
        many.push_back({number, "many\tposter", number % 3 == 0});
    out.Add(JoinParts(0x00, {HarvestGroup(0, "alt.many", many), tests, pictures, escaped}));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: markhaul-fuzz-seeds OUT_DIR\n", stderr);
        return 2;
    }
    try {
        const fs::path root = argv[1];
        const std::pair<const char*, void (*)(SeedWriter&)> targets[] = {
            {"catalog", CatalogSeeds},        {"store", StoreSeeds},        {"settings", SettingsSeeds},
            {"decode_base", DecodeBaseSeeds}, {"url_query", UrlQuerySeeds}, {"keeper", KeeperSeeds},
            {"harvest", HarvestSeeds},
        };
        for (const auto& [target, seeds] : targets) {
            SeedWriter out(root / target);
            seeds(out);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "markhaul-fuzz-seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
