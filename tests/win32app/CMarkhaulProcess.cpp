/*
 * Starts the program, finds its windows by enumerating those of its main thread, and reads them
 * from outside. Waits for windows poll that search, while the wait for the exit uses the process
 * handle; each wait that gives up sets a flag. On destruction, a process still running with that
 * flag set has its stacks printed before it is terminated. The clipboard helpers stand apart and
 * hold the clipboard open just for one exchange.
 */
#include "win32app/CMarkhaulProcess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/ExecutablePath.h"

namespace markhaul::test {
namespace {

constexpr int kProgressId = 1000;

bool IsDialog(HWND window)
{
    char className[32] = {};
    ::GetClassNameA(window, className, sizeof className);
    // "#32770" is the window class Windows gives to dialogs, message boxes included, so a further
    // test of the controls has to tell them apart.
    return std::strcmp(className, "#32770") == 0;
}

// Carried through the enumeration's LPARAM: which kind of window to look for, and the first match,
// or nullptr if there was none.
struct Search {
    bool mainWindow;
    HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<Search*>(parameter);
    const bool wanted = search.mainWindow ? IsMainWindow(window) : IsMessageBox(window);
    // TRUE continues the enumeration; the FALSE below stops it at the first match.
    if (!wanted)
        return TRUE;
    search.found = window;
    return FALSE;
}

// Polls until found() gives a value or the time is up.
template <typename Found>
auto Poll(DWORD timeoutMs, Found found) -> decltype(found())
{
    // The search runs before the clock is checked, so a timeout of 0 still looks once. Running out
    // gives an empty value of the search's own type: nullptr for a window, false for a condition.
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (auto value = found())
            return value;
        if (::GetTickCount64() >= end)
            return {};
        ::Sleep(1);
    }
}

// Prints where the processes of this Wine prefix wait, through the script scripts/wine-run.sh
// names: Wine starts a Unix program like any other, but its handle cannot be waited for, so
// the script leaves a file when it is done.
void PrintWhereWineWaits()
{
    const char* script = std::getenv("MARKHAUL_WINE_STACKS");
    using UnixName = char*(CDECL*)(const WCHAR*);
    // Wine's kernel32 exports this function and Windows' own does not, so a null pointer here also
    // means that there is no Wine to ask.
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!script || !*script || !unixName) {
        std::fprintf(stderr, "(no stacks: not run under Wine through scripts/wine-run.sh)\n");
        return;
    }
    // A file left by an earlier dump has to go before the script starts, or the poll below would
    // end at once.
    WCHAR done[MAX_PATH] = {};
    ::GetFullPathNameW(L"markhaul-stacks.done", MAX_PATH, done, nullptr);
    ::DeleteFileW(done);
    // The string comes from the process heap, so it is freed there once the command holds a copy.
    char* doneUnix = unixName(done);
    if (!doneUnix)
        return;
    std::string command = std::string("\"") + script + "\" \"" + doneUnix + "\"";
    ::HeapFree(::GetProcessHeap(), 0, doneUnix);
    // Empties this process's buffers first, so that its earlier output comes before what the
    // script prints.
    std::fflush(stdout);
    std::fflush(stderr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "(no stacks: cannot start %s: error %lu)\n", script, ::GetLastError());
        return;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // gdb takes a minute at most per process; the script ends well inside wine-run.sh's deadline.
    Poll(80000, [&done] { return ::GetFileAttributesW(done) != INVALID_FILE_ATTRIBUTES; });
    ::DeleteFileW(done);
}

} // namespace

bool IsMessageBox(HWND window)
{
    return IsDialog(window) && ::IsWindowVisible(window) && ::GetDlgItem(window, kBoxTextId) != nullptr;
}

// Visibility is not asked for, so a main window that is still hidden counts as found.
bool IsMainWindow(HWND window) { return IsDialog(window) && ::GetDlgItem(window, kProgressId) != nullptr; }

CMarkhaulProcess::CMarkhaulProcess(const std::filesystem::path& workingDirectory, const std::string& arguments)
{
    const std::filesystem::path exe = std::filesystem::path(OwnExecutablePath().value()).parent_path() / "Markhaul.exe";
    // The quotes keep a path with blanks together as the first argument.
    std::string command = "\"" + exe.string() + "\"";
    if (!arguments.empty())
        command += " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    const std::string directory = workingDirectory.string();
    if (!::CreateProcessA(exe.string().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                          &startup, &m_process))
        throw std::runtime_error("cannot start " + exe.string() + ": error " + std::to_string(::GetLastError()));
}

