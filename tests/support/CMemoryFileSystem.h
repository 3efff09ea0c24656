#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/IFileSystem.h"

namespace markhaul::test {

// Files held in memory and named as on the newsreader's platform: either separator, names
// matched without regard to ASCII case, a relative name taken from the working directory
// given here. No system call is made, so fuzz targets spend their time in the readers. There
// are no directories of their own: every directory exists, and none opens as a file.
//
// A fuzz target lays out a directory per input: Clear keeps the storage of the files it forgets
// for the next ones, and lookups build their keys in a buffer of the object, so that a
// directory of the same shape costs no allocation. Not for use from two threads at once.
class CMemoryFileSystem : public IFileSystem {
public:
    void SetWorkingDirectory(std::string directory) { m_strWorkingDirectory = std::move(directory); }
    // Creates or replaces the file; the last element of path is the name listings show.
    void WriteFile(std::string_view path, std::string_view bytes);
    bool Exists(std::string_view path) const;
    // nullptr when there is no such file.
    const std::string* Content(std::string_view path) const;
    // Forgets every file and closes every handle.
    void Clear();

    void BeginRun() override {}
    bool HasShareModes() const override { return false; } // open flags are not looked at
    Expected<Handle> OpenBinary(const std::string& name, unsigned flags) override;
    Expected<std::uint32_t> ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer) override;
    Expected<std::uint64_t> GetLength(Handle file) override;
    Expected<TextFile> OpenText(const std::string& name, unsigned flags) override;
    Expected<std::size_t> Read(Handle file, std::span<char> buffer) override;
    Expected<void> Write(Handle file, std::string_view bytes) override;
    Expected<void> SeekToEnd(Handle file) override;
    Expected<void> Close(Handle file) override;
    std::vector<std::string> ListBySuffix(std::string_view directory, std::string_view suffix) override;
    // What is not a file is a directory here.
    Location Locate(std::string_view name) override;

private:
    struct File {
        std::string directory; // its directory's key
        std::string name;      // as written
        std::string upperName; // what listings sort and match by
        std::string path;      // as written, from the root or the working directory
        std::string bytes;
    };
    struct OpenFile {
        Handle handle;
        File* file; // map nodes stay put; Clear closes every handle
        std::uint64_t position = 0;
    };
    // By key: the full path upper-cased. Hashed: a lookup compares one key, not a handful.
    using Files = std::unordered_map<std::string, File>;

    // The full path with slashes, without a trailing one, made in path.
    void FullPath(std::string_view text, std::string& path) const;
    // The key of path, made in m_key, its full path left in m_full.
    const std::string& KeyOf(std::string_view path) const;
    const File* Find(std::string_view path) const;
    File* Find(std::string_view path);
    OpenFile* Opened(Handle file);

    std::string m_strWorkingDirectory = ".";
    Files m_files;
    std::vector<Files::node_type> m_spare; // the nodes of cleared files, for the next ones
    std::vector<OpenFile> m_open;          // a few at a time
    Handle m_nextHandle = 1;
    mutable std::string m_full;
    mutable std::string m_key;
    std::vector<const File*> m_listed;
};

} // namespace markhaul::test
