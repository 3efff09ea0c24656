/*
 * Sets up the input for a Markhaul.exe run and the text its results are compared with. The
 * constructor writes the data directory and ini file, collecting the expected addresses on the
 * way; the free functions format such addresses and read the real clipboard.
 */
#include "win32app/Workspace.h"

#include <algorithm>
#include <cstdlib>

#include "harvest/CHarvestDlg.h"
#include "harvest/DecodeServiceBase.h"
#include "support/FixtureBuilder.h"
#include "win32app/CMarkhaulProcess.h"

namespace markhaul::test {
namespace {

// The decoder base Markhaul.exe takes from this environment, which it inherits.
std::string RunBase() { return DecodeServiceBaseForRun(std::getenv(kDecodeServiceBaseVariable)); }

} // namespace

Workspace::Workspace(const std::vector<Group>& groups, bool badTrailer)
{
    DataDirBuilder data;
    // Discovery lists groups by their file names, which are their ids in hexadecimal.
    std::vector<Group> byId = groups;
    // This order also fixes m_addresses; within a group, articles stay in the order of marked.
    std::sort(byId.begin(), byId.end(), [](const Group& a, const Group& b) { return a.id < b.id; });
    for (const Group& group : byId) {
        GroupBuilder& files = data.AddGroup(group.id, group.name);
        for (std::int32_t number : group.marked)
            files.AddArticle(number, "Subject " + std::to_string(number) + "\tPoster");
        if (badTrailer)
            files.TrailerSlot(-1);
        for (std::int32_t number : group.marked)
            m_addresses.push_back(BuildDownloadAddress(RunBase(), group.name, number));
    }
    data.Write(m_dir / "data");
    WriteBytes(m_dir / "Markhaul.ini", (m_dir / "data").string() + "\r\n");
}

// The NUL is appended as a char, so it counts in size(); no addresses give a single NUL.
std::string ClipboardBlockOf(const std::vector<std::string>& addresses) { return ListFileOf(addresses) + '\0'; }

std::string ListFileOf(const std::vector<std::string>& addresses)
{
    // Every address ends in CR LF, the last included: "a", "b" become "a\r\nb\r\n".
    std::string list;
    for (const std::string& address : addresses)
        list += address + "\r\n";
    return list;
}

std::string ClipboardText()
{
    const std::optional<std::string> block = ReadClipboardBlock();
    if (!block)
        return "(no text on the clipboard)";
    // Index plus one is the length including the NUL: in "ab\0xx" it is found at 2, so 3
    // characters are kept. Without a NUL, npos + 1 wraps to 0 and the result is empty.
    return block->substr(0, block->find('\0') + 1);
}

} // namespace markhaul::test
