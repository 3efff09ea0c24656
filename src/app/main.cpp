#include "app/CHarvestApp.h"
#include "clipboard/CClipboardKeeper.h"
#include "clipboard/CWaylandClipboard.h"
#include "clipboard/TextEncoding.h"
#include "harvest/TerminalHost.h"
#include "platform/IFileSystem.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv)
{
    using markhaul::CHarvestApp;

    const std::unique_ptr<markhaul::IFileSystem> fileSystem = markhaul::CreatePlatformFileSystem();

    // Qt aborts the process when it cannot reach a display, so the choice comes first.
    const markhaul::FrontEndChoice choice = CHarvestApp::ChooseFrontEnd();
    if (!choice.window) {
        const std::string executable = CHarvestApp::ExecutablePath(argc > 0 ? argv[0] : nullptr);
        // A Wayland compositor takes the list without a window of ours.
        markhaul::TerminalHost::Publisher publish;
        if (markhaul::CWaylandClipboard::SessionPresent())
            publish = [](const std::string& text) { markhaul::CClipboardKeeper::Publish(markhaul::Windows1252ToUtf8(text)); };
        markhaul::TerminalHost host(CHarvestApp::AppNameFromPath(executable), choice.noDisplayReason, std::cerr,
                                    *fileSystem, publish);
        return host.Run();
    }
    if (choice.platform)
        setenv("QT_QPA_PLATFORM", choice.platform->c_str(), 1);

    // Markhaul takes no options; Qt must not read any either (-display, -platform...).
    int qtArgc = argc > 0 ? 1 : 0;
    CHarvestApp app(qtArgc, argv);
    return app.Run(*fileSystem);
}
