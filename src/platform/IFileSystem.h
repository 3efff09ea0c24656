#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Expected.h"

namespace markhaul {

// The file system the readers, the text files and the run work on. CFile and CStdioFile keep
// the buffering, text translation and exceptions; an implementation only moves bytes, and
// resolves the newsreader's Windows-style path text ("d:\program files\agent\data\groups.idx",
// either separator, any ASCII case) to a file of its own.
//
// Handles are the implementation's own (a file descriptor, a HANDLE, a table index) and are
// only ever given back to the implementation that returned them. Every handle that opened is
// closed exactly once, also after a failure.
//
// Nothing here throws. Every operation that can fail gives its value or the Failure, and the
// caller raises CFileException with the name it knows the file by.
class IFileSystem {
public:
    using Handle = std::intptr_t;

    // What OpenText gives back.
    struct TextFile {
        Handle handle;
        std::string path; // the file's full host path, as later error messages name it
    };

    virtual ~IFileSystem() = default;

    // Called at the start of every run: whatever was learned of the disk before (directory
    // listings, resolved names) is forgotten, so that the run sees files as they are now.
    virtual void BeginRun() = 0;

    // Binary files (CFile) -----------------------------------------------------------------

    // Opens an existing file for reading. flags are CFile::OpenFlags: modeRead with
    // shareCompat (no other process may hold the file) or shareDenyNone. A directory never
    // opens. The failure says why the file cannot be opened, with fileNotFound or badPath
    // where nothing of that name is there.
    virtual Expected<Handle> OpenBinary(const std::string& name, unsigned flags) = 0;

    // Whether shareCompat can keep a file from opening that opens with shareDenyNone: true
    // where files have share modes. Where they have none, a file opened with shareCompat is as
    // good for reading as one opened with shareDenyNone, and holds nothing from others.
    virtual bool HasShareModes() const = 0;

    // Reads up to buffer.size() bytes starting at position; gives how many came, fewer only at
    // the end of the file. A binary handle is read this way only, so nothing depends on where
    // this leaves the handle's file pointer, if it has one.
    virtual Expected<std::uint32_t> ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer) = 0;

    virtual Expected<std::uint64_t> GetLength(Handle file) = 0;

    // Text files (CStdioFile): the bytes as they are on disk; CStdioFile translates line ends.

    // flags are CStdioFile::OpenFlags. modeRead opens an existing file for reading, without
    // sharing where the system has share modes (Windows; Linux lets others share it).
    // modeReadWrite opens it for reading and writing, held so that no other process writes it
    // meanwhile; a file already held that way elsewhere does not open. modeCreate
    // also creates a missing file (its directory must exist) and, without modeNoTruncate,
    // empties it, but only once it is held. A directory never opens.
    virtual Expected<TextFile> OpenText(const std::string& name, unsigned flags) = 0;

    // Reads the next bytes from the file pointer; gives how many came, 0 at the end of the file.
    virtual Expected<std::size_t> Read(Handle file, std::span<char> buffer) = 0;

    // Writes all of bytes at the file pointer, or fails (diskFull when the disk took less).
    virtual Expected<void> Write(Handle file, std::string_view bytes) = 0;

    virtual Expected<void> SeekToEnd(Handle file) = 0;

    // Both kinds ------------------------------------------------------------------------------

    // Releases the handle, which is invalid afterwards even when the close failed.
    virtual Expected<void> Close(Handle file) = 0;

    // Where path text leads, as messages name it for the user: the full host path of the entry
    // it names, matched as the opens match names, or of where such an entry would be; and what
    // is there now.
    struct Location {
        enum Kind { Missing, File, Directory };
        std::string path;
        Kind kind = Missing;
    };
    virtual Location Locate(std::string_view name) = 0;

    // The names of a directory's entries that end in suffix (ASCII case ignored), ordered by
    // their upper-cased bytes, then by the names themselves. Empty when the directory is
    // missing or cannot be listed.
    virtual std::vector<std::string> ListBySuffix(std::string_view directory, std::string_view suffix) = 0;
};

// The file system of the platform the program was built for.
std::unique_ptr<IFileSystem> CreatePlatformFileSystem();

} // namespace markhaul
