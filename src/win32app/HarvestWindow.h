#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <windef.h>

#include "harvest/CWindowLife.h"
#include "harvest/IWindowSurface.h"

struct tagMSG;

namespace markhaul {

class CHarvestApp;

// The main window: the dialog IDD_HARVEST, shown while the run works. It draws, and turns the
// window's messages into calls of its CWindowLife, which decides what they do. Its own modal loop
// keeps the run's message pumping and the loop alike.
class HarvestWindow : public IWindowSurface {
public:
    // The run reads and writes through fileSystem.
    HarvestWindow(CHarvestApp& app, IFileSystem& fileSystem);
    ~HarvestWindow() override;
    HarvestWindow(const HarvestWindow&) = delete;
    HarvestWindow& operator=(const HarvestWindow&) = delete;

    // Where the clipboard's block comes from; tests make either call fail.
    struct GlobalMemory {
        HGLOBAL(WINAPI* alloc)(UINT flags, SIZE_T bytes);
        LPVOID(WINAPI* lock)(HGLOBAL block);
    };

    // Creates the window, runs it until it ends and destroys it; returns the window's result.
    int DoModal();

    CWindowLife& Life() { return m_life; }
    // The window while it exists, else nullptr.
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Where a minimised window draws its icon: centred, with truncating signed division.
    static POINT IconOrigin(SIZE client, SIZE icon);

    void SetGlobalMemory(GlobalMemory memory) { m_memory = memory; }

    void CentreAndShow() override;
    void Hide() override;
    void EndModalLoop() override;
    unsigned SetTimer(unsigned id, unsigned intervalMs) override;
    void KillTimer(unsigned id) override;
    void SetProgressRange(std::uint16_t lower, std::uint16_t upper) override;
    void SetProgressPos(int position) override;
    void PumpWaitingEvents() override;
    void ShowMessage(const std::string& text, MessageIcon icon, bool systemModal) override;
    void PublishClipboardText(std::span<const std::string_view> pieces) override;
    bool LaunchHelp(unsigned topic) override;

private:
    enum class Pumped { Message, Failed };

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // True when the message was handled.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnPaint();
    void FitWaitLine();
    // Takes the next message and dispatches it; a quit message goes to the window's life.
    Pumped PumpMessage();
    bool PreTranslateMessage(tagMSG& message);

    CHarvestApp& m_app;
    CWindowLife m_life;
    HWND m_hWnd = nullptr;
    // Looked up once: every lookup by id costs a round trip to the window server.
    HWND m_hProgress = nullptr;
    HICON m_hIcon = nullptr;
    GlobalMemory m_memory;
};

} // namespace markhaul
