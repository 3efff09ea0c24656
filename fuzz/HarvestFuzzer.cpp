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
// number, and the list file holds the addresses. Over undamaged files the run must also list
// exactly the marked articles the input made, in order.
#include "CFuzzFiles.h"
#include "FuzzInput.h"

#include "harvest/CHarvestDlg.h"
#include "harvest/DecodeServiceBase.h"
#include "platform/CException.h"
#include "support/FixtureBuilder.h"
#include "support/RecordingHost.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using namespace markhaul;
using namespace markhaul::fuzz;

namespace {

constexpr std::size_t kMaxGroups = 4;
constexpr std::size_t kMaxNameLength = 24;
// Articles per group: each costs the run a record, a summary and an address, and the run's code
// is the same for the 33rd as for the 32nd; the rest of a part is left unread.
constexpr std::size_t kMaxArticles = 32;

struct Expected {
    std::string_view group;
    std::int32_t number;
};
struct Named {
    std::string group;
    std::int32_t number;
};

// Printable ASCII without the space: a catalogue name reads back as it was written.
std::string GroupName(std::string_view bytes)
{
    std::string name(bytes);
    for (char& c : name)
        if (c < 0x21 || c > 0x7E)
            c = static_cast<char>(0x21 + static_cast<unsigned char>(c) % 94);
    return name.empty() ? "g" : name;
}

// Builds one group from its part; false when the part damages it.
bool BuildGroup(std::string_view part, test::GroupBuilder& group, std::string& name, std::vector<Expected>& made)
{
    const auto byte = [&part](std::size_t i) { return i < part.size() ? static_cast<std::uint8_t>(part[i]) : 0; };
    const std::uint8_t damage = byte(0);
    const std::size_t nameLength = 1 + byte(1) % kMaxNameLength;
    name = GroupName(part.substr(std::min<std::size_t>(2, part.size()), nameLength));
    std::size_t articles = 0;
    for (std::size_t at = 2 + nameLength; at < part.size() && articles < kMaxArticles; ++articles) {
        const std::uint8_t control = byte(at);
        const auto number = static_cast<std::int16_t>(byte(at + 1) | byte(at + 2) << 8);
        const std::size_t length = control >> 2;
        const std::string_view summary = part.substr(std::min(at + 3, part.size()), length);
        group.AddArticle(number, std::string(summary), (control & 1) != 0);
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

std::string PercentDecode(std::string_view text)
{
    std::string decoded;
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
    return decoded;
}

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
    return {PercentDecode(query.substr(0, slash)), number};
}

// expected: the marked articles in order, or nullptr when damaged files leave them open.
void CheckRun(const CHarvestDlg& dlg, const std::string& base, const std::string* list,
              const std::vector<Expected>* expected)
{
    const CStringArray& urls = dlg.GetUrls();
    const CStringArray& lines = dlg.GetReportLines();
    if (urls.GetSize() != lines.GetSize())
        Finding("addresses and report lines differ in number");
    if (expected != nullptr && urls.GetSize() != expected->size())
        Finding("the run did not list one address per marked article");
    const std::string head = base + "/news-bin/wwwdecode?";
    for (std::size_t i = 0; i < urls.GetSize(); ++i) {
        const Named named = ParseAddress(head, urls[i]);
        if (named.number == -1)
            Finding("an article numbered -1 was listed");
        if (expected != nullptr && (named.group != (*expected)[i].group || named.number != (*expected)[i].number))
            Finding("the run listed another article than the one marked");
        std::string lead = named.group;
        lead += " : ";
        lead += std::to_string(named.number);
        lead += " : ";
        if (!lines[i].starts_with(lead) || !lines[i].ends_with(')'))
            Finding("a report line that does not name its address's group and number");
    }
    if (!urls.IsEmpty() && (list == nullptr || *list != urls.GetText()))
        Finding("the list file does not hold the addresses");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto [flags, parts] = Cut(data, size, kMaxGroups);

    const fs::path dir = CFuzzFiles::Root() / "data";
    CFuzzFiles files;
    files.MakeEmptyDirectory(dir);
    test::CatalogBuilder catalog;
    std::string names[kMaxGroups];
    std::vector<Expected> expected;
    bool undamaged = true;
    for (std::uint32_t id = 1; id <= parts.size(); ++id) {
        test::GroupBuilder group;
        std::string& name = names[id - 1];
        std::vector<Expected> marked;
        undamaged = BuildGroup(parts[id - 1], group, name, marked) && undamaged;
        char stem[16];
        std::snprintf(stem, sizeof stem, "%08X", id);
        files.WriteFile(dir / (std::string(stem) + ".idx"), group.IndexBytes());
        const bool withoutData = (flags & 8) != 0 && id == 1;
        if (!withoutData)
            files.WriteFile(dir / (std::string(stem) + ".dat"), group.DataBytes());
        if ((flags & 1) != 0 && id == parts.size())
            continue; // on disk, not in the catalogue: not a group of the run
        catalog.AddGroup(id, name);
        if (!withoutData)
            expected.insert(expected.end(), marked.begin(), marked.end());
    }
    if ((flags & 2) != 0)
        catalog.AddGroup(0xABCDEF, "only.in.the.catalogue");
    if ((flags & 16) == 0) {
        files.WriteFile(dir / "groups.idx", catalog.IndexBytes());
        files.WriteFile(dir / "groups.dat", catalog.NameBytes());
    }
    if ((flags & 32) == 0)
        files.WriteFile(CFuzzFiles::Root() / CHarvestDlg::SETTINGS_FILE,
                        WindowsStyle(dir, (flags & 4) != 0, (flags & 4) != 0) + "\r\n");
    if ((flags & 48) != 0)
        expected.clear(); // no catalogue, or not this directory: no group
    files.Enter(CFuzzFiles::Root());

    const char* baseVariable = std::getenv(DECODE_SERVICE_BASE_VARIABLE);
    const std::string base = DecodeServiceBaseForRun(baseVariable);
    test::RecordingHost host;
    CHarvestDlg dlg(host, files.FileSystem());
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
    const fs::path listFile = CFuzzFiles::Root() / CHarvestDlg::LIST_FILE;
    const std::string list = files.Read(listFile);
    CheckRun(dlg, base, files.Exists(listFile) ? &list : nullptr, undamaged ? &expected : nullptr);
    return 0;
}
