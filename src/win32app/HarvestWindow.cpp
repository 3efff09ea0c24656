#include "win32app/HarvestWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <windows.h>
#include <commctrl.h>

#include "harvest/Resource.h"
#include "platform/CMemoryException.h"
#include "platform/COleException.h"
#include "platform/SystemError.h"
#include "win32app/CHarvestApp.h"
#include "win32app/COleDataSource.h"

namespace markhaul {
namespace {

// The system's text for a status code; COM codes without one keep their number.
std::string StatusText(HRESULT status)
{
    std::string text = SystemErrorText(static_cast<int>(status));
    if (text.starts_with("system error ")) {
        char code[32];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
        text = std::string("system error ") + code;
    }
    return text;
}

// The cause of a failed call as the system words it, in brackets; nothing when it set none.
std::string InBrackets(DWORD error) { return error == 0 ? "" : " (" + SystemErrorText(static_cast<int>(error)) + ")"; }

} // namespace

HarvestWindow::HarvestWindow(CHarvestApp& app, IFileSystem& fileSystem)
    : m_app(app), m_life(*this, fileSystem), m_memory{::GlobalAlloc, ::GlobalLock}
{
    m_hIcon = ::LoadIconA(m_app.Instance(), MAKEINTRESOURCEA(IDI_APPICON));
}

HarvestWindow::~HarvestWindow()
{
    if (m_hWnd != nullptr)
        ::DestroyWindow(m_hWnd);
}

int HarvestWindow::DoModal()
{
    const HWND window = ::CreateDialogParamA(m_app.Instance(), MAKEINTRESOURCEA(IDD_HARVEST), nullptr, DialogProc,
                                             reinterpret_cast<LPARAM>(this));
    if (window == nullptr)
        m_life.OnLost("The window could not be created" + InBrackets(::GetLastError()));
    while (!m_life.HasEnded()) {
        if (PumpMessage() == Pumped::Failed)
            m_life.OnLost("The window's messages could not be read" + InBrackets(::GetLastError()));
    }
    if (m_hWnd != nullptr)
        ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    m_hProgress = nullptr;
    return m_life.Result();
}

INT_PTR CALLBACK HarvestWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrA(window, DWLP_USER, lParam);
        reinterpret_cast<HarvestWindow*>(lParam)->m_hWnd = window;
    }
    auto* self = reinterpret_cast<HarvestWindow*>(::GetWindowLongPtrA(window, DWLP_USER));
    if (self == nullptr)
        return FALSE;
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(window, DWLP_USER, 0);
        self->m_hWnd = nullptr;
        self->m_hProgress = nullptr;
        self->m_life.OnLost("The window was destroyed");
        return FALSE;
    }
    // Nothing may unwind through the system's frames: every handler runs guarded.
    bool handled = false;
    self->m_life.Guarded([&] { handled = self->OnMessage(message, wParam, lParam); });
    if (message == WM_QUERYDRAGICON && handled) {
        ::SetWindowLongPtrA(window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(self->m_hIcon));
        return TRUE;
    }
    // WM_INITDIALOG: TRUE lets the system give the focus as usual.
    return message == WM_INITDIALOG ? TRUE : (handled ? TRUE : FALSE);
}

bool HarvestWindow::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return true;
    case WM_PAINT:
        if (!::IsIconic(m_hWnd))
            return false;
        OnPaint();
        return true;
    case WM_QUERYDRAGICON:
        return m_hIcon != nullptr;
    case WM_TIMER:
        m_life.OnTimer(static_cast<unsigned>(wParam));
        return true;
    case WM_CLOSE:
        // The close box, the system menu's Close and Alt+F4.
        m_life.OnClose();
        return true;
    case WM_COMMAND:
        // Enter arrives as OK, Escape as Cancel.
        if (LOWORD(wParam) == IDOK) {
            m_life.OnOK();
            return true;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            m_life.OnCancel();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void HarvestWindow::OnInitDialog()
{
    m_hProgress = ::GetDlgItem(m_hWnd, IDC_PROGRESS);
    if (m_hIcon != nullptr) {
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    }
    FitWaitLine();
    m_life.OnInitDialog();
}

void HarvestWindow::FitWaitLine()
{
    // The line was laid out for a font whose lowercase runs narrower than its average character;
    // where the system substitutes a wider one, the line would wrap and lose its last word.
    const HWND child = ::GetDlgItem(m_hWnd, IDC_WAIT_LINE);
    if (child == nullptr)
        return;
    RECT line;
    RECT client;
    ::GetWindowRect(child, &line);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&line), 2);
    ::GetClientRect(m_hWnd, &client);
    const HDC dc = ::GetDC(child);
    const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(child, WM_GETFONT, 0, 0)));
    SIZE extent{};
    ::GetTextExtentPoint32A(dc, kWaitLine, static_cast<int>(std::strlen(kWaitLine)), &extent);
    ::SelectObject(dc, previous);
    ::ReleaseDC(child, dc);
    const LONG width = std::min(extent.cx, client.right - line.left);
    if (width > line.right - line.left)
        ::SetWindowPos(child, nullptr, 0, 0, width, line.bottom - line.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The template's WS_VISIBLE shows the window as soon as WM_INITDIALOG returns.
void HarvestWindow::CentreAndShow()
{
    RECT area;
    RECT frame;
    if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0) || !::GetWindowRect(m_hWnd, &frame))
        return;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

