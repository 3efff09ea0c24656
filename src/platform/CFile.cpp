/*
 * Reads a file through the file system interface, keeping the read position here and passing it
 * with each read. Open comes first: reading or asking the length without a handle throws
 * std::bad_optional_access. Failed results become CFileException in one place, except a failed
 * open, which goes to the caller's pError.
 */
#include "platform/CFile.h"

#include "platform/CFileException.h"

namespace markhaul {

CFile::~CFile()
{
    if (IsOpen())
        static_cast<void>(m_fs.Close(*m_hFile)); // a failure here has nobody left to tell
}

void CFile::Throw(const Failure& failure) const
{
    // Named as the user finds the file here, not as the newsreader's path text spells it.
    throw CFileException(failure.cause, failure.osError, m_fs.Locate(m_strFileName).path);
}

bool CFile::Open(const std::string& name, unsigned flags, CFileException* pError)
{
    // The handle held so far is given up first, so a failed open leaves the object closed.
    Close();
    Expected<IFileSystem::Handle> opened = m_fs.OpenBinary(name, flags);
    if (!opened) {
        if (pError != nullptr)
            *pError = CFileException(opened.error().cause, opened.error().osError, m_fs.Locate(name).path);
        return false;
    }
    m_hFile = opened.value();
    m_position = 0;
    m_strFileName = name;
    return true;
}

void CFile::Close()
{
    if (!IsOpen())
        return;
    const IFileSystem::Handle file = *m_hFile;
    // Forgotten before the system call, so that a failed close leaves the object closed and the
    // destructor does not close the handle again.
    m_hFile.reset();
    if (Expected<void> closed = m_fs.Close(file); !closed)
        Throw(closed.error());
}

void CFile::Seek(std::int32_t position)
{
    if (position < 0)
        Throw({CFileException::badSeek, 0});
    m_position = static_cast<std::uint64_t>(position);
}

std::uint32_t CFile::Read(void* buffer, std::uint32_t count)
{
    const Expected<std::uint32_t> delivered =
        m_fs.ReadAt(m_hFile.value(), m_position, {static_cast<std::uint8_t*>(buffer), count});
    if (!delivered)
        Throw(delivered.error());
    // Advances by what came, not by count: 10 bytes delivered for a request of 20 at position 90
    // leave it at 100. A failed read leaves it unchanged.
    m_position += delivered.value();
    return delivered.value();
}

std::uint32_t CFile::ReadAt(std::int32_t position, void* buffer, std::uint32_t count)
{
    Seek(position);
    return Read(buffer, count);
}

std::uint64_t CFile::GetLength() const
{
    const Expected<std::uint64_t> length = m_fs.GetLength(m_hFile.value());
    if (!length)
        Throw(length.error());
    return length.value();
}

} // namespace markhaul
