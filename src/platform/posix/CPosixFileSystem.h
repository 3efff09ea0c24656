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

    Handle OpenBinary(const std::string& name, unsigned flags, Failure& failure) override;
    Result ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer,
                  std::uint32_t& delivered) override;
    Result GetLength(Handle file, std::uint64_t& length) override;

    TextOpening OpenText(const std::string& name, unsigned flags) override;
    Result Read(Handle file, std::span<char> buffer, std::size_t& delivered) override;
    Result Write(Handle file, std::string_view bytes) override;
    Result SeekToEnd(Handle file) override;

    Result Close(Handle file) override;
    Location Locate(std::string_view name) override;
    std::vector<std::string> ListBySuffix(std::string_view directory, std::string_view suffix) override;

    CPathResolver& Resolver() { return m_resolver; }

private:
    CPathResolver m_resolver;
};

} // namespace markhaul
