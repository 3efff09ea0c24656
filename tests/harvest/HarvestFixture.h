/*
 * Gives harvest tests a dialog wired to a recording host, with input and output kept in a
 * temporary directory. SetUp points the dialog at that directory, a test lays out data and runs,
 * and the readers return the two report files as bytes.
 */
#pragma once

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "harvest/CHarvestDlg.h"
#include "support/FixtureBuilder.h"
#include "support/PlatformFileSystem.h"
#include "support/RecordingHost.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace markhaul::test {

// 5 March 2001, 19:04:09 UTC.
inline constexpr std::time_t kMarch5th2001 = 983819049;

// A working directory with a data directory beside the report files, a recording host,
// UTC as local time and a fixed clock.
class HarvestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseUtcAsLocalTime();
        dlg.SetDataDir((dir / "data").string());
        // Relative names, which land in the temporary directory because cwd makes it the working
        // directory.
        dlg.SetOutputPaths("processed.txt", "actuallist.txt");
        dlg.SetClock([] { return kMarch5th2001; });
    }

    void Run(const DataDirBuilder& data)
    {
        data.Write(dir / "data");
        dlg.RunHarvest();
    }

    std::string Journal() const { return ReadBytes(dir / "processed.txt"); }
    std::string List() const { return ReadBytes(dir / "actuallist.txt"); }

    static std::string Section(const std::string& stamp, const std::vector<std::string>& lines)
    {
        const std::string rule(58, '*');
        std::string section = "\r\n\r\n" + rule + "\r\nMarkhaul: " + stamp + "\r\n" + rule + "\r\n";
        for (const std::string& line : lines)
            section += line + "\r\n";
        return section;
    }

    // The order matters: cwd needs dir, and dlg needs host and fileSystem; destruction runs
    // backwards, so the dialog goes first and the directory last.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.Path()};
    RecordingHost host;
    PlatformFileSystem fileSystem;
    CHarvestDlg dlg{host, fileSystem};
};

} // namespace markhaul::test
