#include "platform/CFile.h"

#include "platform/CFileException.h"
#include "platform/CPathResolver.h"
#include "platform/HostPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace markhaul {
namespace {

int OpenForReading(const std::string& hostPath)
{
    int fd;
    do {
        fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

CFile::~CFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CFile::Open(const std::string& name, unsigned /*flags*/)
{
    Close();
    CPathResolver& resolver = CPathResolver::Instance();
    // The exact spelling first: it costs one system call and is the common case.
    std::string hostPath = resolver.Translate(name);
    int fd = OpenForReading(hostPath);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        if (std::optional<std::string> found = resolver.Find(name)) {
            hostPath = std::move(*found);
            fd = OpenForReading(hostPath);
        }
    }
    if (fd < 0)
        return false;

    // A directory opens for reading on POSIX but never as a file on the newsreader's platform.
    // Without share modes there is nothing more to check for exclusive access: a missing or
    // unreadable file has already failed above.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_position = 0;
    // Failures name the file as the user finds it here, not as the newsreader's text spells it.
    m_strFileName = std::move(hostPath);
    return true;
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        Fail(CFileException::generic, errno);
}

void CFile::Seek(std::int32_t position)
{
    if (position < 0)
        Fail(CFileException::badSeek, 0);
    m_position = static_cast<std::uint64_t>(position);
}

std::uint32_t CFile::Read(void* buffer, std::uint32_t count)
{
    const std::uint32_t delivered = ReadFrom(m_position, buffer, count);
    m_position += delivered;
    return delivered;
}

std::uint32_t CFile::ReadAt(std::int32_t position, void* buffer, std::uint32_t count)
{
    Seek(position);
    return Read(buffer, count);
}

std::uint32_t CFile::ReadFrom(std::uint64_t position, void* buffer, std::uint32_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::uint32_t delivered = 0;
    while (delivered < count) {
        const ssize_t n = ::pread(m_fd, out + delivered, count - delivered,
                                  static_cast<off_t>(position + delivered));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno == EIO ? CFileException::hardIO : CFileException::generic, errno);
        }
        if (n == 0)
            break;
        delivered += static_cast<std::uint32_t>(n);
    }
    return delivered;
}

void CFile::Fail(CFileException::Cause cause, int osError) const
{
    throw CFileException(cause, osError, AbsoluteHostPath(m_strFileName));
}

std::uint64_t CFile::GetLength() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        Fail(CFileException::generic, errno);
    return static_cast<std::uint64_t>(st.st_size);
}

} // namespace markhaul
