#pragma once

#include "platform/IFileSystem.h"
#include "platform/posix/CPathResolver.h"

namespace markhaul {

// The file system on Linux: names resolved by CPathResolver, handles are file descriptors.
// Linux has no share modes, so a text file opened for writing is held under an exclusive
// advisory lock (flock); a file another process holds locked counts as one that cannot be
// opened.
class CPosixFileSystem : public IFileSystem {
public:
    void BeginRun() override;
    bool HasShareModes() const override { return false; }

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

    CPathResolver& Resolver() { return m_resolver; }

private:
    CPathResolver m_resolver;
};

} // namespace markhaul
