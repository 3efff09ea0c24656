#pragma once

#include "platform/IFileSystem.h"

#include <map>
#include <string>
#include <string_view>

namespace markhaul::test {

// Files held in memory and named as on the newsreader's platform: either separator, names
// matched without regard to ASCII case, a relative name taken from the working directory
// given here. No system call is made, so fuzz targets spend their time in the readers. There
// are no directories of their own: every directory exists, and none opens as a file.
class CMemoryFileSystem : public IFileSystem {
public:
    void SetWorkingDirectory(std::string directory) { m_strWorkingDirectory = std::move(directory); }
    // Creates or replaces the file; the last element of path is the name listings show.
    void WriteFile(std::string_view path, std::string bytes);
    bool Exists(std::string_view path) const;
    // nullptr when there is no such file.
    const std::string* Content(std::string_view path) const;
    void Clear();

    void BeginRun() override {}
    bool HasShareModes() const override { return false; } // open flags are not looked at
    Handle OpenBinary(const std::string& name, unsigned flags, Failure& failure) override;
    Result ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer,
                  std::uint32_t& delivered) override;
    Result GetLength(Handle file, std::uint64_t& length) override;
    TextOpening OpenText(const std::string& name, unsigned flags) override;
    Result Read(Handle file, std::span<char> buffer, std::size_t& delivered) override;
    Result Write(Handle file, std::string_view bytes) override;
    Result SeekToEnd(Handle file) override;
    Result Close(Handle file) override;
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
        File* file; // map nodes stay put; Clear closes every handle
        std::uint64_t position = 0;
    };

    // The full path with slashes, without a trailing one.
    std::string FullPath(std::string_view text) const;
    static std::string KeyOf(std::string fullPath);
    File* Find(std::string_view path);
    OpenFile* Opened(Handle file);

    std::string m_strWorkingDirectory = ".";
    std::map<std::string, File> m_files; // by key: the full path upper-cased
    std::map<Handle, OpenFile> m_open;
    Handle m_nextHandle = 1;
};

} // namespace markhaul::test
