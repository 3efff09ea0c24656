/*
 * Generates a newsreader data directory with pseudo-random but repeatable content and works out,
 * while writing it, what a correct harvest must report. WriteLadderDataDir drives the rest: one
 * Rng, seeded once, goes by reference through the helpers that make names, marked counts and
 * summaries, so an added or dropped draw changes what comes after it. The catalogue is written
 * first, then the files of each chosen group. The marked article numbers stay in memory until the
 * end, when they are put in harvest order and fed to UrlListHash.
 */
#include "LadderData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "harvest/CHarvestDlg.h"
#include "harvest/DecodeServiceBase.h"
#include "store/CArticleStore.h"
#include "support/FixtureBuilder.h"

namespace markhaul::bench {
namespace {

// At scale 1 this makes one group with files per 200 catalogue records and 400 marked articles per
// such group on average. AtScale multiplies all three, so these ratios hold on every rung.
constexpr std::uint32_t kBaseRecords = 100'000;
constexpr std::uint32_t kBaseGroups = 500;
constexpr std::uint32_t kBaseMarked = 200'000;
// Keeps every marked index below 65536, where the harvest's 16-bit list still holds it.
constexpr std::uint32_t kMostMarkedInAGroup = 20'000;

// splitmix64: small, and the same sequence on every compiler, unlike <random>'s distributions.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t Next()
    {
        // Only the running sum is kept as state; the mixing below works on a copy and does not
        // feed back into it.
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1, so callers add their own lower bound. n must not be zero, as the remainder
    // would divide by it.
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
    // Dropping 11 bits leaves 53, as many as a double holds exactly, so the result lies in [0, 1)
    // and never reaches 1.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    bool Chance(double p) { return Unit() < p; }
    // Box-Muller transform: two uniform draws give one normally distributed value, and the second
    // value the method could yield is not used.
    double Normal()
    {
        // Unit() can return 0, whose logarithm is minus infinity. That would make a weight in
        // MarkedPerGroup infinite and its share not a number.
        const double u = std::max(Unit(), 1e-300);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.141592653589793 * Unit());
    }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items)
    {
        return items[Below(static_cast<std::uint32_t>(N))];
    }

private:
    std::uint64_t m_state;
};

// Pick draws an index below the table's size, so adding, removing or reordering entries in these
// tables changes the generated bytes for the same seed.
constexpr std::array<const char*, 16> kHierarchies{"alt",        "comp", "rec", "sci", "soc", "misc", "news", "talk",
                                                   "humanities", "biz",  "de",  "uk",  "fr",  "nl",   "it",   "free"};
constexpr std::array<const char*, 24> kSecondLevel{
    "binaries", "pictures", "music", "lang",       "os",       "sys",      "sport",   "games",
    "arts",     "food",     "autos", "travel",     "politics", "announce", "test",    "support",
    "discuss",  "photo",    "video", "multimedia", "culture",  "history",  "hobbies", "answers"};
constexpr std::array<const char*, 64> kTopics{
    "boats",  "trains",    "gardens",  "astronomy", "physics",  "chemistry",   "math",     "birds",
    "cats",   "dogs",      "horses",   "aviation",  "railways", "maps",        "weather",  "cooking",
    "baking", "wine",      "beer",     "coffee",    "tea",      "cycling",     "sailing",  "climbing",
    "chess",  "go",        "puzzles",  "models",    "radio",    "electronics", "robots",   "clocks",
    "stamps", "coins",     "knitting", "quilting",  "pottery",  "woodwork",    "painting", "sculpture",
    "jazz",   "blues",     "folk",     "classical", "opera",    "organ",       "guitar",   "piano",
    "c++",    "fortran",   "lisp",     "pascal",    "unix",     "networking",  "security", "databases",
    "linux",  "compilers", "graphics", "audio",     "fonts",    "printing",    "scanners", "archives"};
constexpr std::array<const char*, 16> kQualifiers{
    "misc",     "moderated",  "d",        "discussion", "announce", "wanted",  "reviews", "beginners",
    "advanced", "historical", "regional", "europe",     "uk",       "classic", "modern",  "marketplace"};

constexpr std::array<const char*, 24> kFirstNames{
    "Anna",    "Bob",  "Carol", "Dave",  "Erin",    "Frank",  "Grace", "Heidi", "Ivan",   "Judy",   "Karl",  "Lena",
    "Mallory", "Nina", "Oscar", "Peggy", "Quentin", "Rupert", "Sybil", "Trent", "Ursula", "Victor", "Wendy", "Yves"};
