/*
 * Builds the whole message when the exception is constructed, from the cause, the file name and
 * the system's error code. The cause selects the sentence, and the code adds the system's text in
 * brackets.
 */
#include "platform/CFileException.h"

#include <utility>

#include "platform/SystemError.h"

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
    // Opens a sentence, where the other form stands inside one: without a name, fileNotFound gives
    // "The file was not found." and accessDenied "Access to a file was denied."
    const std::string subject = fileName.empty() ? std::string("The file") : where;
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
    case fileNotFound:
        text = subject + " was not found.";
        break;
    case badPath:
        text = "All or part of the path of " + where + " is invalid.";
        break;
    case tooManyOpenFiles:
        text = "Too many files were open to open " + where + ".";
        break;
    case accessDenied:
        text = "Access to " + where + " was denied.";
        break;
    case sharingViolation:
        text = subject + " is in use by another process.";
        break;
    case lockViolation:
        text = "Part of " + where + " is locked by another process.";
        break;
    case generic:
        text = "An unspecified error occurred while accessing " + where + ".";
        break;
    }
    // With 0 the sentence stands alone, as for the badSeek that CFile::Seek throws.
    if (osError != 0)
        text += " (" + SystemErrorText(osError) + ")";
    return text;
}

} // namespace markhaul
