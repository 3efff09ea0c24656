#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <string>

#include "harvest/IHarvestHost.h"
#include "platform/IFileSystem.h"

class QWidget;

namespace markhaul {

// A help request as the window forms it: the help file named after the executable, and a topic.
struct HelpRequest {
    std::string file;
    unsigned topic = 0;

    bool operator==(const HelpRequest&) const = default;
};

// The application object: its name, every message box, help, and the main window's run.
class CHarvestApp : public QApplication {
public:
    using MessagePresenter =
        std::function<void(QWidget* parent, const QString& title, const QString& text, MessageIcon icon)>;
    // Returns whether a viewer took the request.
    using HelpLauncher = std::function<bool(const HelpRequest&)>;

    CHarvestApp(int& argc, char** argv);

    static CHarvestApp* Instance();

    // The executable's file name without its extension; the title of every box.
    const QString& AppName() const { return m_strAppName; }
    const std::string& HelpFilePath() const { return m_strHelpFile; }

    // A modal box with one OK button: Exclamation is the warning icon, Stop the critical one.
    void ShowMessage(QWidget* parent, const std::string& text, MessageIcon icon);
    void SetMessagePresenter(MessagePresenter presenter);

    HelpRequest MakeHelpRequest(unsigned topic) const;
    // Hands the request to the help launcher; false when there is none or it did not take it.
    bool LaunchHelp(unsigned topic) const;
    void SetHelpLauncher(HelpLauncher launcher);

    // Shows the main window, whose run works on fileSystem, until it ends; returns the process
    // exit status. windowUp is called once the event loop runs with the window shown, past every
    // call that waits on the display, and before the run can start.
    int Run(IFileSystem& fileSystem, const std::function<void()>& windowUp = {});

    // The running executable's file, before any Qt object exists.
    static std::string ExecutablePath(const char* argv0);
    // Core bytes are UTF-8 where they come from the host, Windows-1252 where from the newsreader.
    static QString DecodeMessageText(const std::string& text);


private:
    QString m_strAppName;
    std::string m_strHelpFile;
    MessagePresenter m_presenter;
    HelpLauncher m_helpLauncher;
};

} // namespace markhaul
