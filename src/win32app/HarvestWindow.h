#pragma once

#include <functional>
#include <string>

#include <windef.h>

#include "harvest/CHarvestDlg.h"
#include "harvest/IHarvestHost.h"

struct tagMSG;

namespace markhaul {

class CHarvestApp;

// The main window: the dialog IDD_HARVEST, shown while its CHarvestDlg runs the harvest, and the
// host that run talks to. Its own modal loop keeps the run's message pumping and the loop alike.
class HarvestWindow : public IHarvestHost {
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

    // Creates the window, runs it until it ends and destroys it; the EndDialog result, or -1 when
    // the window could not be created. Every end but one the user asked for, or the run's own,
    // is reported as a failure.
    int DoModal();

    CHarvestDlg& Dialog() { return m_dlg; }
    // The window while it exists, else nullptr.
    HWND GetSafeHwnd() const { return m_hWnd; }
    // A failure reached the exception boundary and was reported.
    bool FailureReported() const { return m_bFailureReported; }
    // The process's exit status once the window has ended.
    int ExitStatus() const { return m_dlg.ExitStatus(m_bFailureReported); }

    // Where a minimised window draws its icon: centred, with truncating signed division.
    static POINT IconOrigin(SIZE client, SIZE icon);
    // The failure text of a window that ended, for cause, before its run began.
    static std::string NotRunText(const std::string& cause);

    void SetGlobalMemory(GlobalMemory memory) { m_memory = memory; }

    unsigned SetTimer(unsigned id, unsigned intervalMs) override;
    void KillTimer(unsigned id) override;
    void SetProgressRange(std::uint16_t lower, std::uint16_t upper) override;
    void SetProgressPos(int position) override;
    bool PumpWaitingMessages() override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    void PublishClipboardText(std::string_view text) override;
    void EndDialog(DialogResult result) override;

private:
    enum class Pumped { Message, Quit, Failed };

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // True when the message was handled.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnPaint();
    void OnTimer(unsigned id);
    void OnHelp();
    void FitWaitLine();
    void CentreOnWorkArea();
    // Takes the next message and dispatches it.
    Pumped PumpMessage();
    bool PreTranslateMessage(tagMSG& message);
    void Guarded(const std::function<void()>& handler);
    // Reports a failure that did not come through a handler's exception boundary.
    void Fail(const std::string& text);

    CHarvestApp& m_app;
    CHarvestDlg m_dlg;
    HWND m_hWnd = nullptr;
    // Looked up once: every lookup by id costs a round trip to the window server.
    HWND m_hProgress = nullptr;
    HICON m_hIcon = nullptr;
    bool m_bEnded = false;
    int m_nResult = 0;
    bool m_bFailureReported = false;
    bool m_bRunStarted = false;
    // A quit request met while the run was on the stack; the window's loop ends on it afterwards.
    bool m_bQuitRequested = false;
    // The window was destroyed before anything ended it.
    bool m_bDestroyedUnended = false;
    unsigned long m_dwTimerError = 0;
    // The next box reports memory exhaustion, which is shown system-modal.
    bool m_bMemoryBoxNext = false;
    GlobalMemory m_memory;
};

} // namespace markhaul
