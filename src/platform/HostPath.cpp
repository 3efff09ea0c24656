/*
 * Resolves Windows-style path text through CPathResolver, then puts the working directory in front
 * of a relative result.
 */
#include "platform/HostPath.h"

#include "platform/CPathResolver.h"

#include <unistd.h>

namespace markhaul {

std::string AbsoluteHostPath(const std::string& hostPath)
{
    if (!hostPath.empty() && hostPath.front() == '/')
        return hostPath;
    char cwd[4096];
    // Fails when the directory's path does not fit the buffer; the result then stays relative.
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return hostPath;
    if (hostPath.empty() || hostPath == ".")
        return cwd;
    return std::string(cwd) + "/" + hostPath;
}

std::string HostPathForMessages(std::string_view text)
{
    return AbsoluteHostPath(CPathResolver::Instance().ResolveForCreate(text));
}

} // namespace markhaul
