#include "win32app/CMarkhaulProcess.h"

#include "platform/ExecutablePath.h"

#include <cstring>
#include <stdexcept>

namespace markhaul::test {
namespace {

constexpr int kProgressId = 1000;
constexpr int kBoxTextId = 0xFFFF;

struct Search {
    bool mainWindow;
    HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<Search*>(parameter);
    char className[32] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (std::strcmp(className, "#32770") != 0)
        return TRUE;
    const bool isMain = ::GetDlgItem(window, kProgressId) != nullptr;
    if (isMain == search.mainWindow && (isMain || ::IsWindowVisible(window))) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// Polls until found() gives a value or the time is up.
template <typename Found>
auto Poll(DWORD timeoutMs, Found found) -> decltype(found())
{
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (auto value = found())
            return value;
        if (::GetTickCount64() >= end)
            return {};
        ::Sleep(1);
    }
}

} // namespace

CMarkhaulProcess::CMarkhaulProcess(const std::filesystem::path& workingDirectory, const std::string& arguments)
{
    const std::filesystem::path exe = std::filesystem::path(OwnExecutablePath().path).parent_path() / "Markhaul.exe";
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
    if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(m_process.hProcess, 99);
        ::WaitForSingleObject(m_process.hProcess, 5000);
    }
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
}

HWND CMarkhaulProcess::FindThreadWindow(bool mainWindow) const
{
    Search search{mainWindow};
    ::EnumThreadWindows(m_process.dwThreadId, Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND CMarkhaulProcess::WaitForWindow(DWORD timeoutMs) const
{
    return Poll(timeoutMs, [this] { return FindThreadWindow(true); });
}

HWND CMarkhaulProcess::MainWindow() const { return FindThreadWindow(true); }

HWND CMarkhaulProcess::WaitForBox(DWORD timeoutMs) const
{
    return Poll(timeoutMs, [this]() -> HWND {
        if (::WaitForSingleObject(m_process.hProcess, 0) != WAIT_TIMEOUT)
            return nullptr;
        return FindThreadWindow(false);
    });
}

std::optional<DWORD> CMarkhaulProcess::WaitForExit(DWORD timeoutMs) const
{
    if (::WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD status = 0;
    ::GetExitCodeProcess(m_process.hProcess, &status);
    return status;
}

std::string CMarkhaulProcess::BoxText(HWND box)
{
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
            text.emplace(bytes, ::GlobalSize(block));
            ::GlobalUnlock(block);
        }
    }
    ::CloseClipboard();
    return text;
}

} // namespace markhaul::test
