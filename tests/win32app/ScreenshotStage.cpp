// markhaul-screenshot-stage: puts the real Markhaul.exe's window on the screen and keeps it there
// for a screenshot. A failed run leaves the window as it was, still asking the user to wait, so
// the run is made to fail and its stop box is answered. Prints "ready X Y WIDTH HEIGHT" (the
// window's frame on the screen), then closes the window once its input ends.
#include <cstdio>
#include <exception>

#include "support/FixtureBuilder.h"
#include "support/TempDir.h"
#include "win32app/CMarkhaulProcess.h"

int main()
{
    using namespace markhaul::test;
    try {
        const TempDir work;
        DataDirBuilder data;
        data.AddGroup(0x2A, "alt.test").AddArticle(4711, "Hello\tBob").TrailerSlot(-1);
        data.Write(work / "data");
        WriteBytes(work / "Markhaul.ini", (work / "data").string() + "\r\n");

        CMarkhaulProcess markhaul(work.Path());
        const HWND box = markhaul.WaitForBox();
        const HWND window = markhaul.WaitForWindow();
        if (box == nullptr || window == nullptr) {
            std::puts("error: no window");
            return 1;
        }
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        while (markhaul.WaitForBox(200) != nullptr) {
        }
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ::Sleep(300);
        RECT frame;
        ::GetWindowRect(window, &frame);
        std::printf("ready %ld %ld %ld %ld\n", frame.left, frame.top, frame.right - frame.left,
                    frame.bottom - frame.top);
        std::fflush(stdout);
        char rest[64];
        while (std::fgets(rest, sizeof rest, stdin) != nullptr) {
        }
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        return markhaul.WaitForExit() ? 0 : 1;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
}
