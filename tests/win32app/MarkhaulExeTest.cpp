// The real Markhaul.exe under Wine, driven from this second Win32 process through its windows:
// the window's life from start to end, and the clipboard it leaves behind.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include "harvest/CHarvestDlg.h"
#include "harvest/CommandLine.h"
#include "platform/SystemError.h"
#include "support/CHeldFile.h"
#include "support/FixtureBuilder.h"
#include "win32app/CMarkhaulProcess.h"
#include "win32app/Workspace.h"

namespace markhaul::test {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The system's own text for a status code, where it has one.
std::string SystemTextOr(HRESULT status, const std::string& fallback)
{
    const std::string text = SystemErrorText(static_cast<int>(status));
    return text.starts_with("system error ") ? fallback : text;
}

// Where the program is, for a failure message: ended with its status, or showing a box.
std::string Situation(const CMarkhaulProcess& markhaul)
{
    if (const std::optional<DWORD> status = markhaul.WaitForExit(0))
        return "the program ended with status " + std::to_string(*status);
    if (const HWND box = markhaul.WaitForBox(0))
        return "the program shows a box: " + CMarkhaulProcess::BoxText(box);
    return "the program runs, with no box";
}

bool HaveDisplay() { return ::GetEnvironmentVariableA("DISPLAY", nullptr, 0) > 0; }

class MarkhaulExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "DISPLAY is not set: Markhaul's window needs an X server (e.g. Xvfb)";
        SetClipboardText(kSentinel);
    }
};

// --- The window's life -------------------------------------------------------------------------

enum class Drive {
    LetItRun,     // boxes are answered with OK as they come
    EscapeAtOnce, // Escape as soon as the window exists, before the start timer
    CloseWhileRunning,
    QuitWhileRunning, // a quit message to the program's thread, which the run outlives
    CloseAfterBox,    // the window must stay after the box, then is closed
};

struct LifecycleCase {
    const char* name;
    std::vector<Group> groups;
    bool badTrailer;
    Drive drive;
    std::vector<std::string> boxes; // expected box texts, lower case, by a part of each
    bool writesOutputs;
    DWORD exitCode;
};

std::ostream& operator<<(std::ostream& out, const LifecycleCase& c) { return out << c.name; }

std::vector<Group> ManyGroups(int count)
{
    std::vector<Group> groups;
    for (int i = 0; i < count; ++i)
        groups.push_back({static_cast<std::uint32_t>(0x100 + i), "alt.many." + std::to_string(i), {i + 1}});
    return groups;
}

constexpr int kLongRunGroups = 300;

class Lifecycle : public MarkhaulExe, public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(Lifecycle, EndsAsTheUserAndTheRunDecide)
{
    const LifecycleCase& c = GetParam();
    const Workspace work(c.groups, c.badTrailer);
    CMarkhaulProcess markhaul(work.Dir());

    const HWND window = markhaul.WaitForWindow();
    ASSERT_NE(window, nullptr) << "no main window; " << Situation(markhaul);
    if (c.drive == Drive::EscapeAtOnce)
        ::PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(CMarkhaulProcess::Caption(window), "Markhaul");
    EXPECT_FALSE(::IsWindowVisible(CMarkhaulProcess::Progress(window))) << "the progress bar is shown";

