#include "app/CHarvestApp.h"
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
        markhaul::TerminalHost host(CHarvestApp::AppNameFromPath(executable), choice.noDisplayReason, std::cerr,
                                    *fileSystem);
        return host.Run();
    }
    if (choice.platform)
        setenv("QT_QPA_PLATFORM", choice.platform->c_str(), 1);

    // Markhaul takes no options; Qt must not read any either (-display, -platform...).
    int qtArgc = argc > 0 ? 1 : 0;
    CHarvestApp app(qtArgc, argv);
    return app.Run(*fileSystem);
}
