#include "platform/CStdioFile.h"

#include "platform/CFileException.h"

namespace markhaul {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;

} // namespace

CStdioFile::~CStdioFile() { Abort(); }

bool CStdioFile::Open(const std::string& name, unsigned flags, CFileException* pError)
{
    Abort();
    Expected<IFileSystem::TextFile> opened = m_fs.OpenText(name, flags);
    if (!opened) {
        if (pError != nullptr)
            *pError = CFileException(opened.error().cause, opened.error().osError, m_fs.Locate(name).path);
        return false;
    }
    m_hFile = opened.value().handle;
    m_strFilePath = std::move(opened.value().path);
    m_buffer.clear();
    m_readEnd = 0;
    m_readPos = 0;
    m_bEof = false;
    return true;
}

bool CStdioFile::FillReadBuffer()
{
    if (m_bEof)
        return false;
    if (!m_readBuffer)
        m_readBuffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    m_readEnd = 0;
    m_readPos = 0;
    const Expected<std::size_t> read = m_fs.Read(m_hFile.value(), {m_readBuffer.get(), kBufferSize});
    if (!read)
        Throw(read.error());
    const std::size_t delivered = read.value();
    m_readEnd = delivered;
    if (delivered == 0)
        m_bEof = true;
    return delivered > 0;
}

bool CStdioFile::ReadString(std::string& line)
{
    line.clear();
    bool any = false;
    bool pendingCr = false; // a CR whose fate depends on the next byte
    for (;;) {
        if (m_readPos == m_readEnd && !FillReadBuffer())
            break;
        const char c = m_readBuffer[m_readPos];
        if (c == kCtrlZ) {
            m_bEof = true; // nothing after Ctrl-Z exists in text mode
            m_readEnd = 0;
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
    if (Expected<void> sought = m_fs.SeekToEnd(m_hFile.value()); !sought)
        Throw(sought.error());
}

void CStdioFile::WriteString(std::string_view text)
{
    // A run without LF at a time, written out whenever the buffer is full: a whole report in one
    // call costs no more memory than a line at a time.
    for (;;) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) {
            m_buffer.append(text.data(), text.size());
            break;
        }
        // The run and its LF in one copy, the LF then turned into CR LF: one call a line, not two.
        m_buffer.append(text.data(), lf + 1);
        m_buffer.back() = '\r';
        m_buffer.push_back('\n');
        text.remove_prefix(lf + 1);
        if (m_buffer.size() >= kBufferSize)
            Flush();
    }
    if (m_buffer.size() >= kBufferSize)
        Flush();
}

void CStdioFile::WriteUntranslatedBuffered(std::string_view bytes)
{
    if (m_buffer.size() + bytes.size() < kBufferSize)
        m_buffer.append(bytes);
    else
        WriteUntranslatedNow(bytes);
}

void CStdioFile::WriteUntranslatedNow(std::string_view bytes)
{
    Flush();
    if (Expected<void> written = m_fs.Write(m_hFile.value(), bytes); !written)
        Throw(written.error());
}

void CStdioFile::Flush()
{
    if (m_buffer.empty())
        return;
    const Expected<void> written = m_fs.Write(m_hFile.value(), m_buffer);
    m_buffer.clear();
    if (!written)
        Throw(written.error());
}

void CStdioFile::Close()
{
    if (!IsOpen())
        return;
    Flush();
    const IFileSystem::Handle file = *m_hFile;
    m_hFile.reset();
    // What the system still held for the file may be lost with it.
    if (Expected<void> closed = m_fs.Close(file); !closed)
        Throw({CFileException::diskFull, closed.error().osError});
}

void CStdioFile::Abort() noexcept
{
    if (!IsOpen())
        return;
    try {
        Flush();
    } catch (const CFileException&) {
        // Already reported by whoever left the file open after a failure.
    }
    static_cast<void>(m_fs.Close(*m_hFile)); // a failure here has nobody left to tell
    m_hFile.reset();
}

void CStdioFile::Throw(const Failure& failure) const
{
    throw CFileException(failure.cause, failure.osError, m_strFilePath);
}

} // namespace markhaul