CMarkhaulProcess::~CMarkhaulProcess()
{
    // A wait of zero only asks for the state: a timeout means that the process is still running.
    if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        // Still running after a wait for it ran out: a hang, so show where before ending it.
        if (m_waitRanOut) {
            std::fprintf(stderr, "Markhaul.exe still runs after a wait for it ran out; where it waits:\n");
            PrintWhereWineWaits();
        }
        ::TerminateProcess(m_process.hProcess, 99);
        ::WaitForSingleObject(m_process.hProcess, 5000);
    }
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
}

HWND CMarkhaulProcess::FindThreadWindow(bool mainWindow) const
{
    // Covers the top-level windows of the program's first thread only, so dialogs of other
    // programs cannot match.
    Search search{mainWindow};
    ::EnumThreadWindows(m_process.dwThreadId, Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND CMarkhaulProcess::WaitForWindow(DWORD timeoutMs) const
{
    const HWND window = Poll(timeoutMs, [this] { return FindThreadWindow(true); });
    // Once set, the flag stays set even if a later wait succeeds. By itself it prints nothing, as
    // the destructor first checks that the process still runs.
    m_waitRanOut |= !window;
    return window;
}

HWND CMarkhaulProcess::MainWindow() const { return FindThreadWindow(true); }

HWND CMarkhaulProcess::WaitForBox(DWORD timeoutMs) const
{
    const HWND box = Poll(timeoutMs, [this]() -> HWND {
        if (::WaitForSingleObject(m_process.hProcess, 0) != WAIT_TIMEOUT)
            return nullptr;
        return FindThreadWindow(false);
    });
    m_waitRanOut |= !box;
    return box;
}

std::optional<DWORD> CMarkhaulProcess::WaitForExit(DWORD timeoutMs) const
{
    if (::WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        m_waitRanOut = true;
        return std::nullopt;
    }
    DWORD status = 0;
    ::GetExitCodeProcess(m_process.hProcess, &status);
    return status;
}

bool CMarkhaulProcess::PostQuit() const { return ::PostThreadMessageA(m_process.dwThreadId, WM_QUIT, 0, 0) != FALSE; }

std::string CMarkhaulProcess::BoxText(HWND box)
{
    // Longer text is cut to 4095 characters and the closing NUL.
    char text[4096] = {};
    ::GetDlgItemTextA(box, kBoxTextId, text, sizeof text);
    return text;
}

std::string CMarkhaulProcess::Caption(HWND window)
{
    char text[256] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

HWND CMarkhaulProcess::Progress(HWND window) { return ::GetDlgItem(window, kProgressId); }

void SetClipboardText(const std::string& text)
{
    // The clipboard takes movable memory, and CF_TEXT ends with a NUL, hence the extra byte.
    const HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (block == nullptr)
        throw std::runtime_error("no memory for the clipboard text");
    auto* bytes = static_cast<char*>(::GlobalLock(block));
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    ::GlobalUnlock(block);
    if (!::OpenClipboard(nullptr)) {
        ::GlobalFree(block);
        throw std::runtime_error("cannot open the clipboard");
    }
    ::EmptyClipboard();
    // On success the system owns the block and it must not be freed here; after a refusal it is
    // still this function's to free.
    if (::SetClipboardData(CF_TEXT, block) == nullptr)
        ::GlobalFree(block);
    ::CloseClipboard();
}

std::optional<std::string> ReadClipboardBlock()
{
    if (!::OpenClipboard(nullptr))
        throw std::runtime_error("cannot open the clipboard");
    std::optional<std::string> text;
    if (const HANDLE block = ::GetClipboardData(CF_TEXT); block != nullptr) {
        if (const auto* bytes = static_cast<const char*>(::GlobalLock(block)); bytes != nullptr) {
            // Takes the block's full size rather than stopping at the NUL, so "ab" gives at least
            // three bytes. The copy is made before the clipboard closes, and the block is not
            // freed, as it belongs to the clipboard.
            text.emplace(bytes, ::GlobalSize(block));
            ::GlobalUnlock(block);
        }
    }
    ::CloseClipboard();
    return text;
}

} // namespace markhaul::test
