#include "platform/CStdioFile.h"

#include "platform/CFileException.h"
#include "platform/CPathResolver.h"
#include "platform/HostPath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace markhaul {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;

int OpenRetrying(const std::string& path, int flags)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

CStdioFile::~CStdioFile() { Abort(); }

bool CStdioFile::Open(const std::string& name, unsigned flags, std::string* error)
{
    Abort();
    auto fail = [&](std::string cause) {
        if (error != nullptr)
            *error = std::move(cause);
        return false;
    };

    CPathResolver& resolver = CPathResolver::Instance();
    const bool writing = (flags & modeReadWrite) != 0;
    const bool create = (flags & modeCreate) != 0;

    std::string hostPath;
    if (create)
        hostPath = resolver.ResolveForCreate(name);
    else if (std::optional<std::string> found = resolver.Find(name))
        hostPath = *found;
    else
        return fail(std::strerror(ENOENT));

    int fd = OpenRetrying(hostPath, (writing ? O_RDWR : O_RDONLY) | (create ? O_CREAT : 0));
    if (fd < 0)
        return fail(std::strerror(errno));

    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(std::strerror(EISDIR));
    }
    if (writing) {
        // The lock stands in for opening without sharing; a file is emptied only once it is ours.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int cause = errno;
            ::close(fd);
            return fail(cause == EWOULDBLOCK ? "locked by another process" : std::strerror(cause));
        }
        if (create && (flags & modeNoTruncate) == 0 && ::ftruncate(fd, 0) != 0) {
            const int cause = errno;
            ::close(fd);
            return fail(std::strerror(cause));
        }
    }

    m_fd = fd;
    m_strFilePath = AbsoluteHostPath(hostPath);
    m_buffer.clear();
    m_readBuffer.clear();
    m_readPos = 0;
    m_bEof = false;
    return true;
}

bool CStdioFile::FillReadBuffer()
{
    if (m_bEof)
        return false;
    m_readBuffer.resize(kBufferSize);
    ssize_t n;
    do {
        n = ::read(m_fd, m_readBuffer.data(), m_readBuffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int cause = errno;
        m_readBuffer.clear();
        throw CFileException(CFileException::generic, cause, m_strFilePath);
    }
    m_readBuffer.resize(static_cast<std::size_t>(n));
    m_readPos = 0;
    if (n == 0)
        m_bEof = true;
    return n > 0;
}

bool CStdioFile::ReadString(std::string& line)
{
    line.clear();
    bool any = false;
    bool pendingCr = false; // a CR whose fate depends on the next byte
    for (;;) {
        if (m_readPos == m_readBuffer.size() && !FillReadBuffer())
            break;
        const char c = m_readBuffer[m_readPos];
        if (c == kCtrlZ) {
            m_bEof = true; // nothing after Ctrl-Z exists in text mode
            m_readBuffer.clear();
            m_readPos = 0;
            break;
        }
        ++m_readPos;
        any = true;
        if (pendingCr) {
            pendingCr = false;
            if (c == '\n')
                return true;
            line += '\r';
        }
        if (c == '\n')
            return true;
        if (c == '\r')
            pendingCr = true;
        else
            line += c;
    }
    if (pendingCr)
        line += '\r';
    return any;
}

void CStdioFile::SeekToEnd()
{
    Flush();
    if (::lseek(m_fd, 0, SEEK_END) < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFilePath);
}

void CStdioFile::WriteString(std::string_view text)
{
    // A run without LF at a time: byte by byte, a large report cost more than writing it out.
    for (std::size_t lf; (lf = text.find('\n')) != std::string_view::npos; text.remove_prefix(lf + 1)) {
        m_buffer.append(text.data(), lf);
        m_buffer += "\r\n";
    }
    m_buffer.append(text);
    if (m_buffer.size() >= kBufferSize)
        Flush();
}

void CStdioFile::Flush()
{
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int cause = n < 0 ? errno : ENOSPC;
            m_buffer.clear();
            throw CFileException(CFileException::diskFull, cause, m_strFilePath);
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.clear();
}

void CStdioFile::Close()
{
    if (m_fd < 0)
        return;
    Flush();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw CFileException(CFileException::diskFull, errno, m_strFilePath);
}

void CStdioFile::Abort() noexcept
{
    if (m_fd < 0)
        return;
    try {
        Flush();
    } catch (const CFileException&) {
        // Already reported by whoever left the file open after a failure.
    }
    ::close(m_fd);
    m_fd = -1;
}

} // namespace markhaul
