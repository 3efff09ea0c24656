#pragma once

#include <functional>
#include <string>

#include <windef.h>

#include "harvest/IHarvestHost.h"

namespace markhaul {

class COleDataSource;
class IFileSystem;

// The application object of the Windows program: named after its executable, it shows the
// boxes, asks for help, runs the main window and, at its end, leaves the clipboard text behind.
class CHarvestApp {
public:
    // Asks the help viewer for a topic of a help file; false when it cannot be started.
    using HelpLauncher = std::function<bool(HWND parent, const std::string& file, unsigned topic)>;

    explicit CHarvestApp(HINSTANCE instance);
    ~CHarvestApp();
    CHarvestApp(const CHarvestApp&) = delete;
    CHarvestApp& operator=(const CHarvestApp&) = delete;

    HINSTANCE Instance() const { return m_hInstance; }
    // The executable's file name without its extension; the title of every box.
    const std::string& AppName() const { return m_strAppName; }
    const std::string& HelpFilePath() const { return m_strHelpFile; }

    // A modal box with one OK button: Exclamation or the stop icon. A system-modal one stays above
    // every other window.
    void ShowMessage(HWND owner, const std::string& text, MessageIcon icon, bool systemModal = false);
    // Asks the help viewer for a topic of the help file beside the executable; false when it
    // cannot be started.
    bool LaunchHelp(unsigned topic, HWND parent) const;
    // The system's help viewer unless a test puts another in.
    void SetHelpLauncher(HelpLauncher launcher) { m_helpLauncher = std::move(launcher); }

    // The object services of this thread, started once, on first use, ended by the termination.
    void OleInit();
    // The data source now on the clipboard; the termination flushes it if it still owns it.
    void SetClipboardSource(COleDataSource* source);

    // Runs the main window until it ends, then terminates; returns the process's exit status.
    int Run(IFileSystem& fileSystem);


private:
    void OleTerm();

    HINSTANCE m_hInstance;
    std::string m_strAppName;
    std::string m_strHelpFile;
    HelpLauncher m_helpLauncher;
    bool m_bOleStarted = false;
    bool m_bOleInitialized = false;
    COleDataSource* m_pClipboardSource = nullptr;
};

} // namespace markhaul
