#include "platform/CFileException.h"

#include <cstring>
#include <utility>

namespace markhaul {

CFileException::CFileException(Cause cause, int osError, std::string fileName)
    : CException(Describe(cause, osError, fileName)),
      m_cause(cause),
      m_lOsError(osError),
      m_strFileName(std::move(fileName))
{
}

std::string CFileException::Describe(Cause cause, int osError, const std::string& fileName)
{
    const std::string where = fileName.empty() ? std::string("a file") : "'" + fileName + "'";
    std::string text;
    switch (cause) {
    case badSeek:
        text = "An attempt was made to move the file pointer before the beginning of " + where + ".";
        break;
    case diskFull:
        text = "Could not write to " + where + ": the disk is full or the write failed.";
        break;
    case hardIO:
        text = "A hardware I/O error was reported while accessing " + where + ".";
        break;
    case generic:
        text = "An unspecified error occurred while accessing " + where + ".";
        break;
    }
    if (osError != 0)
        text += std::string(" (") + std::strerror(osError) + ")";
    return text;
}

} // namespace markhaul