POINT HarvestWindow::IconOrigin(SIZE client, SIZE icon)
{
    return POINT{(client.cx - icon.cx + 1) / 2, (client.cy - icon.cy + 1) / 2};
}

void HarvestWindow::OnPaint()
{
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    ::SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const POINT at = IconOrigin(SIZE{client.right - client.left, client.bottom - client.top},
                                SIZE{::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)});
    ::DrawIcon(dc, at.x, at.y, m_hIcon);
    ::EndPaint(m_hWnd, &paint);
}

bool HarvestWindow::PreTranslateMessage(tagMSG& message)
{
    if (m_hWnd == nullptr)
        return false;
    const bool ours = message.hwnd == m_hWnd || ::IsChild(m_hWnd, message.hwnd);
    if (ours && message.message == WM_KEYDOWN && message.wParam == VK_F1 && ::GetKeyState(VK_SHIFT) >= 0 &&
        ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_MENU) >= 0) {
        m_life.OnHelp();
        return true;
    }
    return ::IsDialogMessageA(m_hWnd, &message) != FALSE;
}

HarvestWindow::Pumped HarvestWindow::PumpMessage()
{
    MSG message;
    const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got < 0)
        return Pumped::Failed;
    if (got == 0) {
        m_life.OnQuitRequest();
        return Pumped::Message;
    }
    if (!PreTranslateMessage(message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return Pumped::Message;
}

void HarvestWindow::PumpWaitingEvents()
{
    // A quit message is not posted again: in the queue it would end every box the run still shows.
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (PumpMessage() == Pumped::Failed)
            break;
    }
}

unsigned HarvestWindow::SetTimer(unsigned id, unsigned intervalMs)
{
    return static_cast<unsigned>(::SetTimer(m_hWnd, id, intervalMs, nullptr));
}

void HarvestWindow::KillTimer(unsigned id) { ::KillTimer(m_hWnd, id); }

void HarvestWindow::SetProgressRange(std::uint16_t lower, std::uint16_t upper)
{
    if (m_hProgress != nullptr)
        ::SendMessageA(m_hProgress, PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
}

void HarvestWindow::SetProgressPos(int position)
{
    if (m_hProgress != nullptr)
        ::SendMessageA(m_hProgress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void HarvestWindow::ShowMessage(const std::string& text, MessageIcon icon, bool systemModal)
{
    // A hidden owner would take the box out of sight with it.
    m_app.ShowMessage(m_hWnd != nullptr && ::IsWindowVisible(m_hWnd) ? m_hWnd : nullptr, text, icon, systemModal);
}

bool HarvestWindow::LaunchHelp(unsigned topic) { return m_app.LaunchHelp(topic, m_hWnd); }

void HarvestWindow::PublishClipboardText(std::span<const std::string_view> pieces)
{
    m_app.OleInit();
    auto* source = new COleDataSource;
    std::size_t length = 0;
    for (std::string_view piece : pieces)
        length += piece.size();
    // Zero-filled, so the byte after the text is its NUL. Without the block nothing is published,
    // which is exhaustion like any other, not a success.
    const HGLOBAL block = m_memory.alloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, length + 1);
    if (block == nullptr) {
        source->Release();
        throw CMemoryException();
    }
    void* bytes = m_memory.lock(block);
    if (bytes == nullptr) {
        ::GlobalFree(block);
        source->Release();
        throw CMemoryException();
    }
    char* at = static_cast<char*>(bytes);
    for (std::string_view piece : pieces)
        at = std::ranges::copy(piece, at).out;
    ::GlobalUnlock(block);
    source->CacheGlobalData(CF_TEXT, block);
    const HRESULT placed = source->SetClipboard();
    if (FAILED(placed)) {
        source->Release();
        throw COleException(StatusText(placed));
    }
    // From here the clipboard holds the source; the application keeps it to flush at the end.
    m_app.SetClipboardSource(source);
    source->Release();
}

void HarvestWindow::Hide()
{
    if (m_hWnd != nullptr)
        ::ShowWindow(m_hWnd, SW_HIDE);
}

// The modal loop looks at the window's life after each message.
void HarvestWindow::EndModalLoop() {}

} // namespace markhaul
