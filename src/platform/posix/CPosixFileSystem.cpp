#include "platform/posix/CPosixFileSystem.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CFile.h"
#include "platform/CStdioFile.h"

namespace markhaul {
namespace {

int OpenRetrying(const std::string& path, int flags)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool IsDirectory(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode);
}

std::string AbsolutePath(const std::string& hostPath)
{
    if (!hostPath.empty() && hostPath.front() == '/')
        return hostPath;
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return hostPath;
    if (hostPath.empty() || hostPath == ".")
        return cwd;
    return std::string(cwd) + "/" + hostPath;
}

int Fd(IFileSystem::Handle file) { return static_cast<int>(file); }

Failure Fail(CFileException::Cause cause, int osError) { return {cause, osError}; }

// Why open(2) failed, in the causes the Windows build names; a missing file or directory is
// fileNotFound or badPath there, which callers tell apart from a file that is there.
Failure OpenFailure(int error)
{
    switch (error) {
    case ENOENT:
        return Fail(CFileException::fileNotFound, error);
    case ENOTDIR:
    case ENAMETOOLONG:
        return Fail(CFileException::badPath, error);
    case EACCES:
    case EPERM:
        return Fail(CFileException::accessDenied, error);
    case EIO:
        return Fail(CFileException::hardIO, error);
    case EMFILE:
    case ENFILE:
        return Fail(CFileException::tooManyOpenFiles, error);
    default:
        return Fail(CFileException::generic, error);
    }
}

} // namespace

std::unique_ptr<IFileSystem> CreatePlatformFileSystem() { return std::make_unique<CPosixFileSystem>(); }

void CPosixFileSystem::BeginRun() { m_resolver.Reset(); }

Expected<IFileSystem::Handle> CPosixFileSystem::OpenBinary(const std::string& name, unsigned /*flags*/)
{
    // The exact spelling first: it costs one system call and is the common case.
    int fd = OpenRetrying(m_resolver.Translate(name), O_RDONLY);
    int error = errno;
    if (fd < 0 && (error == ENOENT || error == ENOTDIR)) {
        if (std::optional<std::string> found = m_resolver.Find(name)) {
            fd = OpenRetrying(*found, O_RDONLY);
            error = errno;
        }
    }
    if (fd < 0)
        return OpenFailure(error);

    // A directory opens for reading on POSIX but never as a file on the newsreader's platform.
    // Without share modes there is nothing more to check for exclusive access: a missing or
    // unreadable file has already failed above.
    if (IsDirectory(fd)) {
        ::close(fd);
        return Fail(CFileException::accessDenied, EISDIR);
    }
    return Handle{fd};
}

Expected<std::uint32_t> CPosixFileSystem::ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer)
{
    std::uint32_t delivered = 0;
    while (delivered < buffer.size()) {
        const ssize_t n = ::pread(Fd(file), buffer.data() + delivered, buffer.size() - delivered,
                                  static_cast<off_t>(position + delivered));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno == EIO ? CFileException::hardIO : CFileException::generic, errno);
        }
        if (n == 0)
            break;
        delivered += static_cast<std::uint32_t>(n);
    }
    return delivered;
}

Expected<std::uint64_t> CPosixFileSystem::GetLength(Handle file)
{
    struct stat st {};
    if (::fstat(Fd(file), &st) != 0)
        return Fail(CFileException::generic, errno);
    return static_cast<std::uint64_t>(st.st_size);
}

Expected<IFileSystem::TextFile> CPosixFileSystem::OpenText(const std::string& name, unsigned flags)
{
    // Closes what did open, and says why it is of no use.
    auto refuse = [](int fd, Failure failure) {
        if (fd >= 0)
            ::close(fd);
        return failure;
    };
    const bool writing = (flags & CStdioFile::modeReadWrite) != 0;
    const bool create = (flags & CStdioFile::modeCreate) != 0;

    std::string hostPath;
    if (create)
        hostPath = m_resolver.ResolveForCreate(name);
    else if (std::optional<std::string> found = m_resolver.Find(name))
        hostPath = *found;
    else
        return OpenFailure(ENOENT);

    const int fd = OpenRetrying(hostPath, (writing ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0));
    if (fd < 0)
        return refuse(fd, OpenFailure(errno));
    if (IsDirectory(fd))
        return refuse(fd, Fail(CFileException::accessDenied, EISDIR));
    if (writing) {
        // The lock stands in for opening without sharing; a file is emptied only once it is ours.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return refuse(fd, errno == EWOULDBLOCK ? Fail(CFileException::lockViolation, 0) : OpenFailure(errno));
        if (create && (flags & CStdioFile::modeNoTruncate) == 0 && ::ftruncate(fd, 0) != 0)
            return refuse(fd, Fail(CFileException::generic, errno));
    }
    return TextFile{fd, AbsolutePath(hostPath)};
}

Expected<std::size_t> CPosixFileSystem::Read(Handle file, std::span<char> buffer)
{
    ssize_t n;
    do {
        n = ::read(Fd(file), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return Fail(CFileException::generic, errno);
    return static_cast<std::size_t>(n);
}

Expected<void> CPosixFileSystem::Write(Handle file, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(Fd(file), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(CFileException::diskFull, n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Expected<void> CPosixFileSystem::SeekToEnd(Handle file)
{
    if (::lseek(Fd(file), 0, SEEK_END) < 0)
        return Fail(CFileException::badSeek, errno);
    return {};
}

Expected<void> CPosixFileSystem::Close(Handle file)
{
    // After EINTR the descriptor is gone all the same on Linux; retrying could close another.
    if (::close(Fd(file)) != 0 && errno != EINTR)
        return Fail(CFileException::generic, errno);
    return {};
}

IFileSystem::Location CPosixFileSystem::Locate(std::string_view name)
{
    Location where;
    const std::optional<std::string> found = m_resolver.Find(name);
    where.path = AbsolutePath(found ? *found : m_resolver.ResolveForCreate(name));
    struct stat st {};
    if (found && ::stat(found->c_str(), &st) == 0)
        where.kind = S_ISDIR(st.st_mode) ? Location::Directory : Location::File;
    return where;
}

std::vector<std::string> CPosixFileSystem::ListBySuffix(std::string_view directory, std::string_view suffix)
{
    return m_resolver.ListBySuffix(directory, suffix);
}

} // namespace markhaul
