#include "platform/IFileSystem.h"
#include "win32app/CHarvestApp.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    const std::unique_ptr<markhaul::IFileSystem> fileSystem = markhaul::CreatePlatformFileSystem();
    markhaul::CHarvestApp app(instance);
    return app.Run(*fileSystem);
}
