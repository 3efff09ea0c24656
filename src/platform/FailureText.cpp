#include "platform/FailureText.h"

#include "platform/SystemError.h"

namespace markhaul {

std::string FailureText(const Failure& failure)
{
    if (failure.osError != 0)
        return SystemErrorText(failure.osError);
    // Where a lock, not a share mode, holds the file, the system has no text for it.
    if (failure.cause == CFileException::lockViolation)
        return "locked by another process";
    return CFileException::Describe(failure.cause, 0, {});
}

std::string FailureText(const CFileException& exception)
{
    return FailureText(Failure{exception.GetCause(), exception.GetOsError()});
}

} // namespace markhaul
