/*
 * Builds the inputs of the fault runs: an awkward earlier journal, and a data directory whose
 * article count sets how much a run writes.
 */
#include "FaultFixture.h"

#include <cstdio>

#include "support/FixtureBuilder.h"

namespace markhaul::test {

std::string EarlierJournal()
{
    std::string text = "\r\n\r\nearlier section\r\nlone\rCR, Ctrl-Z \x1A and NUL ";
    text += '\0';
    while (text.size() < 4096)
        text += "an earlier line of the journal\r\n";
    // 48 bytes and 127 lines of 32 make 4112; the cut drops 16, ending mid-line.
    text.resize(4096);
    return text;
}

void WriteFaultDataDir(const std::filesystem::path& directory, int articles)
{
    DataDirBuilder data;
    GroupBuilder& group = data.AddGroup(0x2A, "alt.test");
    for (int i = 1; i <= articles; ++i) {
        char summary[96];
        std::snprintf(summary, sizeof summary, "Subject %04d of the fault table\tposter%04d@example.org", i, i);
        group.AddArticle(1000 + i, summary);
    }
    data.Write(directory);
}

} // namespace markhaul::test
