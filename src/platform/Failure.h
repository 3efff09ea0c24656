#pragma once

#include "platform/CFileException.h"

namespace markhaul {

// Why an operation on a file, or on a descriptor like one, failed.
struct Failure {
    CFileException::Cause cause;
    int osError; // errno, or GetLastError() on Windows; 0 when the cause is not the system's
};

} // namespace markhaul
