#pragma once

// The file system of the platform the tests were built for, as a type the fixtures can hold.
#ifdef _WIN32
#include "platform/win32/CWin32FileSystem.h"
namespace markhaul::test {
using PlatformFileSystem = CWin32FileSystem;
}
#else
#include "platform/posix/CPosixFileSystem.h"
namespace markhaul::test {
using PlatformFileSystem = CPosixFileSystem;
}
#endif
