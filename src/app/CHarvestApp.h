#pragma once

#include "harvest/IHarvestHost.h"
#include "platform/IFileSystem.h"

#include <QApplication>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace markhaul {

// A help request as the window forms it: the help file named after the executable, and a topic.
struct HelpRequest {
    std::string file;
    unsigned topic = 0;

    bool operator==(const HelpRequest&) const = default;
};

// Whether this session can have a window, decided before Qt touches the display.
struct FrontEndChoice {
    bool window = false;
    // Set when the window needs a platform Qt would not pick by itself.
    std::optional<std::string> platform;
    // Why there is no window, for the terminal front end's messages.
    std::string noDisplayReason;
    // The server the window will wait on, e.g. "the X display :0"; empty where none is needed.
    std::string display;
};

// The application object: its name, every message box, help, and the window's life.
class CHarvestApp : public QApplication {
public:
    using MessagePresenter =
        std::function<void(QWidget* parent, const QString& title, const QString& text, MessageIcon icon)>;
    // Returns whether a viewer took the request.
    using HelpLauncher = std::function<bool(const HelpRequest&)>;
    // What the front end choice looks at, replaceable for tests.
    struct Surroundings {
        std::function<std::optional<std::string>(const char* name)> env;
        std::function<bool(const std::string& display)> x11Reachable;
        std::function<bool(const std::string& socket)> waylandReachable;
        std::function<bool(const std::string& platform)> pluginInstalled;
    };

    CHarvestApp(int& argc, char** argv);

    static CHarvestApp* Instance();

    // The executable's file name without its extension; the title of every box.
    const QString& AppName() const { return m_strAppName; }
    const std::string& HelpFilePath() const { return m_strHelpFile; }

    // A modal box with one OK button: Exclamation is the warning icon, Stop the critical one.
    void ShowMessage(QWidget* parent, const std::string& text, MessageIcon icon);
    void SetMessagePresenter(MessagePresenter presenter);
    bool IsShowingMessage() const { return m_nOpenMessages > 0; }

    HelpRequest MakeHelpRequest(unsigned topic) const;
    // Hands the request to the help launcher; when none takes it, says so in a box.
    void LaunchHelp(unsigned topic, QWidget* parent);
    void SetHelpLauncher(HelpLauncher launcher);

    // Shows the main window, whose run works on fileSystem, until it ends; returns the process
    // exit status. windowUp is called once the event loop runs with the window shown, past every
    // call that waits on the display, and before the run can start.
    int Run(IFileSystem& fileSystem, const std::function<void()>& windowUp = {});

    // The running executable's file, before any Qt object exists.
    static std::string ExecutablePath(const char* argv0);
    // Core bytes are UTF-8 where they come from the host, Windows-1252 where from the newsreader.
    static QString DecodeMessageText(const std::string& text);

    static FrontEndChoice ChooseFrontEnd(const Surroundings& around);
    // The choice for this process: its environment, real connection attempts, Qt's plugin folders.
    // connecting is told of each server before a connection to it is tried.
    static FrontEndChoice ChooseFrontEnd(const std::function<void(const std::string& server)>& connecting = {});

private:
    QString m_strAppName;
    std::string m_strHelpFile;
    MessagePresenter m_presenter;
    HelpLauncher m_helpLauncher;
    int m_nOpenMessages = 0;
};

} // namespace markhaul
