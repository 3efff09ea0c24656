#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/IFileSystem.h"

namespace markhaul {

// A binary file opened for reading. Opening reports failure by its result and never throws;
// positioning before the start and operating-system failures on an open file throw
// CFileException. Reads near or past the end deliver fewer bytes, which is no error.
// Unlike MFC's, it only reads, and Seek counts from the start only.
class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        shareCompat = 0x0000,   // exclusive: also refused while another process holds the file
        shareDenyNone = 0x0040, // others may read and write meanwhile
    };

    explicit CFile(IFileSystem& fileSystem) : m_fs(fileSystem) {}
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // name is Windows-style path text, resolved by the file system. When the open fails and
    // pError is given, it receives the reason and the file's name as the user finds it.
    bool Open(const std::string& name, unsigned flags, CFileException* pError = nullptr);
    void Close();
    bool IsOpen() const noexcept { return m_hFile.has_value(); }

    // Sets the position for the next Read. Negative positions throw CFileException (badSeek).
    void Seek(std::int32_t position);
    // Reads up to count bytes from the current position and advances it; returns how many came.
    std::uint32_t Read(void* buffer, std::uint32_t count);
    // Seek and Read in one system call.
    std::uint32_t ReadAt(std::int32_t position, void* buffer, std::uint32_t count);

    std::uint64_t GetLength() const;

private:
    [[noreturn]] void Throw(const Failure& failure) const;

    IFileSystem& m_fs;
    std::optional<IFileSystem::Handle> m_hFile; // while open
    std::uint64_t m_position = 0;
    std::string m_strFileName;
};

} // namespace markhaul
