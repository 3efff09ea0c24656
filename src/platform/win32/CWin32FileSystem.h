#pragma once

#include "platform/IFileSystem.h"

namespace markhaul {

// The file system on Windows: the system's own files, names and share modes, through the
// "A" functions, so 8-bit names stay in the ANSI code page. Handles are HANDLEs. Paths are
// handed to the system as they are; it matches case and drive letters itself, so nothing is
// cached and BeginRun has nothing to forget.
class CWin32FileSystem : public IFileSystem {
public:
    void BeginRun() override {}
    bool HasShareModes() const override { return true; }

    Expected<Handle> OpenBinary(const std::string& name, unsigned flags) override;
    Expected<std::uint32_t> ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer) override;
    Expected<std::uint64_t> GetLength(Handle file) override;

    Expected<TextFile> OpenText(const std::string& name, unsigned flags) override;
    Expected<std::size_t> Read(Handle file, std::span<char> buffer) override;
    Expected<void> Write(Handle file, std::string_view bytes) override;
    Expected<void> SeekToEnd(Handle file) override;

    Expected<void> Close(Handle file) override;
    Location Locate(std::string_view name) override;
    std::vector<std::string> ListBySuffix(std::string_view directory, std::string_view suffix) override;
};

} // namespace markhaul
