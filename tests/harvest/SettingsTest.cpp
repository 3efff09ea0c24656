/*
 * Checks how CHarvestDlg takes its data directory from the first line of Markhaul.ini in the
 * working directory. Load enters the fixture's temporary directory, builds a new dialog and
 * returns what LoadSettings leaves in it, so a test has to write the file before calling Load. The
 * last test goes through OnInitDialog instead and sees the timer, both report paths and the
 * directory set together.
 */
#include <gtest/gtest.h>

#include "harvest/CHarvestDlg.h"
#include "support/PlatformFileSystem.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

namespace markhaul {
namespace {

const std::string kDefault = "d:\\program files\\agent\\data";

class SettingsTest : public ::testing::Test {
protected:
    std::string Load()
    {
        test::ScopedWorkingDirectory cwd(dir.Path());
        CHarvestDlg dlg(host, fileSystem);
        // Makes a load that leaves the field alone visible: the default must be put back by
        // LoadSettings, not merely survive from construction.
        dlg.SetDataDir("stale");
        dlg.LoadSettings();
        return dlg.GetDataDir();
    }

    test::TempDir dir;
    test::RecordingHost host;
    test::PlatformFileSystem fileSystem;
};

TEST_F(SettingsTest, NoSettingsFileKeepsTheDefault) { EXPECT_EQ(Load(), kDefault); }

TEST_F(SettingsTest, FirstLineInTextMode)
{
    const std::string longLine(600, 'L');
    // 0x1A ends the input and a zero byte ends the string, so "ab", 0x1A, "cd" gives "ab". An
    // empty first line counts as a setting and gives "", while a file without any line, empty or
    // starting with 0x1A, gives the default.
    const std::pair<std::string, std::string> cases[] = {
        {"e:\\news\\data\r\nsecond line\r\n", "e:\\news\\data"},
        {"  padded dir \t\n", "  padded dir \t"},
        {"c:\\data\\", "c:\\data\\"},
        {longLine + "\r\n", longLine},
        {"\r\nignored", ""},
        {"\n", ""},
        {"a\rb\nc", "a\rb"},
        {"tail\r", "tail\r"},
        {"ab\x1A"
         "cd\n",
         "ab"},
        {std::string("ab\0cd\n", 6), "ab"},
        {std::string("\0rest", 5), ""},
        {"\xEF\xBB\xBF"
         "d:\\data\r\n",
         "\xEF\xBB\xBF"
         "d:\\data"},
        {"[Settings]\r\ndir=x\r\n", "[Settings]"},
        {"", kDefault},
        {"\x1A"
         "d:\\other\r\n",
         kDefault},
    };
    for (const auto& [bytes, expected] : cases) {
        test::WriteBytes(dir / "Markhaul.ini", bytes);
        EXPECT_EQ(Load(), expected) << "file: " << ::testing::PrintToString(bytes);
        EXPECT_EQ(test::ReadBytes(dir / "Markhaul.ini"), bytes); // only ever read
    }
}

TEST_F(SettingsTest, ADirectoryInPlaceOfTheFileKeepsTheDefault)
{
    std::filesystem::create_directory(dir / "Markhaul.ini");
    EXPECT_EQ(Load(), kDefault);
}

TEST_F(SettingsTest, InitialisationArmsTheTimerThenSetsPathsAndSettings)
{
    test::WriteBytes(dir / "Markhaul.ini", "x:\\y\r\n");
    test::ScopedWorkingDirectory cwd(dir.Path());
    CHarvestDlg dlg(host, fileSystem);
    dlg.OnInitDialog();
    EXPECT_EQ(host.calls, std::vector<std::string>{"timer 2124 100"});
    EXPECT_EQ(dlg.GetTimerId(), CHarvestDlg::TIMER_START);
    EXPECT_EQ(dlg.GetJournalPath(), "processed.txt");
    EXPECT_EQ(dlg.GetListPath(), "actuallist.txt");
    EXPECT_EQ(dlg.GetDataDir(), "x:\\y");
}

} // namespace
} // namespace markhaul