constexpr std::array<const char*, 24> kSurnames{"Abbott",  "Baker",  "Clarke", "Dunn",   "Ellis",  "Fischer",
                                                "Gray",    "Hughes", "Ibsen",  "Jansen", "Keller", "Lund",
                                                "Moreau",  "Novak",  "Olsen",  "Price",  "Quinn",  "Rossi",
                                                "Schmidt", "Tanaka", "Upton",  "Vogel",  "Weber",  "Young"};
constexpr std::array<const char*, 6> kMailHosts{"example.org",      "example.net",      "example.com",
                                                "mail.example.org", "news.example.net", "invalid"};
constexpr std::array<const char*, 32> kWords{
    "harbour",  "sunset",  "regatta", "winter",     "summer",   "holiday",    "garden",  "bridge",
    "station",  "museum",  "market",  "castle",     "river",    "mountain",   "lake",    "forest",
    "question", "problem", "update",  "release",    "review",   "collection", "archive", "scan",
    "concert",  "session", "live",    "remastered", "complete", "part",       "final",   "draft"};
constexpr std::array<const char*, 6> kExtensions{"jpg", "png", "mp3", "flac", "zip", "pdf"};
constexpr std::array<const char*, 7> kDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The text is cut at 255 characters by the buffer, so long word runs are joined outside it.
// Arguments go through C varargs: strings must come as const char*, not std::string.
std::string Format(const char* format, auto... args)
{
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Three components allow 16 * 24 * 64 = 24,576 names, fewer than the 100,000 records of the
// smallest catalogue. Up to two further components widen the choice.
std::string GroupName(Rng& rng)
{
    std::string name = rng.Pick(kHierarchies);
    name += '.';
    name += rng.Pick(kSecondLevel);
    name += '.';
    name += rng.Pick(kTopics);
    const std::uint32_t extra = rng.Below(3);
    for (std::uint32_t i = 0; i < extra; ++i) {
        name += '.';
        name += (rng.Chance(0.5) ? rng.Pick(kTopics) : rng.Pick(kQualifiers));
    }
    return name;
}

// Distinct names; a rare repeat gets a numbered component, as real catalogues have.
std::vector<std::string> CatalogueNames(Rng& rng, std::uint32_t count)
{
    std::unordered_set<std::string> seen;
    std::vector<std::string> names;
    names.reserve(count);
    while (names.size() < count) {
        std::string name = GroupName(rng);
        if (seen.contains(name))
            name += Format(".%u", rng.Below(1000));
        // A numbered name can itself be taken already; it is then dropped and the loop draws a new
        // one. insert copies the string, so it is still whole for the move.
        if (seen.insert(name).second)
            names.push_back(std::move(name));
    }
    // The position in this list becomes the catalogue record number, so sorting here is what puts
    // the catalogue in name order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Words(Rng& rng, std::uint32_t count, char separator)
{
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += separator;
        text += rng.Pick(kWords);
    }
    return text;
}

// The draws share one argument list, and C++ leaves the order of their evaluation to the compiler.
// The same seed can therefore give other ids in another build.
std::string MessageId(Rng& rng)
{
    return Format("<%08x.%04x@%s>", static_cast<unsigned>(rng.Next()), rng.Below(0x10000), rng.Pick(kMailHosts));
}

// Joins subject, author, date and message id with tabs; a long post gets a fifth field of further
// message ids.
std::string Summary(Rng& rng, bool longPost)
{
    std::string subject;
    if (longPost) {
        // Long binary posts: a file name and a description that run past one block.
        subject = Format("[%02u/%02u] - ", rng.Below(40) + 1, rng.Below(40) + 40) + "\"" + Words(rng, 6, '_') +
                  Format("_%04u.%s\" ", rng.Below(10000), rng.Pick(kExtensions)) + Words(rng, 24 + rng.Below(17), ' ') +
                  Format(" yEnc (%u/%u)", rng.Below(9) + 1, rng.Below(90) + 10);
    } else if (rng.Chance(0.6)) {
        // The ranges keep each counter plausible: file 1 to 40 of 40 to 79, and part 1 to 9 of 10
        // to 99, so a position never exceeds its total.
        subject = Format("[%02u/%02u] - \"", rng.Below(40) + 1, rng.Below(40) + 40) +
                  Words(rng, 2 + rng.Below(3), '_') +
                  Format("_%04u.%s\" yEnc (%u/%u)", rng.Below(10000), rng.Pick(kExtensions), rng.Below(9) + 1,
                         rng.Below(90) + 10);
    } else {
        subject = (rng.Chance(0.5) ? "Re: " : "") + Words(rng, 3 + rng.Below(6), ' ') + "?";
    }
    const char* first = rng.Pick(kFirstNames);
    const char* last = rng.Pick(kSurnames);
    const std::string author = Format("%s %s <%c%s@%s>", first, last, first[0] | 0x20, last, rng.Pick(kMailHosts));
    // Days stop at 28 so that the date exists in every month. The weekday is drawn separately from
    // it.
    const std::string date = Format("%s, %02u %s 2001 %02u:%02u:%02u GMT", rng.Pick(kDays), rng.Below(28) + 1,
                                    rng.Pick(kMonths), rng.Below(24), rng.Below(60), rng.Below(60));
    std::string summary = subject + '\t' + author + '\t' + date + '\t' + MessageId(rng);
    // Adds four to seven more ids, the first after a tab and the others after spaces, so that they
    // form a single field.
    if (longPost)
        for (std::uint32_t i = 0, n = 4 + rng.Below(4); i < n; ++i)
            summary += (i == 0 ? '\t' : ' ') + MessageId(rng);
    return summary;
}

// Heavy-tailed marked counts (log-normal) scaled to exactly total, none empty, none above the cap.
std::vector<std::uint32_t> MarkedPerGroup(Rng& rng, std::uint32_t groups, std::uint32_t total)
{
    // A total outside groups to groups * 20,000 cannot be reached with 1 to 20,000 marks in each
    // group, and the correcting loop below would never end.
    if (std::uint64_t{groups} * kMostMarkedInAGroup < total || groups > total)
        throw std::invalid_argument("marked articles do not fit the groups");
    std::vector<double> weight(groups);
    for (double& w : weight)
        w = std::exp(1.3 * rng.Normal());
    const double sum = std::accumulate(weight.begin(), weight.end(), 0.0);
    std::vector<std::uint32_t> counts(groups);
    std::uint64_t assigned = 0;
    for (std::uint32_t g = 0; g < groups; ++g) {
        // A group with 1% of the weight gets 2,000 of 200,000 marks. Rounding down loses some
        // marks and the clamp adds or removes others, so the sum can miss total in either
        // direction.
        const auto share = static_cast<std::uint32_t>(std::floor(weight[g] / sum * total));
        counts[g] = std::clamp<std::uint32_t>(share, 1, kMostMarkedInAGroup);
        assigned += counts[g];
    }
    // Hand out or take back the difference one article at a time, at random groups.
    while (assigned != total) {
        // A group already at its limit is left alone and the loop draws again.
        std::uint32_t& c = counts[rng.Below(groups)];
        if (assigned < total && c < kMostMarkedInAGroup) {
            ++c;
            ++assigned;
        } else if (assigned > total && c > 1) {
            --c;
            --assigned;
        }
    }
    return counts;
}

// Record 0 gives 2654435761 & 0xFFFFFF = 0x3779B1. Distinctness needs fewer than 2^24 = 16,777,216
// records; the largest scale, 64, has 6,400,000.
std::uint32_t CatalogueId(std::uint32_t record)
{
    // An odd multiplier permutes the 24-bit ids: distinct, scattered, never zero here.
    return ((record + 1u) * 2654435761u) & 0x00FFFFFFu;
}

// What the address hash needs of a group once its files are written. The numbers are in ascending
// order, as the articles were added.
struct HarvestedGroup {
    std::uint32_t id;
    std::string name;
    std::vector<std::int32_t> markedNumbers;
};

} // namespace

