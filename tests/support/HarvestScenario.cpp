/*
 * Lays out a working directory for one scenario and works out the reports expected from it.
 * WriteScenario declares the groups and, beside them, lists by hand the articles a run should
 * report; OutputsOf turns that list into text. Nothing ties the two together, so a change to the
 * groups needs the same change in the list.
 */
#include "support/HarvestScenario.h"

#include "DecodeService.h"
#include "support/FixtureBuilder.h"
#include "support/TempDir.h"

namespace markhaul::test {
namespace {

struct Article {
    std::string group;        // as stored: Windows-1252
    std::string groupInQuery; // as the address carries it
    int number;
    std::string subject;
    std::string from;
};

std::string Address(const std::string& group, int number)
{
    return std::string(DECODE_SERVICE_BASE) + "/news-bin/wwwdecode?" + group + "/" + std::to_string(number);
}

ScenarioOutputs OutputsOf(const std::vector<Article>& articles)
{
    ScenarioOutputs outputs;
    for (const Article& a : articles) {
        // List and clipboard get the same text, each address ended by CR LF; a journal line such
        // as "alt.test : 4711 : Hello(Bob)" carries no line end.
        outputs.list += Address(a.groupInQuery, a.number) + "\r\n";
        outputs.clipboard += Address(a.groupInQuery, a.number) + "\r\n";
        outputs.journalLines.push_back(a.group + " : " + std::to_string(a.number) + " : " + a.subject + "(" + a.from +
                                       ")");
    }
    return outputs;
}

} // namespace

ScenarioOutputs WriteScenario(Scenario scenario, const std::filesystem::path& directory)
{
    const std::filesystem::path settings = directory / "Markhaul.ini";
    WriteBytes(settings, "data\r\n");
    DataDirBuilder data;
    std::vector<Article> marked;

    switch (scenario) {
    case Scenario::Marked:
    case Scenario::GroupUnopenable:
    case Scenario::JournalUnwritable:
        data.AddGroup(0x2A, "alt.test")
            .AddArticle(4711, "Hello\tBob")
            .AddArticle(4712, "Unmarked\tAlice", false)
            .AddArticle(4713, "Harbour [1/3]\tCarol");
        // The escape ends at the r, which is no hex digit, so the name holds the single byte E4.
        data.AddGroup(0x2B, "alt.b\xE4ren").AddArticle(7, "Brown\tDan");
        data.AddGroup(0x2C, "alt.odd 100%#[x]+/y").AddArticle(8, "Odd\tFay");
        marked = {{"alt.test", "alt.test", 4711, "Hello", "Bob"},
                  {"alt.test", "alt.test", 4713, "Harbour [1/3]", "Carol"},
                  {"alt.b\xE4ren", "alt.b%E4ren", 7, "Brown", "Dan"},
                  {"alt.odd 100%#[x]+/y", "alt.odd%20100%25%23%5Bx%5D+/y", 8, "Odd", "Fay"}};
        // Drops the entry of group 0x2C, whose data file becomes a directory below; that entry has
        // to stay last in the list.
        if (scenario == Scenario::GroupUnopenable)
            marked.pop_back();
        if (scenario == Scenario::JournalUnwritable)
            std::filesystem::create_directory(directory / "processed.txt");
        break;
    case Scenario::NothingMarked:
        data.AddGroup(0x2A, "alt.test").AddArticle(4711, "Hello\tBob", false);
        break;
    case Scenario::ManyGroups:
    case Scenario::ManyGroupsNothingMarked: {
        const bool mark = scenario == Scenario::ManyGroups;
        for (int i = 0; i < kManyGroups; ++i) {
            // Three digits throughout, 100 to 139, so the names sort in the same order as the ids.
            const std::string name = "alt.many." + std::to_string(100 + i);
            data.AddGroup(0x100 + static_cast<std::uint32_t>(i), name).AddArticle(i + 1, "Part\tEve", mark);
            if (mark)
                marked.push_back({name, name, i + 1, "Part", "Eve"});
        }
        break;
    }
    case Scenario::FileError:
        // Slot -1 of 32 bytes would start at byte -32. The article is marked, yet the expected
        // outputs stay empty.
        data.AddGroup(0x2A, "alt.test").AddArticle(4711, "Hello\tBob").TrailerSlot(-1);
        break;
    case Scenario::SettingsUnreadable:
        // Opens like a file and fails on the first read with EIO.
        std::filesystem::remove(settings);
        std::filesystem::create_symlink("/proc/self/mem", settings);
        break;
    }
    data.Write(directory / "data");
    if (scenario == Scenario::GroupUnopenable) {
        // Has to follow the writing of the data directory, which creates this file; the file goes
        // first because a directory cannot take its name while it exists.
        std::filesystem::remove(directory / "data" / "0000002C.dat");
        std::filesystem::create_directory(directory / "data" / "0000002C.dat");
    }
    return OutputsOf(marked);
}

} // namespace markhaul::test
