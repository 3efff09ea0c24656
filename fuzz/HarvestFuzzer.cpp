// A whole run over a small data directory the input describes, built with the fixture builders:
//   flags byte | group | MHSP | group ... (at most four groups, ids 1, 2, ...)
// flags: 1 the last group left out of the catalogue, 2 a catalogue entry without files,
// 4 "Markhaul.ini" names the directory with backslashes and a trailing one, 8 the first group
// without its data file (skipped without a notice), 16 no catalogue, 32 no "Markhaul.ini" (the
// default directory, where nothing is).
// group: damage byte | name length byte | name | articles, each
//   control byte (1 marked; length of the summary in bits 2-7) | number, 16 bits | summary
// damage: bits 6-7 the kind (0 none, 1 marks past the last article, 2 index cut short,
// 3 a bitmap length as stored), bits 0-5 how much.
// Whatever the files hold, the run ends without a finding, each address parses back into the
// run's base, its group and its number, the report line of the same place names that group and
// number, the list file and the clipboard hold the addresses, and the window is ended once, with
// OK. Over undamaged files the run must also list exactly the marked articles the input made, in
// order.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "CFuzzFiles.h"
#include "CFuzzHost.h"
#include "FuzzInput.h"
#include "harvest/CHarvestDlg.h"
#include "harvest/DecodeServiceBase.h"
#include "platform/CException.h"
#include "support/FixtureBuilder.h"
#include "support/RecordingHost.h"

using namespace markhaul;
using namespace markhaul::fuzz;

namespace {

constexpr std::size_t kMaxGroups = 4;
constexpr std::size_t kMaxNameLength = 24;
// Articles per group: each costs the run a record, a summary and an address, and the run's code
// is the same for the 33rd as for the 32nd; the rest of a part is left unread.
constexpr std::size_t kMaxArticles = 32;

struct ExpectedArticle {
    std::string_view group;
    std::int32_t number;
};

// The names of every file an input may lay out, made once: they do not depend on the input.
struct Paths {
    Paths()
    {
        // One directory for everything an input lays out and the run writes, so that emptying it
        // leaves nothing of the input before, on disk as in memory.
        const std::filesystem::path run = CFuzzFiles::Root() / "run";
        const std::filesystem::path dir = run / "data";
        working = run.native();
        directory = dir.native();
        for (std::size_t i = 0; i < kMaxGroups; ++i) {
            char stem[16];
            std::snprintf(stem, sizeof stem, "%08X", static_cast<unsigned>(i + 1));
            index[i] = (dir / (std::string(stem) + ".idx")).native();
            data[i] = (dir / (std::string(stem) + ".dat")).native();
        }
        catalogIndex = (dir / "groups.idx").native();
        catalogNames = (dir / "groups.dat").native();
        settings = (run / CHarvestDlg::kSettingsFile).native();
        list = (run / CHarvestDlg::kListFile).native();
        for (const bool windows : {false, true})
            settingsText[windows] = WindowsStyle(dir, windows, windows) + "\r\n";
    }