    if (c.drive == Drive::CloseWhileRunning || c.drive == Drive::QuitWhileRunning) {
        // The hidden progress bar tells the group walk has begun: its range is the group count.
        const HWND progress = CMarkhaulProcess::Progress(window);
        DWORD_PTR upper = 0;
        for (int polls = 0; upper != kLongRunGroups; ++polls) {
            ASSERT_LT(polls, 20000) << "the group walk did not begin";
            ASSERT_TRUE(::SendMessageTimeoutA(progress, PBM_GETRANGE, FALSE, 0, SMTO_NORMAL, 10000, &upper));
        }
        if (c.drive == Drive::QuitWhileRunning) {
            markhaul.PostQuit();
        } else {
            ASSERT_TRUE(::SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, nullptr));
            EXPECT_FALSE(::IsWindowVisible(window)) << "the window stays after the close";
        }
        DWORD_PTR done = 0;
        ASSERT_TRUE(::SendMessageTimeoutA(progress, PBM_GETPOS, 0, 0, SMTO_NORMAL, 10000, &done))
            << "the run ended with the close";
        EXPECT_LT(done, static_cast<DWORD_PTR>(kLongRunGroups)) << "the request came too late to test anything";
    }

    for (const std::string& expected : c.boxes) {
        const HWND box = markhaul.WaitForBox();
        ASSERT_NE(box, nullptr) << "no box saying " << expected;
        EXPECT_EQ(CMarkhaulProcess::Caption(box), "Markhaul");
        EXPECT_NE(Lower(CMarkhaulProcess::BoxText(box)).find(expected), std::string::npos)
            << CMarkhaulProcess::BoxText(box);
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    if (c.drive == Drive::CloseAfterBox) {
        EXPECT_FALSE(markhaul.WaitForExit(300)) << "the program ended with the box";
        EXPECT_TRUE(::IsWindowVisible(window)) << "the window went with the box";
        ::PostMessageA(window, WM_CLOSE, 0, 0);
    }

    EXPECT_EQ(markhaul.WaitForExit(), std::optional<DWORD>(c.exitCode)) << Situation(markhaul);
    if (c.writesOutputs) {
        EXPECT_EQ(ReadBytes(work / "actuallist.txt"), ListFileOf(work.Addresses()));
        EXPECT_TRUE(fs::exists(work / "processed.txt"));
        EXPECT_EQ(ClipboardText(), ClipboardBlockOf(work.Addresses()));
    } else {
        EXPECT_FALSE(fs::exists(work / "actuallist.txt"));
        EXPECT_FALSE(fs::exists(work / "processed.txt"));
        EXPECT_EQ(ClipboardText(), std::string(kSentinel) + '\0');
    }
}

const std::vector<Group> kTwoGroups = {{0x2A, "alt.test", {4711, 4713}}, {0x1F, "alt.binaries.boats", {90001}}};
const std::string kNothing = Lower(CHarvestDlg::kNothingFound);

