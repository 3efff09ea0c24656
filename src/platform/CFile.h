#pragma once

#include "platform/CFileException.h"

#include <cstdint>
#include <string>

namespace markhaul {

// A binary file opened for reading. Opening reports failure by its result and never throws;
// positioning before the start and operating-system failures on an open file throw
// CFileException. Reads near or past the end deliver fewer bytes, which is no error.
//
// This is the POSIX implementation. A Windows one, with real share modes, provides the same
// members; the readers see only this interface.
class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        shareCompat = 0x0000,   // exclusive: also refused while another process holds the file
        shareDenyNone = 0x0040, // others may read and write meanwhile
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // name is Windows-style path text, resolved through CPathResolver.
    bool Open(const std::string& name, unsigned flags);
    void Close();
    bool IsOpen() const noexcept { return m_fd >= 0; }

    // Sets the position for the next Read. Negative positions throw CFileException (badSeek).
    void Seek(std::int32_t position);
    // Reads up to count bytes from the current position and advances it; returns how many came.
    std::uint32_t Read(void* buffer, std::uint32_t count);
    // Seek and Read in one system call.
    std::uint32_t ReadAt(std::int32_t position, void* buffer, std::uint32_t count);

    std::uint64_t GetLength() const;
    // The host path the file was opened at.
    const std::string& GetFileName() const noexcept { return m_strFileName; }

private:
    // Throws CFileException naming the file by its absolute host path.
    [[noreturn]] void Fail(CFileException::Cause cause, int osError) const;
    std::uint32_t ReadFrom(std::uint64_t position, void* buffer, std::uint32_t count);

    int m_fd = -1;
    std::uint64_t m_position = 0;
    std::string m_strFileName;
};

} // namespace markhaul
