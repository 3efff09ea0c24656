// Parts of the Windows window checked in-process: the boxes' icons and titles, and where a
// minimised window draws its icon.
#include "harvest/AppIdentity.h"
#include "win32app/CHarvestApp.h"
#include "win32app/HarvestWindow.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace markhaul {
namespace {

struct BoxSeen {
    std::string title;
    std::string text;
    HICON icon = nullptr;
};

BOOL CALLBACK FindIcon(HWND child, LPARAM found)
{
    if ((::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<HICON*>(found) = reinterpret_cast<HICON>(::SendMessageA(child, STM_GETICON, 0, 0));
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindBox(HWND window, LPARAM found)
{
    char className[16] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (std::string(className) != "#32770" || !::IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Shows the box on this thread while another one reads it and answers OK.
BoxSeen ShowAndRead(CHarvestApp& app, const std::string& text, MessageIcon icon)
{
    BoxSeen seen;
    const DWORD thread = ::GetCurrentThreadId();
    std::thread reader([&] {
        HWND box = nullptr;
        for (int i = 0; i < 5000 && box == nullptr; ++i) {
            ::EnumThreadWindows(thread, FindBox, reinterpret_cast<LPARAM>(&box));
            if (box == nullptr)
                ::Sleep(2);
        }
        if (box == nullptr)
            return;
        char buffer[256] = {};
        ::GetWindowTextA(box, buffer, sizeof buffer);
        seen.title = buffer;
        ::GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);
        seen.text = buffer;
        ::EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&seen.icon));
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    app.ShowMessage(nullptr, text, icon);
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
        const BoxSeen seen = ShowAndRead(app, "a notice", c.icon);
        EXPECT_EQ(seen.title, app.AppName());
        EXPECT_EQ(seen.text, "a notice");
        EXPECT_EQ(seen.icon, ::LoadIconA(nullptr, c.systemIcon)) << "icon of kind " << static_cast<int>(c.icon);
    }
    EXPECT_FALSE(app.IsShowingMessage());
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

} // namespace
} // namespace markhaul
