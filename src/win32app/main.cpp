/*
 * Starts the Windows program. The arguments are judged first, and a verdict other than Run ends in
 * a message box and the outcome's own exit status. Otherwise the file system and the application
 * are created and Run's result becomes the process's exit status, while an exception that gets
 * this far becomes a box and a failure status.
 */
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "harvest/AppIdentity.h"
#include "harvest/CommandLine.h"
#include "harvest/ExceptionReport.h"
#include "harvest/ExitCodes.h"
#include "platform/ExecutablePath.h"
#include "platform/IFileSystem.h"
#include "win32app/CHarvestApp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Before anything is touched: --help and --version answer in a box, other arguments are refused.
    const std::string appName = markhaul::AppNameFromPath(markhaul::OwnExecutablePath().value_or(""));
    // __argv[0] is the program's own name and is skipped; with __argc at 0 the range starts and
    // ends at __argv and stays empty.
    const markhaul::CommandLineOutcome command =
        markhaul::ParseCommandLine(appName, std::vector<std::string>(__argv + (__argc > 0 ? 1 : 0), __argv + __argc));
    if (command.verdict != markhaul::CommandLineOutcome::Run) {
        const bool refused = command.verdict == markhaul::CommandLineOutcome::Refused;
        const std::string& text = refused ? command.err : command.out;
        ::MessageBoxA(nullptr, text.c_str(), appName.c_str(), MB_OK | (refused ? MB_ICONSTOP : MB_ICONINFORMATION));
        return command.exitStatus;
    }

    try {
        // Declared before app, so it is destroyed after it and outlasts the run that borrows it.
        const std::unique_ptr<markhaul::IFileSystem> fileSystem = markhaul::CreatePlatformFileSystem();
        markhaul::CHarvestApp app(instance);
        return app.Run(*fileSystem);
    } catch (...) {
        // Outside every handler's boundary, yet no end goes unsaid: the runtime's own would be silent.
        const markhaul::ExceptionReport report = markhaul::DescribeCurrentException();
        ::MessageBoxA(nullptr, report.text.c_str(), appName.c_str(),
                      MB_OK | (report.systemModal ? MB_ICONEXCLAMATION | MB_SYSTEMMODAL : MB_ICONSTOP));
        return markhaul::kExitFailed;
    }
}
