#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <windows.h>

namespace markhaul::test {

// The id of a message box's text control.
inline constexpr int kBoxTextId = 0xFFFF;

// A visible message box: a dialog with a box's text control. Known by that control, never by a
// dialog's lack of the main window's controls: the main window, while it is destroyed, stays
// visible for a moment after its controls are gone.
bool IsMessageBox(HWND window);
// Markhaul's main window: a dialog with the progress control.
bool IsMainWindow(HWND window);

// The real Markhaul.exe (beside the test program) started in a working directory of the test's
// own, and found and driven from outside as a user would: through its windows and their messages.
class CMarkhaulProcess {
public:
    // arguments follow the program's name on its command line as they are.
    explicit CMarkhaulProcess(const std::filesystem::path& workingDirectory, const std::string& arguments = {});
    ~CMarkhaulProcess(); // ends the process if it is still running, after its stacks if a wait ran out
    CMarkhaulProcess(const CMarkhaulProcess&) = delete;
    CMarkhaulProcess& operator=(const CMarkhaulProcess&) = delete;

    // The main window as soon as it exists; nullptr after the timeout.
    HWND WaitForWindow(DWORD timeoutMs = 20000) const;
    // A visible message box of the program; nullptr after the timeout or once the program ended.
    HWND WaitForBox(DWORD timeoutMs = 20000) const;
    // The main window if it exists now.
    HWND MainWindow() const;
    // The process's exit status once it ended; nullopt after the timeout.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs = 20000) const;
    // Posts a quit message to the program's main thread, as a task manager might; false while the
    // thread has no message queue yet.
    bool PostQuit() const;

    static std::string BoxText(HWND box);
    static std::string Caption(HWND window);
    // The progress control of the main window.
    static HWND Progress(HWND window);

private:
    HWND FindThreadWindow(bool mainWindow) const;

    PROCESS_INFORMATION m_process{};
    mutable bool m_waitRanOut = false; // a wait gave up while the program may still run
};

// Text on the clipboard as CF_TEXT, taken and released at once.
void SetClipboardText(const std::string& text);
// The whole CF_TEXT block, every byte of its global memory; nullopt when there is no text.
std::optional<std::string> ReadClipboardBlock();

} // namespace markhaul::test
