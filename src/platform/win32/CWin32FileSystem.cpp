#include "platform/win32/CWin32FileSystem.h"

#include <algorithm>
#include <limits>

#include <windows.h>

#include "platform/CFile.h"
#include "platform/CStdioFile.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"

namespace markhaul {
namespace {

HANDLE Native(IFileSystem::Handle file) { return reinterpret_cast<HANDLE>(file); }

IFileSystem::Handle Own(HANDLE file) { return reinterpret_cast<IFileSystem::Handle>(file); }

CFileException::Cause CauseOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
        return CFileException::badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return CFileException::tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return CFileException::accessDenied;
    case ERROR_SHARING_VIOLATION:
        return CFileException::sharingViolation;
    case ERROR_LOCK_VIOLATION:
        return CFileException::lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return CFileException::diskFull;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
        return CFileException::badSeek;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
        return CFileException::hardIO;
    default:
        return CFileException::generic;
    }
}

Failure LastFailure()
{
    const DWORD error = ::GetLastError();
    return {CauseOf(error), static_cast<int>(error)};
}

// Windows caps a single transfer at a DWORD; the readers never ask for that much at once.
DWORD Chunk(std::size_t remaining)
{
    return static_cast<DWORD>(std::min<std::size_t>(remaining, std::numeric_limits<DWORD>::max()));
}

std::string FullPath(const std::string& name)
{
    const DWORD needed = ::GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return name;
    std::string path(needed, '\0');
    const DWORD length = ::GetFullPathNameA(name.c_str(), needed, path.data(), nullptr);
    if (length == 0 || length >= needed)
        return name;
    path.resize(length);
    return path;
}

} // namespace

std::unique_ptr<IFileSystem> CreatePlatformFileSystem() { return std::make_unique<CWin32FileSystem>(); }

Expected<IFileSystem::Handle> CWin32FileSystem::OpenBinary(const std::string& name, unsigned flags)
{
    // Share mode 0 is what makes the access test fail while another process holds the file.
    const DWORD share = (flags & CFile::shareDenyNone) != 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    const HANDLE file =
        ::CreateFileA(name.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return LastFailure();
    return Own(file);
}

Expected<std::uint32_t> CWin32FileSystem::ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer)
{
    std::uint32_t delivered = 0;
    // A seek, then plain reads. A read that carries its offset (OVERLAPPED) would spare the seek
    // on Windows, but under Wine each such read costs a round trip to the server, for the
    // completion it might owe a port; the seek and the reads stay in the process.
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(position);
    if (!::SetFilePointerEx(Native(file), at, nullptr, FILE_BEGIN))
        return LastFailure();
    while (delivered < buffer.size()) {
        const DWORD asked = Chunk(buffer.size() - delivered);
        DWORD n = 0;
        if (!::ReadFile(Native(file), buffer.data() + delivered, asked, &n, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return LastFailure();
        }
        delivered += n;
        // A file delivers less than asked only at its end.
        if (n < asked)
            break;
    }
    return delivered;
}

Expected<std::uint64_t> CWin32FileSystem::GetLength(Handle file)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Native(file), &size))
        return LastFailure();
    return static_cast<std::uint64_t>(size.QuadPart);
}

Expected<IFileSystem::TextFile> CWin32FileSystem::OpenText(const std::string& name, unsigned flags)
{
    const bool writing = (flags & CStdioFile::modeReadWrite) != 0;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & CStdioFile::modeCreate) != 0)
        disposition = (flags & CStdioFile::modeNoTruncate) != 0 ? OPEN_ALWAYS : CREATE_ALWAYS;

    // No sharing at all: a file another process holds open does not open here, and none can
    // open it while it is held; CREATE_ALWAYS empties it only once it is held.
    const HANDLE file = ::CreateFileA(name.c_str(), writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return LastFailure();
    return TextFile{Own(file), FullPath(name)};
}

Expected<std::size_t> CWin32FileSystem::Read(Handle file, std::span<char> buffer)
{
    DWORD n = 0;
    if (!::ReadFile(Native(file), buffer.data(), Chunk(buffer.size()), &n, nullptr))
        return LastFailure();
    return std::size_t{n};
}

Expected<void> CWin32FileSystem::Write(Handle file, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!::WriteFile(Native(file), bytes.data(), Chunk(bytes.size()), &n, nullptr))
            return Failure{CFileException::diskFull, static_cast<int>(::GetLastError())};
        if (n == 0)
            return Failure{CFileException::diskFull, ERROR_DISK_FULL};
        bytes.remove_prefix(n);
    }
    return {};
}

Expected<void> CWin32FileSystem::SeekToEnd(Handle file)
{
    if (!::SetFilePointerEx(Native(file), LARGE_INTEGER{}, nullptr, FILE_END))
        return Failure{CFileException::badSeek, static_cast<int>(::GetLastError())};
    return {};
}

Expected<void> CWin32FileSystem::Close(Handle file)
{
    if (!::CloseHandle(Native(file)))
        return LastFailure();
    return {};
}

IFileSystem::Location CWin32FileSystem::Locate(std::string_view name)
{
    // The system's full path also turns every slash into a backslash.
    Location where;
    where.path = FullPath(std::string(name));
    const DWORD attributes = ::GetFileAttributesA(where.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        where.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Location::Directory : Location::File;
    return where;
}

std::vector<std::string> CWin32FileSystem::ListBySuffix(std::string_view directory, std::string_view suffix)
{
    std::string pattern(directory);
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/')
        pattern += '\\';
    const std::string upperSuffix = AsciiUpper(suffix);
    pattern += '*';
    pattern += upperSuffix;

    struct Entry {
        std::string upper;
        std::string name;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    do {
        // The pattern also matches short 8.3 names ("x.idxx" is "X~1.IDX"): keep only the
        // names that really end so, as the Linux listing does.
        std::string upper = AsciiUpper(found.cFileName);
        if (upper.ends_with(upperSuffix))
            entries.push_back({std::move(upper), found.cFileName});
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);

    // The same order as on Linux, so both platforms write the same bytes from the same data.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.upper != b.upper ? a.upper < b.upper : a.name < b.name; });
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (Entry& entry : entries)
        names.push_back(std::move(entry.name));
    return names;
}

} // namespace markhaul
