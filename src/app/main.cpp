#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/CHarvestApp.h"
#include "app/CStartWatchdog.h"
#include "app/FrontEnd.h"
#include "clipboard/CClipboardKeeper.h"
#include "clipboard/CWaylandClipboard.h"
#include "clipboard/TextEncoding.h"
#include "harvest/AppIdentity.h"
#include "harvest/CommandLine.h"
#include "harvest/TerminalHost.h"
#include "platform/IFileSystem.h"

namespace {

// Qt 6.4's Wayland teardown joins its event thread with no deadline, and that thread can sit in
// wl_display_read_events for ever, so the process would outlive its work. By the time the window
// has ended nothing of ours needs the teardown: the report files are closed and the clipboard text
// lives in the keeper or in wl-copy, both processes of their own. So end here, without it.
[[noreturn]] void EndWithoutTeardown(int status)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    using markhaul::CHarvestApp;

    // Before any display is looked for: --help must work, and touch nothing, anywhere.
    const std::string executable = CHarvestApp::ExecutablePath(argc > 0 ? argv[0] : nullptr);
    const markhaul::CommandLineOutcome command = markhaul::ParseCommandLine(
        markhaul::AppNameFromPath(executable), std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (command.verdict != markhaul::CommandLineOutcome::Run) {
        std::cout << command.out << std::flush;
        std::cerr << command.err << std::flush;
        return command.exitStatus;
    }

    const std::unique_ptr<markhaul::IFileSystem> fileSystem = markhaul::CreatePlatformFileSystem();

    // Never destroyed, like the application below; disarmed once nothing waits on a display.
    auto* watchdog = new markhaul::CStartWatchdog(markhaul::AppNameFromPath(executable));
    // Qt aborts the process when it cannot reach a display, so the choice comes first.
    const markhaul::FrontEndChoice choice =
        markhaul::ChooseFrontEnd([watchdog](const std::string& server) { watchdog->WaitingFor(server); });
    if (!choice.window) {
        watchdog->Disarm();
        // A Wayland compositor takes the list without a window of ours.
        markhaul::TerminalHost::Publisher publish;
        if (markhaul::CWaylandClipboard::SessionPresent())
            publish = [](std::span<const std::string_view> pieces) {
                markhaul::PassOnAsUtf8(pieces, markhaul::CClipboardKeeper::PublishToDesktopClipboards);
            };
        markhaul::TerminalHost host(markhaul::AppNameFromPath(executable), choice.noDisplayReason, std::cerr,
                                    *fileSystem, publish);
        return host.Run();
    }
    if (choice.platform)
        setenv("QT_QPA_PLATFORM", choice.platform->c_str(), 1);
    if (!choice.display.empty())
        watchdog->WaitingFor(choice.display);

    // Markhaul takes no options; Qt must not read any either (-display, -platform...).
    int qtArgc = argc > 0 ? 1 : 0;
    // Never destroyed: see EndWithoutTeardown.
    auto* app = new CHarvestApp(qtArgc, argv);
    EndWithoutTeardown(app->Run(*fileSystem, [watchdog] { watchdog->Disarm(); }));
}
