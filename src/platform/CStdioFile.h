#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/IFileSystem.h"

namespace markhaul {

// A text-mode file: CR LF reads as LF, a lone CR is an ordinary byte, 0x1A ends the file;
// every LF written goes out as CR LF, and nothing else is changed.
// Unlike MFC's, it is no CFile: text mode only, and positioned only at the end.
//
// A file opened for writing is held so that no other process writes it meanwhile; one that
// another process holds counts as one that cannot be opened. A file opened with modeCreate
// alone is emptied only once it is held.
class CStdioFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
    };

    explicit CStdioFile(IFileSystem& fileSystem) : m_fs(fileSystem) {}
    ~CStdioFile(); // closes, writing out what is buffered, and reports nothing
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    // False if the file cannot be opened or locked; pError, when given, then receives the
    // reason and the file's name as the user finds it.
    bool Open(const std::string& name, unsigned flags, CFileException* pError = nullptr);

    // Reads the next line without its LF. False when the file ends before any byte.
    bool ReadString(std::string& line);

    void SeekToEnd();
    void WriteString(std::string_view text);
    // Write bytes already in the file's form (CR LF line ends) as they are. Buffered goes through
    // the buffer as WriteString does, or, when the bytes would fill it, straight from where they
    // lie after what is buffered; Now writes out what is buffered and then the bytes, at once.
    void WriteUntranslatedBuffered(std::string_view bytes);
    void WriteUntranslatedNow(std::string_view bytes);
    // Writes out the buffer and closes; throws CFileException (diskFull) when that fails.
    void Close();

    bool IsOpen() const noexcept { return m_hFile.has_value(); }
    const std::string& GetFilePath() const noexcept { return m_strFilePath; }

private:
    void Flush();
    bool FillReadBuffer();
    void Abort() noexcept;
    [[noreturn]] void Throw(const Failure& failure) const;

    IFileSystem& m_fs;
    std::optional<IFileSystem::Handle> m_hFile; // while open
    std::string m_strFilePath;
    std::string m_buffer; // pending output, already translated
    // Made once per file object and never zeroed: only the bytes a read delivered are looked at.
    std::unique_ptr<char[]> m_readBuffer;
    std::size_t m_readEnd = 0;
    std::size_t m_readPos = 0;
    bool m_bEof = false;
};

} // namespace markhaul
