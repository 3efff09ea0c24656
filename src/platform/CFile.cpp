#include "platform/CFile.h"

#include "platform/CFileException.h"

namespace markhaul {

CFile::~CFile()
{
    if (IsOpen())
        m_fs.Close(m_hFile);
}

void CFile::Throw(const IFileSystem::Failure& failure) const
{
    // Named as the user finds the file here, not as the newsreader's path text spells it.
    throw CFileException(failure.cause, failure.osError, m_fs.Locate(m_strFileName).path);
}

bool CFile::Open(const std::string& name, unsigned flags, IFileSystem::Failure* failure)
{
    Close();
    IFileSystem::Failure why{CFileException::generic, 0};
    const IFileSystem::Handle file = m_fs.OpenBinary(name, flags, why);
    if (file == IFileSystem::invalidHandle) {
        if (failure != nullptr)
            *failure = why;
        return false;
    }
    m_hFile = file;
    m_position = 0;
    m_strFileName = name;
    return true;
}

void CFile::Close()
{
    if (!IsOpen())
        return;
    const IFileSystem::Handle file = m_hFile;
    m_hFile = IFileSystem::invalidHandle;
    if (IFileSystem::Result failed = m_fs.Close(file))
        Throw(*failed);
}

void CFile::Seek(std::int32_t position)
{
    if (position < 0)
        Throw({CFileException::badSeek, 0});
    m_position = static_cast<std::uint64_t>(position);
}

std::uint32_t CFile::Read(void* buffer, std::uint32_t count)
{
    std::uint32_t delivered = 0;
    if (IFileSystem::Result failed =
            m_fs.ReadAt(m_hFile, m_position, {static_cast<std::uint8_t*>(buffer), count}, delivered))
        Throw(*failed);
    m_position += delivered;
    return delivered;
}

std::uint32_t CFile::ReadAt(std::int32_t position, void* buffer, std::uint32_t count)
{
    Seek(position);
    return Read(buffer, count);
}

std::uint64_t CFile::GetLength() const
{
    std::uint64_t length = 0;
    if (IFileSystem::Result failed = m_fs.GetLength(m_hFile, length))
        Throw(*failed);
    return length;
}

} // namespace markhaul
