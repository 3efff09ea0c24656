#include "win32app/CHarvestApp.h"

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "harvest/AppIdentity.h"
#include "platform/ExecutablePath.h"
#include "win32app/COleDataSource.h"
#include "win32app/HarvestWindow.h"


namespace markhaul {

CHarvestApp::CHarvestApp(HINSTANCE instance) : m_hInstance(instance)
{
    // Never ask the user about a drive without a medium or a file that cannot be opened: the
    // operation just fails.
    ::SetErrorMode(::SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const std::string executable = OwnExecutablePath().value_or("");
    m_strAppName = AppNameFromPath(executable);
    m_strHelpFile = HelpFileFromPath(executable);
    m_helpLauncher = [](HWND parent, const std::string& file, unsigned topic) {
        return ::WinHelpA(parent, file.c_str(), HELP_CONTEXT, topic) != FALSE;
    };
}

CHarvestApp::~CHarvestApp() { OleTerm(); }

void CHarvestApp::ShowMessage(HWND owner, const std::string& text, MessageIcon icon, bool systemModal)
{
    const UINT style = MB_OK | (icon == MessageIcon::Stop ? MB_ICONSTOP : MB_ICONEXCLAMATION) |
                       (systemModal ? MB_SYSTEMMODAL : MB_APPLMODAL);
    ::MessageBoxA(owner, text.c_str(), m_strAppName.c_str(), style);
}

bool CHarvestApp::LaunchHelp(unsigned topic, HWND parent) const { return m_helpLauncher(parent, m_strHelpFile, topic); }

void CHarvestApp::OleInit()
{
    if (m_bOleStarted)
        return;
    m_bOleStarted = true;
    // A failure shows later, when the clipboard refuses the data source.
    m_bOleInitialized = SUCCEEDED(::OleInitialize(nullptr));
}

void CHarvestApp::SetClipboardSource(COleDataSource* source)
{
    if (source != nullptr)
        source->AddRef();
    if (m_pClipboardSource != nullptr)
        m_pClipboardSource->Release();
    m_pClipboardSource = source;
}

void CHarvestApp::OleTerm()
{
    // Rendered onto the clipboard, the text outlives the process; content that another program
    // placed meanwhile is left alone.
    if (m_pClipboardSource != nullptr) {
        if (::OleIsCurrentClipboard(m_pClipboardSource) == S_OK) {
            // The flush is the last request: the block itself goes, not a second copy of it.
            m_pClipboardSource->HandOverOnNextGetData();
            ::OleFlushClipboard();
        }
        SetClipboardSource(nullptr);
    }
    if (m_bOleInitialized)
        ::OleUninitialize();
    m_bOleInitialized = false;
}

int CHarvestApp::Run(IFileSystem& fileSystem)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    int status;
    {
        HarvestWindow window(*this, fileSystem);
        window.DoModal();
        status = window.Life().ExitStatus();
    }
    OleTerm();
    return status;
}

} // namespace markhaul
