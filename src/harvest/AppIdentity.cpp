/*
 * Derives the application's name and its help file's path from the executable's path by handling
 * the path alone, without looking at the disk.
 */
#include "harvest/AppIdentity.h"

#include <filesystem>

namespace markhaul {

std::string AppNameFromPath(const std::string& executablePath)
{
    const std::string stem = std::filesystem::path(executablePath).stem().string();
    return stem.empty() ? std::string(kDefaultAppName) : stem;
}

std::string HelpFileFromPath(const std::string& executablePath)
{
    return std::filesystem::path(executablePath).replace_extension(".HLP").string();
}

} // namespace markhaul