    std::string working; // where the run starts
    std::string directory;
    std::string index[kMaxGroups];
    std::string data[kMaxGroups];
    std::string catalogIndex;
    std::string catalogNames;
    std::string settings;
    std::string list;
    std::string settingsText[2]; // slashes; backslashes and a trailing one
};

// What one input lays out and expects. Kept from input to input, and with it the buffers of
// every builder and list: under the sanitizers each allocation is dear, and a run over a
// directory made fresh for every input spent more on making it than on reading it.
struct Layout {
    CFuzzFiles files;
    test::GroupBuilder groups[kMaxGroups];
    test::CatalogBuilder catalog;
    std::string names[kMaxGroups];
    std::vector<ExpectedArticle> expected;
    std::vector<ExpectedArticle> marked;
    std::string bytes;
    std::string decoded;
};

// Printable ASCII without the space: a catalogue name reads back as it was written.
void GroupName(std::string_view bytes, std::string& name)
{
    name = bytes;
    for (char& c : name)
        if (c < 0x21 || c > 0x7E)
            c = static_cast<char>(0x21 + static_cast<unsigned char>(c) % 94);
    if (name.empty())
        name = "g";
}

// Builds one group from its part; false when the part damages it.
bool BuildGroup(std::string_view part, test::GroupBuilder& group, std::string& name, std::vector<ExpectedArticle>& made)
{
    const auto byte = [&part](std::size_t i) { return i < part.size() ? static_cast<std::uint8_t>(part[i]) : 0; };
    const std::uint8_t damage = byte(0);
    const std::size_t nameLength = 1 + byte(1) % kMaxNameLength;
    GroupName(part.substr(std::min<std::size_t>(2, part.size()), nameLength), name);
    std::size_t articles = 0;
    for (std::size_t at = 2 + nameLength; at < part.size() && articles < kMaxArticles; ++articles) {
        const std::uint8_t control = byte(at);
        const auto number = static_cast<std::int16_t>(byte(at + 1) | byte(at + 2) << 8);
        const std::size_t length = control >> 2;
        const std::string_view summary = part.substr(std::min(at + 3, part.size()), length);
        group.AddArticle(number, summary, (control & 1) != 0);
        if ((control & 1) != 0 && number != -1)
            made.push_back({name, number});
        at += 3 + length;
    }
    const std::uint8_t amount = damage & 0x3F;
    switch (damage >> 6) {
    case 1:
        group.MarkedBitmap(std::string(amount + 1u, '\xFF'));
        break;
    case 2: {
        const std::size_t length = group.IndexBytes().size();
        group.TruncateIndexTo(length - std::min<std::size_t>(length, amount * 7u));
    } break;
    case 3:
        group.BitmapLength(static_cast<std::int16_t>(amount * 1031 - 2));
        break;
    default:
        return true;
    }
    return false;
}

void PercentDecode(std::string_view text, std::string& decoded)
{
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? UpperHexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? UpperHexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            Finding("an address with a broken escape");
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
}

struct Named {
    std::string_view group; // as escaped in the address
    std::string_view digits;
    std::int32_t number;
};

// The group and the number an address names, read back without the code that built it; head is
// the base and the decoder's path.
Named ParseAddress(std::string_view head, std::string_view address)
{
    if (!address.starts_with(head))
        Finding("an address that does not start with the base and the decoder's path");
    const std::string_view query = address.substr(head.size());
    const std::size_t slash = query.rfind('/');
    if (slash == std::string_view::npos)
        Finding("an address without a number");
    const std::string_view digits = query.substr(slash + 1);
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        Finding("an address whose number does not parse");
    return {query.substr(0, slash), digits, number};
}

// Whether line begins "group : number : ".
bool LeadsWith(std::string_view line, std::string_view group, std::string_view digits)
{
    constexpr std::string_view kSeparator = " : ";
    if (!line.starts_with(group))
        return false;
    line.remove_prefix(group.size());
    if (!line.starts_with(kSeparator))
        return false;
    line.remove_prefix(kSeparator.size());
    if (!line.starts_with(digits))
        return false;
    return line.substr(digits.size()).starts_with(kSeparator);
}

// expected: the marked articles in order, or nullptr when damaged files leave them open.
void CheckRun(const CHarvestDlg& dlg, const CFuzzHost& host, const Paths& paths, std::string_view head, Layout& layout,
              const std::vector<ExpectedArticle>* expected)
{
    const CStringArray& urls = dlg.GetUrls();
    const CStringArray& lines = dlg.GetReportLines();
    if (urls.GetSize() != lines.GetSize())
        Finding("addresses and report lines differ in number");
    if (expected != nullptr && urls.GetSize() != expected->size())
        Finding("the run did not list one address per marked article");
    for (std::size_t i = 0; i < urls.GetSize(); ++i) {
        const Named named = ParseAddress(head, urls[i]);
        if (named.number == -1)
            Finding("an article numbered -1 was listed");
        PercentDecode(named.group, layout.decoded);
        if (expected != nullptr && (layout.decoded != (*expected)[i].group || named.number != (*expected)[i].number))
            Finding("the run listed another article than the one marked");
        if (!LeadsWith(lines[i], layout.decoded, named.digits) || !lines[i].ends_with(')'))
            Finding("a report line that does not name its address's group and number");
    }
    const std::string list = test::Joined(urls.GetTextPieces(0, urls.GetSize()));
    if (!urls.IsEmpty() && !layout.files.Holds(paths.list, list))
        Finding("the list file does not hold the addresses");
    if (host.Ends() != 1 || host.EndResult() != DialogResult::Ok)
        Finding("the run did not end its window once, with OK");
    if (host.Publications() != (urls.IsEmpty() ? 0 : 1) || !host.PublishedTheList())
        Finding("the clipboard did not get the addresses once, or got them without a list to give");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const Paths paths;
    static const std::string head =
        DecodeServiceBaseForRun(std::getenv(kDecodeServiceBaseVariable)) + "/news-bin/wwwdecode?";
    static Layout layout;
    const auto [flags, parts] = Cut(data, size, kMaxGroups);

    CFuzzFiles& files = layout.files;
    files.MakeEmptyDirectory(paths.working);
    files.MakeEmptyDirectory(paths.directory);
    test::CatalogBuilder& catalog = layout.catalog;
    catalog.Clear();
    std::vector<ExpectedArticle>& expected = layout.expected;
    expected.clear();
    bool undamaged = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto id = static_cast<std::uint32_t>(i + 1);
        test::GroupBuilder& group = layout.groups[i];
        group.Clear();
        std::vector<ExpectedArticle>& marked = layout.marked;
        marked.clear();
        undamaged = BuildGroup(parts[i], group, layout.names[i], marked) && undamaged;
        group.IndexBytesInto(layout.bytes);
        files.WriteFile(paths.index[i], layout.bytes);
        const bool withoutData = (flags & 8) != 0 && i == 0;
        if (!withoutData)
            files.WriteFile(paths.data[i], group.DataBytes());
        if ((flags & 1) != 0 && i + 1 == parts.size())
            continue; // on disk, not in the catalogue: not a group of the run
        catalog.AddGroup(id, layout.names[i]);
        if (!withoutData)
            expected.insert(expected.end(), marked.begin(), marked.end());
    }
    if ((flags & 2) != 0)
        catalog.AddGroup(0xABCDEF, "only.in.the.catalogue");
    if ((flags & 16) == 0) {
        files.WriteFile(paths.catalogIndex, catalog.IndexBytes());
        files.WriteFile(paths.catalogNames, catalog.NameBytes());
    }
    if ((flags & 32) == 0)
        files.WriteFile(paths.settings, paths.settingsText[(flags & 4) != 0]);
    if ((flags & 48) != 0)
        expected.clear(); // no catalogue, or not this directory: no group
    files.Enter(paths.working);
    const struct Leaving {
        CFuzzFiles& files;
        ~Leaving() { files.Leave(); }
    } leaving{files};

    CFuzzHost host;
    CHarvestDlg dlg(host, files.FileSystem());
    host.Expect(dlg.GetUrls());
    dlg.SetClock([] { return std::time_t{983819049}; });
    try {
        dlg.OnInitDialog();
        dlg.OnTimer(CHarvestDlg::TIMER_START);
    } catch (const CException&) {
        // A damaged group may end the run with a file error; whole files must not.
        if (undamaged)
            Finding("a run over undamaged files failed");
        return 0;
    }
    CheckRun(dlg, host, paths, head, layout, undamaged ? &expected : nullptr);
    return 0;
}
