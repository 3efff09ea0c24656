// markhaul-hold-desktop: a client of Wine's desktop for as long as its input stays open. While
// one runs, the desktop process stays; each test program would otherwise start it anew, and a
// desktop started by a test holds the test's output open until its time-out.
#include <cstdio>

#include <windows.h>

int main()
{
    // A message-only window: on the desktop, never on the screen.
    const HWND window = ::CreateWindowExA(0, "STATIC", "markhaul-hold-desktop", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          ::GetModuleHandleA(nullptr), nullptr);
    char rest[256];
    while (std::fgets(rest, sizeof rest, stdin) != nullptr) {
    }
    if (window != nullptr)
        ::DestroyWindow(window);
    return 0;
}