INSTANTIATE_TEST_SUITE_P(
    Table, Lifecycle,
    ::testing::Values(
        LifecycleCase{"NormalRun", kTwoGroups, false, Drive::LetItRun, {}, true, 0},
        // What a soak of this program runs: three groups, one article marked.
        LifecycleCase{"ThreeGroupsOneMarked",
                      {{0x10, "alt.one", {}}, {0x11, "alt.two", {77}}, {0x12, "alt.three", {}}},
                      false,
                      Drive::LetItRun,
                      {},
                      true,
                      0},
        LifecycleCase{"NothingFound", {{0x2A, "alt.test", {}}}, false, Drive::LetItRun, {kNothing}, false, 0},
        LifecycleCase{"EscapeBeforeTheTimer", kTwoGroups, false, Drive::EscapeAtOnce, {}, false, 0},
        LifecycleCase{"CloseDuringALongRun", ManyGroups(kLongRunGroups), false, Drive::CloseWhileRunning, {}, true, 0},
        LifecycleCase{"QuitDuringALongRun", ManyGroups(kLongRunGroups), false, Drive::QuitWhileRunning, {}, true, 0},
        LifecycleCase{
            "FileError", {{0x2A, "alt.test", {4711}}}, true, Drive::CloseAfterBox, {"0000002a.idx"}, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A quit request before the run is a request to end, from a desktop that may be logging off: no
// box to hold it up, and the status 1 of a run that did not take place.
TEST_F(MarkhaulExe, AQuitBeforeTheStartTimerEndsWithoutABox)
{
    const Workspace work(kTwoGroups);
    CMarkhaulProcess markhaul(work.Dir());
    // Posted as soon as the program's thread has a queue: the start timer is armed after that and
    // fires 100 ms later at the earliest, and a posted message comes before any timer.
    const ULONGLONG started = ::GetTickCount64();
    ULONGLONG refused = started;
    while (!markhaul.PostQuit()) {
        ASSERT_FALSE(markhaul.WaitForExit(0)) << "the program ended before it had a queue";
        ASSERT_LT(::GetTickCount64() - started, 20000u) << "the program's thread got no queue";
        refused = ::GetTickCount64();
    }
    ASSERT_LT(::GetTickCount64() - refused, 50u) << "the quit came too late to test anything";

    EXPECT_EQ(markhaul.WaitForExit(), std::optional<DWORD>(1)) << Situation(markhaul);
    EXPECT_FALSE(fs::exists(work / "actuallist.txt"));
    EXPECT_FALSE(fs::exists(work / "processed.txt"));
    EXPECT_EQ(ClipboardText(), std::string(kSentinel) + '\0');
}

// The dialog template is generated from the shared resource header: the window must carry each
// control under its id, with its class, text and look.
TEST_F(MarkhaulExe, ControlsCarryTheirIdsClassesAndTexts)
{
    // A failed run leaves the window up, still asking the user to wait.
    const Workspace work({{0x2A, "alt.test", {4711}}}, true);
    CMarkhaulProcess markhaul(work.Dir());
    const HWND box = markhaul.WaitForBox();
    ASSERT_NE(box, nullptr);
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    const HWND window = markhaul.WaitForWindow();
    ASSERT_NE(window, nullptr);

    const struct {
        int id;
        const char* className;
        const char* textStart;
        bool visible;
        bool sunken;
    } controls[] = {
        {1000, "msctls_progress32", "Progress1", false, false},
        {1001, "Static", "Markhaul 2001", true, true},
        {1002, "Static", "please wait, loading and analyzing agent database", true, false},
    };
    for (const auto& c : controls) {
        const HWND control = ::GetDlgItem(window, c.id);
        ASSERT_NE(control, nullptr) << "no control " << c.id;
        char className[32] = {};
        ::GetClassNameA(control, className, sizeof className);
        EXPECT_STREQ(className, c.className) << c.id;
        char text[512] = {};
        ::GetDlgItemTextA(window, c.id, text, sizeof text);
        EXPECT_TRUE(std::string(text).starts_with(c.textStart)) << c.id << ": " << text;
        EXPECT_EQ(::IsWindowVisible(control) != FALSE, c.visible) << c.id;
        EXPECT_EQ((::GetWindowLongA(control, GWL_EXSTYLE) & WS_EX_STATICEDGE) != 0, c.sunken) << c.id;
    }
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(markhaul.WaitForExit(), std::optional<DWORD>(1));
}

// --- The clipboard ------------------------------------------------------------------------------

TEST_F(MarkhaulExe, TextPlacedByAnotherProgramBeforeTheEndStays)
{
    const Workspace work(kTwoGroups);
    std::string whileRunning;
    {
        // The journal held elsewhere: the run publishes, then says so in a box and waits. The
        // journal it could not write makes the status 1.
        WriteBytes(work / "processed.txt", "");
        const CHeldFile journal(work / "processed.txt");
        CMarkhaulProcess markhaul(work.Dir());
        const HWND box = markhaul.WaitForBox();
        ASSERT_NE(box, nullptr);
        EXPECT_NE(CMarkhaulProcess::BoxText(box).find("processed.txt"), std::string::npos);
        whileRunning = ClipboardText();
        SetClipboardText("mine");
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(markhaul.WaitForExit(), std::optional<DWORD>(1));
    }
    EXPECT_EQ(whileRunning, ClipboardBlockOf(work.Addresses()));
    EXPECT_EQ(ClipboardText(), std::string("mine") + '\0');
}

TEST_F(MarkhaulExe, RefusedClipboardIsAFailureWithTheSystemsText)
{
    const Workspace work(kTwoGroups);
    ASSERT_TRUE(::OpenClipboard(nullptr));
    CMarkhaulProcess markhaul(work.Dir());
    const HWND box = markhaul.WaitForBox();
    ::CloseClipboard();
    ASSERT_NE(box, nullptr);
    // The system's text for "cannot open the clipboard", or its number where it has none (Wine).
    EXPECT_EQ(CMarkhaulProcess::BoxText(box), SystemTextOr(CLIPBRD_E_CANT_OPEN, "system error 0x800401D0"));
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    const HWND window = markhaul.WaitForWindow();
    ASSERT_NE(window, nullptr);
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(markhaul.WaitForExit(), std::optional<DWORD>(1));
    // The report files come before the clipboard.
    EXPECT_EQ(ReadBytes(work / "actuallist.txt"), ListFileOf(work.Addresses()));
    EXPECT_EQ(ClipboardText(), std::string(kSentinel) + '\0');
}

// As the newsreader holds the group it shows: the group is skipped, and a box at the end names
// it; the run still ends with 0.
TEST_F(MarkhaulExe, GroupHeldByAnotherProgramIsSkippedAndTheRestHarvested)
{
    const Workspace work({{0x2A, "alt.test", {4711}}, {0x1F, "alt.binaries.boats", {90001, 90003}}});
    const CHeldFile held(work / "data" / "0000002A.idx");
    CMarkhaulProcess markhaul(work.Dir());
    const HWND box = markhaul.WaitForBox();
    ASSERT_NE(box, nullptr) << "no box names the skipped group";
    EXPECT_EQ(CMarkhaulProcess::BoxText(box), "Groups skipped, as their files could not be opened:\nalt.test: " +
                                                  (work / "data" / "0000002A.idx").make_preferred().string() + ": " +
                                                  CHeldFile::Cause());
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(markhaul.WaitForExit(), std::optional<DWORD>(0));
    const std::vector<std::string> rest(work.Addresses().begin(), work.Addresses().end() - 1);
    EXPECT_EQ(ReadBytes(work / "actuallist.txt"), ListFileOf(rest));
    EXPECT_EQ(ClipboardText(), ClipboardBlockOf(rest));
}

// --- The command line ---------------------------------------------------------------------------

struct ArgumentCase {
    const char* name;
    std::string arguments;
    DWORD exitCode;
};

std::ostream& operator<<(std::ostream& out, const ArgumentCase& c) { return out << c.name; }

class Arguments : public MarkhaulExe, public ::testing::WithParamInterface<ArgumentCase> {};

// A Windows program has no terminal to answer on: the answer is a box, and nothing else happens.
TEST_P(Arguments, AnswerInABoxAndTouchNothing)
{
    const ArgumentCase& c = GetParam();
    const Workspace work(kTwoGroups);
    CMarkhaulProcess markhaul(work.Dir(), c.arguments);

    std::vector<std::string> args;
    for (std::size_t start = 0; start < c.arguments.size();) {
        const std::size_t end = std::min(c.arguments.find(' ', start), c.arguments.size());
        args.push_back(c.arguments.substr(start, end - start));
        start = end + 1;
    }
    const CommandLineOutcome expected = ParseCommandLine("Markhaul", args);
    const HWND box = markhaul.WaitForBox();
    ASSERT_NE(box, nullptr) << "no box answers " << c.arguments;
    EXPECT_EQ(CMarkhaulProcess::Caption(box), "Markhaul");
    // The box may keep or drop the text's last line end.
    const auto trimmed = [](std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    };
    EXPECT_EQ(trimmed(CMarkhaulProcess::BoxText(box)),
              trimmed(expected.verdict == CommandLineOutcome::Refused ? expected.err : expected.out));
    EXPECT_EQ(markhaul.MainWindow(), nullptr) << "a window besides the box";
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);

    EXPECT_EQ(markhaul.WaitForExit(), std::optional<DWORD>(c.exitCode));
    EXPECT_EQ(expected.exitStatus, static_cast<int>(c.exitCode));
    EXPECT_FALSE(fs::exists(work / "actuallist.txt"));
    EXPECT_FALSE(fs::exists(work / "processed.txt"));
    EXPECT_EQ(ClipboardText(), std::string(kSentinel) + '\0');
}

INSTANTIATE_TEST_SUITE_P(Table, Arguments,
                         ::testing::Values(ArgumentCase{"Help", "--help", 0}, ArgumentCase{"Version", "--version", 0},
                                           ArgumentCase{"Unknown", "--bogus", 2},
                                           ArgumentCase{"HelpAndUnknown", "--help /x", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace markhaul::test