LadderSize LadderSize::AtScale(int scale)
{
    // Also turns away non-numeric text from the command line, which atoi converts to 0.
    if (scale < 1 || scale > 64)
        throw std::invalid_argument("scale must lie in 1..64");
    const auto s = static_cast<std::uint32_t>(scale);
    return {scale, kBaseRecords * s, kBaseGroups * s, kBaseMarked * s};
}

// Gives 16 * 60,000 = 960,000 articles with 128 marked, beside the full catalogue of scale 1.
// 60,000 keeps every article index below 65536.
LadderSize LadderSize::FewMarks()
{
    LadderSize size = AtScale(1);
    size.groupsWithFiles = 16;
    size.markedArticles = 16 * 8;
    size.articlesPerGroup = 60'000;
    return size;
}

void UrlListHash::Add(const std::string& url)
{
    // The added LF separates addresses, so "ab", "c" and "a", "bc" hash differently. The cast
    // below keeps a negative char from sign-extending into the upper bits.
    for (char c : url + '\n') {
        m_hash ^= static_cast<unsigned char>(c);
        m_hash *= 0x100000001b3ull;
    }
}

// Does not empty dataDir first; GenerateLadderData.cpp removes the whole root before calling, so
// that no earlier group files add to what is expected here.
LadderExpectation WriteLadderDataDir(const std::filesystem::path& dataDir, const LadderSize& size, std::uint64_t seed)
{
    Rng rng(seed);
    std::filesystem::create_directories(dataDir);
    LadderExpectation expected;

    const std::vector<std::string> names = CatalogueNames(rng, size.catalogueRecords);
    test::CatalogBuilder catalogue;
    for (std::uint32_t r = 0; r < size.catalogueRecords; ++r)
        catalogue.AddGroup(CatalogueId(r), names[r]);
    catalogue.Write(dataDir);
    expected.bytes += catalogue.IndexBytes().size() + catalogue.NameBytes().size();

    // Which records have files: a uniform sample, so a search scans half the catalogue on average.
    std::vector<std::uint32_t> records(size.catalogueRecords);
    std::iota(records.begin(), records.end(), 0u);
    // A partial shuffle: each step swaps one of the records not yet chosen into place i, so none
    // is picked twice. There must be at least as many records as groups with files.
    for (std::uint32_t i = 0; i < size.groupsWithFiles; ++i)
        std::swap(records[i], records[i + rng.Below(size.catalogueRecords - i)]);
    records.resize(size.groupsWithFiles);

    // The even split is an integer division, 128 / 16 = 8 for FewMarks.
    const std::vector<std::uint32_t> marked =
        size.articlesPerGroup != 0
            ? std::vector<std::uint32_t>(size.groupsWithFiles, size.markedArticles / size.groupsWithFiles)
            : MarkedPerGroup(rng, size.groupsWithFiles, size.markedArticles);
    std::vector<HarvestedGroup> harvested;
    harvested.reserve(size.groupsWithFiles);
    for (std::uint32_t g = 0; g < size.groupsWithFiles; ++g) {
        const std::uint32_t record = records[g];
        // A search from the front passes the matching record too, so record 0 costs 1.
        expected.recordsScanned += record + 1u;
        HarvestedGroup& out = harvested.emplace_back(HarvestedGroup{CatalogueId(record), names[record], {}});
        // Between a quarter and one and three quarters of an unmarked article per marked one.
        const std::uint32_t wanted = marked[g];
        // At the cap of 20,000 marks the total stays within 55,000, so indexes still fit 16 bits.
        const std::uint32_t total = size.articlesPerGroup != 0
                                        ? size.articlesPerGroup
                                        : wanted + static_cast<std::uint32_t>(wanted * (0.25 + 1.5 * rng.Unit()));
        test::GroupBuilder group;
        std::int32_t number = static_cast<std::int32_t>(100'000 + rng.Below(5'000'000));
        std::uint32_t toMark = wanted;
        for (std::uint32_t i = 0; i < total; ++i) {
            // Selection sampling: exactly `wanted` of `total`, spread evenly at random.
            const bool isMarked = rng.Below(total - i) < toMark;
            toMark -= isMarked ? 1 : 0;
            // Steps of 1 to 3 keep the numbers rising and distinct while leaving gaps, so a number
            // cannot be mistaken for an index.
            number += 1 + static_cast<std::int32_t>(rng.Below(3));
            std::string summary = Summary(rng, rng.Chance(0.05));
            // Must be measured before the move on the next line. It goes by actual length, not by
            // whether a long post was drawn.
            const bool continued = summary.size() > static_cast<std::size_t>(CArticleStore::kLongestInlineText);
            group.AddArticle(number, std::move(summary), isMarked);
            if (isMarked)
                out.markedNumbers.push_back(number);
            expected.longSummaries += continued ? 1 : 0;
        }
        group.Write(dataDir, out.id);
        expected.articles += total;
        expected.bytes += group.IndexBytes().size() + group.DataBytes().size();
    }

    // The harvest walks index files in name order, which for "%08X" stems is id order.
    std::sort(harvested.begin(), harvested.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    // The base the run takes, so that an override in the environment is followed here too.
    const std::string base = DecodeServiceBaseForRun(std::getenv(kDecodeServiceBaseVariable));
    UrlListHash hash;
    for (const HarvestedGroup& group : harvested)
        for (std::int32_t number : group.markedNumbers) {
            // Uses the harvest's own address builder, so the hash checks which articles are listed
            // and in what order, not the address format itself.
            hash.Add(BuildDownloadAddress(base, group.name, number));
            ++expected.marked;
        }
    expected.groups = harvested.size();
    expected.urlHash = hash.Value();
    return expected;
}

} // namespace markhaul::bench
