// Parts of the Windows window checked in-process: the boxes' icons and titles, where a
// minimised window draws its icon, its template, and the window run in this process on a
// workspace of its own, where seams reach what a desktop cannot: the help viewer, the
// clipboard's memory, the start timer, and messages queued before the timer can fire.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include "harvest/AppIdentity.h"
#include "harvest/CHarvestDlg.h"
#include "harvest/CWindowLife.h"
#include "harvest/Resource.h"
#include "platform/CMemoryException.h"
#include "platform/ExecutablePath.h"
#include "platform/IFileSystem.h"
#include "win32app/CHarvestApp.h"
#include "win32app/CMarkhaulProcess.h"
#include "win32app/HarvestWindow.h"
#include "win32app/Workspace.h"

namespace markhaul {
namespace {

using test::Group;
using test::Workspace;

struct BoxSeen {
    std::string title;
    std::string text;
    HICON icon = nullptr;
    bool topmost = false;
    int children = 0;
};

// What a failed count says: each box seen, for the one nobody expected.
std::string Described(const std::vector<BoxSeen>& boxes)
{
    std::string text;
    for (const BoxSeen& box : boxes)
        text +=
            "box \"" + box.title + "\" saying \"" + box.text + "\", " + std::to_string(box.children) + " controls\n";
    return text;
}

BOOL CALLBACK FindIcon(HWND child, LPARAM found)
{
    if ((::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<HICON*>(found) = reinterpret_cast<HICON>(::SendMessageA(child, STM_GETICON, 0, 0));
        return FALSE;
    }
    return TRUE;
}

// A visible message box.
BOOL CALLBACK FindBox(HWND window, LPARAM found)
{
    if (!test::IsMessageBox(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

BOOL CALLBACK FindMainWindow(HWND window, LPARAM found)
{
    if (!test::IsMainWindow(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

HWND ThreadWindow(DWORD thread, WNDENUMPROC find)
{
    HWND found = nullptr;
    ::EnumThreadWindows(thread, find, reinterpret_cast<LPARAM>(&found));
    return found;
}

BOOL CALLBACK CountChild(HWND, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BoxSeen ReadBox(HWND box)
{
    BoxSeen seen;
    char buffer[1024] = {};
    ::GetWindowTextA(box, buffer, sizeof buffer);
    seen.title = buffer;
    ::GetDlgItemTextA(box, test::kBoxTextId, buffer, sizeof buffer);
    seen.text = buffer;
    ::EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&seen.icon));
    ::EnumChildWindows(box, CountChild, reinterpret_cast<LPARAM>(&seen.children));
    seen.topmost = (::GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    return seen;
}

// Shows the box on this thread while another one reads it and answers OK.
BoxSeen ShowAndRead(CHarvestApp& app, const std::string& text, MessageIcon icon, bool systemModal = false)
{
    BoxSeen seen;
    const DWORD thread = ::GetCurrentThreadId();
    std::thread reader([&] {
        HWND box = nullptr;
        for (int i = 0; i < 5000 && box == nullptr; ++i) {
            box = ThreadWindow(thread, FindBox);
            if (box == nullptr)
                ::Sleep(2);
        }
        if (box == nullptr)
            return;
        seen = ReadBox(box);
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    app.ShowMessage(nullptr, text, icon, systemModal);
    reader.join();
    return seen;
}

TEST(Win32Boxes, CarryTheProgramsNameAndTheIconOfTheirKind)
{
    if (::GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0)
        GTEST_SKIP() << "DISPLAY is not set: boxes need an X server (e.g. Xvfb)";
    CHarvestApp app(::GetModuleHandleA(nullptr));
    const struct {
        MessageIcon icon;
        LPCSTR systemIcon;
    } cases[] = {{MessageIcon::Exclamation, IDI_EXCLAMATION}, {MessageIcon::Stop, IDI_HAND}};
    for (const auto& c : cases) {
        for (const bool systemModal : {false, true}) {
            const BoxSeen seen = ShowAndRead(app, "a notice", c.icon, systemModal);
            EXPECT_EQ(seen.title, app.AppName());
            EXPECT_EQ(seen.text, "a notice");
            EXPECT_EQ(seen.icon, ::LoadIconA(nullptr, c.systemIcon)) << "icon of kind " << static_cast<int>(c.icon);
            // A system-modal box stays above every other window.
            EXPECT_EQ(seen.topmost, systemModal) << "icon of kind " << static_cast<int>(c.icon);
        }
    }
}

TEST(Win32Window, MinimisedIconIsCentredWithTruncatingDivision)
{
    const struct {
        SIZE client;
        POINT expected;
    } cases[] = {{{160, 40}, {64, 4}}, {{20, 40}, {-5, 4}}, {{32, 32}, {0, 0}}, {{33, 31}, {1, 0}}};
    for (const auto& c : cases) {
        const POINT at = HarvestWindow::IconOrigin(c.client, SIZE{32, 32});
        EXPECT_EQ(at.x, c.expected.x) << c.client.cx << "x" << c.client.cy;
        EXPECT_EQ(at.y, c.expected.y) << c.client.cx << "x" << c.client.cy;
    }
}

TEST(Win32App, IsNamedAfterItsExecutableAndLooksForHelpBesideIt)
{
    EXPECT_EQ(AppNameFromPath("C:\\Tools\\Markhaul.EXE"), "Markhaul");
    EXPECT_EQ(HelpFileFromPath("C:\\Tools\\Markhaul.EXE"), "C:\\Tools\\Markhaul.HLP");
}

// The program beside the tests, its resources only: the window's template and icon.
HMODULE ProgramResources()
{
    static const HMODULE module = [] {
        const std::filesystem::path exe =
            std::filesystem::path(OwnExecutablePath().value()).parent_path() / "Markhaul.exe";
        return ::LoadLibraryExA(exe.string().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }();
    return module;
}

// The font record of an extended dialog template: after the header, the menu, the class and the
// caption, each a NUL-ended UTF-16 string or an ordinal.
struct TemplateFont {
    WORD points = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring face;
};

TemplateFont ReadTemplateFont(const WORD* words)
{
    const auto skipField = [](const WORD* at) {
        if (*at == 0xFFFF)
            return at + 2;
        while (*at != 0)
            ++at;
        return at + 1;
    };
    // dlgVer, signature, helpID (2), exStyle (2), style (2), cDlgItems, x, y, cx, cy.
    const WORD* at = words + 13;
    at = skipField(skipField(skipField(at)));
    TemplateFont font;
    font.points = at[0];
    font.weight = at[1];
    std::memcpy(&font.italic, reinterpret_cast<const BYTE*>(at + 2), 1);
    std::memcpy(&font.charset, reinterpret_cast<const BYTE*>(at + 2) + 1, 1);
    font.face = reinterpret_cast<const wchar_t*>(at + 3);
    return font;
}

TEST(Win32Window, TemplateFontIsMsSansSerifEightPointsInTheDefaultCharacterSet)
{
    const HMODULE program = ProgramResources();
    ASSERT_NE(program, nullptr) << "cannot open Markhaul.exe: error " << ::GetLastError();
    const HRSRC found = ::FindResourceA(program, MAKEINTRESOURCEA(IDD_HARVEST), MAKEINTRESOURCEA(5)); // RT_DIALOG
    ASSERT_NE(found, nullptr);
    const auto* words = static_cast<const WORD*>(::LockResource(::LoadResource(program, found)));
    ASSERT_NE(words, nullptr);
    ASSERT_EQ(words[1], 0xFFFF) << "not an extended template";
    DWORD style = 0;
    std::memcpy(&style, words + 6, sizeof style);
    ASSERT_NE(style & DS_SETFONT, 0u);
    const TemplateFont font = ReadTemplateFont(words);
    EXPECT_EQ(font.points, 8);
    EXPECT_EQ(font.italic, 0);
    EXPECT_EQ(font.charset, DEFAULT_CHARSET);
    EXPECT_EQ(font.face, L"MS Sans Serif");
}

// --- The window run in this process ----------------------------------------------------------

// The window with seams where the system cannot be made to fail or to race.
class ProbedWindow : public HarvestWindow {
public:
    using HarvestWindow::HarvestWindow;

    // Called as the start timer is armed: what it posts comes before the timer can fire.
    std::function<void(HWND)> atTimer;
    bool timerFails = false;
    // Called once, as the run sets up its progress bar, before it walks the groups.
    std::function<void()> atRunStart;

    unsigned SetTimer(unsigned id, unsigned intervalMs) override
    {
        if (atTimer)
            atTimer(GetSafeHwnd());
        return timerFails ? 0 : HarvestWindow::SetTimer(id, intervalMs);
    }
    void SetProgressRange(std::uint16_t lower, std::uint16_t upper) override
    {
        if (atRunStart)
            std::exchange(atRunStart, {})();
        HarvestWindow::SetProgressRange(lower, upper);
    }
};

// What another thread saw while the window ran on this one: it answers every box with OK and,
// after closeAfter boxes, closes the window if the window stayed.
struct Watched {
    std::vector<BoxSeen> boxes;
    bool windowStayed = false;
    bool timedOut = false;
};

class Watcher {
public:
    Watcher(std::size_t closeAfter) : m_thread(::GetCurrentThreadId())
    {
        m_watch = std::thread([this, closeAfter] { Watch(closeAfter); });
    }
    // Once the window has ended.
    Watched Stop()
    {
        m_done = true;
        m_watch.join();
        return m_seen;
    }

private:
    void Watch(std::size_t closeAfter)
    {
        // The window's whole life within the deadline; past it, the window is ended so the test ends.
        const ULONGLONG deadline = ::GetTickCount64() + 20000;
        bool closed = false;
        while (!m_done) {
            if (::GetTickCount64() > deadline) {
                m_seen.timedOut = true;
                if (const HWND window = ThreadWindow(m_thread, FindMainWindow))
                    ::PostMessageA(window, WM_CLOSE, 0, 0);
                ::PostThreadMessageA(m_thread, WM_QUIT, 0, 0);
                return;
            }
            if (const HWND box = ThreadWindow(m_thread, FindBox)) {
                m_seen.boxes.push_back(ReadBox(box));
                ::PostMessageA(box, WM_COMMAND, IDOK, 0);
                while (::IsWindow(box) && ::GetTickCount64() < deadline)
                    ::Sleep(1);
                continue;
            }
            if (!closed && closeAfter > 0 && m_seen.boxes.size() >= closeAfter) {
                ::Sleep(50);
                const HWND window = ThreadWindow(m_thread, FindMainWindow);
                m_seen.windowStayed = window != nullptr && ::IsWindowVisible(window);
                if (window != nullptr)
                    ::PostMessageA(window, WM_CLOSE, 0, 0);
                closed = true;
            }
            ::Sleep(1);
        }
    }

    DWORD m_thread;
    std::atomic<bool> m_done{false};
    Watched m_seen;
    std::thread m_watch;
};

enum class Inject {
    Enter,           // before the start timer
    Escape,          // before the start timer
    CloseBox,        // before the start timer, as the system menu's or the title bar's Close
    QuitBeforeTimer, // a quit message in the queue before the start timer
    TimerFails,      // the start timer cannot be armed
    QuitAtRunStart,  // a quit message as the run begins
    F1Refused,       // before the start timer; the help viewer cannot be started
    F1Taken,         // before the start timer; the help viewer takes the request
    AllocFails,      // the clipboard's block cannot be allocated
    LockFails,       // the clipboard's block cannot be locked
    NoTemplate,      // the window cannot be created
};

struct ExpectedBox {
    std::string textStart;
    MessageIcon icon;
    bool systemModal = false;
    bool notRun = false; // ends saying that the run did not take place
};

struct RunCase {
    const char* name;
    std::vector<Group> groups;
    Inject inject;
    std::vector<ExpectedBox> boxes;
    bool closeAfterBoxes; // the window stays after them, until closed
    bool writesReports;
    bool publishes;
    int result; // of DoModal
    int status;
};

std::ostream& operator<<(std::ostream& out, const RunCase& c) { return out << c.name; }

class WindowRun : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override
    {
        if (::GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0)
            GTEST_SKIP() << "DISPLAY is not set: the window needs an X server (e.g. Xvfb)";
        ASSERT_NE(ProgramResources(), nullptr) << "cannot open Markhaul.exe: error " << ::GetLastError();
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        test::SetClipboardText(test::kSentinel);
        char directory[MAX_PATH] = {};
        ::GetCurrentDirectoryA(MAX_PATH, directory);
        m_strDirectory = directory;
    }
    void TearDown() override
    {
        if (!m_strDirectory.empty())
            ::SetCurrentDirectoryA(m_strDirectory.c_str());
    }

private:
    std::string m_strDirectory;
};

HGLOBAL WINAPI NoBlock(UINT, SIZE_T)
{
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

LPVOID WINAPI NoLock(HGLOBAL) { return nullptr; }

TEST_P(WindowRun, EndsAsTheUserTheRunAndTheSystemDecideAndSaysWhyWhenItFailed)
{
    const RunCase& c = GetParam();
    const Workspace work(c.groups);
    ASSERT_TRUE(::SetCurrentDirectoryA(work.Dir().string().c_str()));
    const std::unique_ptr<IFileSystem> fileSystem = CreatePlatformFileSystem();

    std::vector<std::pair<std::string, unsigned>> helpRequests;
    std::string helpFile;
    int result = 0;
    int status = 0;
    Watched watched;
    {
        CHarvestApp app(c.inject == Inject::NoTemplate ? ::GetModuleHandleA(nullptr) : ProgramResources());
        helpFile = app.HelpFilePath();
        app.SetHelpLauncher([&](HWND, const std::string& file, unsigned topic) {
            helpRequests.emplace_back(file, topic);
            return c.inject == Inject::F1Taken;
        });
        ProbedWindow window(app, *fileSystem);
        const auto post = [&](UINT message, WPARAM wParam) {
            window.atTimer = [message, wParam](HWND hwnd) { ::PostMessageA(hwnd, message, wParam, 0); };
        };
        switch (c.inject) {
        case Inject::Enter:
            post(WM_KEYDOWN, VK_RETURN);
            break;
        case Inject::Escape:
            post(WM_KEYDOWN, VK_ESCAPE);
            break;
        case Inject::CloseBox:
            post(WM_SYSCOMMAND, SC_CLOSE);
            break;
        case Inject::F1Refused:
        case Inject::F1Taken:
            post(WM_KEYDOWN, VK_F1);
            break;
        case Inject::QuitBeforeTimer:
            window.atTimer = [](HWND) { ::PostQuitMessage(0); };
            break;
        case Inject::TimerFails:
            window.timerFails = true;
            break;
        case Inject::QuitAtRunStart:
            window.atRunStart = [] { ::PostQuitMessage(0); };
            break;
        case Inject::AllocFails:
            window.SetGlobalMemory({NoBlock, ::GlobalLock});
            break;
        case Inject::LockFails:
            window.SetGlobalMemory({::GlobalAlloc, NoLock});
            break;
        case Inject::NoTemplate:
            break;
        }
        Watcher watcher(c.closeAfterBoxes ? c.boxes.size() : 0);
        result = window.DoModal();
        status = window.Life().ExitStatus();
        watched = watcher.Stop();
        // Drops what a test's own end of the window may have left in the queue.
        MSG stray;
        while (::PeekMessageA(&stray, nullptr, 0, 0, PM_REMOVE)) {
        }
    } // the application's end leaves the clipboard text behind

    ASSERT_FALSE(watched.timedOut) << "the window did not end by itself";
    ASSERT_EQ(watched.boxes.size(), c.boxes.size()) << Described(watched.boxes);
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
        const BoxSeen& seen = watched.boxes[i];
        const ExpectedBox& expected = c.boxes[i];
        EXPECT_TRUE(seen.text.starts_with(expected.textStart)) << seen.text;
        if (expected.notRun) {
            EXPECT_TRUE(seen.text.ends_with(CWindowLife::NotRunText(""))) << seen.text;
        }
        const LPCSTR icon = expected.icon == MessageIcon::Stop ? IDI_HAND : IDI_EXCLAMATION;
        EXPECT_EQ(seen.icon, ::LoadIconA(nullptr, icon)) << seen.text;
        EXPECT_EQ(seen.topmost, expected.systemModal) << seen.text;
    }
    if (c.closeAfterBoxes) {
        EXPECT_TRUE(watched.windowStayed) << "the window went with the box";
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(status, c.status);

    const bool asksForHelp = c.inject == Inject::F1Refused || c.inject == Inject::F1Taken;
    using Requests = std::vector<std::pair<std::string, unsigned>>;
    const Requests expectedHelp = asksForHelp ? Requests{{helpFile, 131174u}} : Requests{};
    EXPECT_EQ(helpRequests, expectedHelp);

    EXPECT_EQ(std::filesystem::exists(work / "processed.txt"), c.writesReports);
    if (c.writesReports)
        EXPECT_EQ(test::ReadBytes(work / "actuallist.txt"), test::ListFileOf(work.Addresses()));
    else
        EXPECT_FALSE(std::filesystem::exists(work / "actuallist.txt"));
    EXPECT_EQ(test::ClipboardText(),
              c.publishes ? test::ClipboardBlockOf(work.Addresses()) : std::string(test::kSentinel) + '\0');
}

const std::vector<Group> kMarked = {{0x10, "alt.one", {}}, {0x11, "alt.two", {77, 79}}, {0x12, "alt.three", {}}};
const std::vector<Group> kUnmarked = {{0x10, "alt.one", {}}, {0x11, "alt.two", {}}};
constexpr int kOk = IDOK;
constexpr int kCancel = IDCANCEL;
constexpr int kNone = CWindowLife::kNoResult;
const std::string kOutOfMemory = CMemoryException().GetErrorMessage();
const MessageIcon kStop = MessageIcon::Stop;
const MessageIcon kExcl = MessageIcon::Exclamation;
constexpr const char* kNoTimer = "The run could not be started, as its timer could not be set";
constexpr const char* kNoWindow = "The window could not be created";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, WindowRun, ::testing::Values(
    //      name                    groups     inject                   boxes (text, icon, system-modal, not run)    stays  reports clipboard result status
    RunCase{"EnterBeforeTheTimer",    kMarked, Inject::Enter,           {},                                            false, false, false, kOk,     0},
    RunCase{"EscapeBeforeTheTimer",   kMarked, Inject::Escape,          {},                                            false, false, false, kCancel, 0},
    RunCase{"CloseBoxBeforeTheTimer", kMarked, Inject::CloseBox,        {},                                            false, false, false, kCancel, 0},
    RunCase{"QuitBeforeTheTimer",     kMarked, Inject::QuitBeforeTimer, {},                                            false, false, false, kNone,   1},
    RunCase{"TimerCannotBeArmed",     kMarked, Inject::TimerFails,      {{kNoTimer, kStop, false, true}},              true,  false, false, kCancel, 1},
    RunCase{"QuitDuringTheRun",       kMarked, Inject::QuitAtRunStart,  {},                                            false, true,  true,  kOk,     0},
    RunCase{"QuitDuringARunThatFindsNothing",
                                    kUnmarked, Inject::QuitAtRunStart,  {{CHarvestDlg::kNothingFound, kExcl}},         false, false, false, kOk,     0},
    RunCase{"F1WithoutAHelpViewer",   kMarked, Inject::F1Refused,       {{kHelpFailed, kExcl}},                        false, true,  true,  kOk,     0},
    RunCase{"F1WithAHelpViewer",      kMarked, Inject::F1Taken,         {},                                            false, true,  true,  kOk,     0},
    RunCase{"ClipboardBlockNotAllocated",
                                      kMarked, Inject::AllocFails,      {{kOutOfMemory, kExcl, true}},                 true,  true,  false, kCancel, 1},
    RunCase{"ClipboardBlockNotLocked",
                                      kMarked, Inject::LockFails,       {{kOutOfMemory, kExcl, true}},                 true,  true,  false, kCancel, 1},
    RunCase{"WindowNotCreated",       kMarked, Inject::NoTemplate,      {{kNoWindow, kStop, false, true}},             false, false, false, kNone,   1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Win32Window, SetsItsIconAsBothTheLargeAndTheSmallWindowIcon)
{
    if (::GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0)
        GTEST_SKIP() << "DISPLAY is not set: the window needs an X server (e.g. Xvfb)";
    ASSERT_NE(ProgramResources(), nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    const std::unique_ptr<IFileSystem> fileSystem = CreatePlatformFileSystem();
    CHarvestApp app(ProgramResources());
    ProbedWindow window(app, *fileSystem);
    LRESULT bigIcon = 0;
    LRESULT smallIcon = 0;
    window.atTimer = [&](HWND hwnd) {
        bigIcon = ::SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0);
        smallIcon = ::SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0);
        ::PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    };
    EXPECT_EQ(window.DoModal(), IDCANCEL);
    // One handle, the program's 32 x 32 image, for both.
    ASSERT_NE(bigIcon, 0);
    EXPECT_EQ(smallIcon, bigIcon);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(reinterpret_cast<HICON>(bigIcon), &info));
    BITMAP colour{};
    ::GetObjectA(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
}

} // namespace
} // namespace markhaul
