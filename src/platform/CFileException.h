#pragma once

#include <string>

#include "platform/CException.h"

namespace markhaul {

// An operating-system failure on a file that is already open (or a seek before its start).
// Opening never throws: the file classes report a failed open by their result.
// Unlike MFC's, its fields are read through getters, and it has only the causes met here.
class CFileException : public CException {
public:
    enum Cause {
        generic,
        badSeek,
        diskFull,
        hardIO,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        sharingViolation,
        lockViolation,
    };

    // osError is the system's code (errno, or GetLastError() on Windows), 0 where the cause is
    // not the operating system's. The description ends with the system's own text for it.
    explicit CFileException(Cause cause = generic, int osError = 0, std::string fileName = {});

    Cause GetCause() const noexcept { return m_cause; }
    int GetOsError() const noexcept { return m_lOsError; }
    const std::string& GetFileName() const noexcept { return m_strFileName; }

    static std::string Describe(Cause cause, int osError, const std::string& fileName);

private:
    Cause m_cause;
    int m_lOsError;
    std::string m_strFileName;
};

} // namespace markhaul
