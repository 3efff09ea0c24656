#pragma once

#include "platform/IFileSystem.h"
#include "platform/posix/CPosixFileSystem.h"
#include "support/CMemoryFileSystem.h"
#include "support/TempDir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace markhaul::fuzz {

// The files one input is laid out in, and the file system the readers get for them: in
// memory, where no system call slows the target down, or with MARKHAUL_FUZZ_ON_DISK=1 in the
// scratch directory on disk, where the path resolver is fuzzed along with the readers.
class CFuzzFiles {
public:
    CFuzzFiles();

    static bool OnDisk();
    // Where a target lays its files out: the scratch directory on disk, a short absolute path in
    // memory, where every path is split and upper-cased at each call.
    static const std::filesystem::path& Root();

    void MakeEmptyDirectory(const std::filesystem::path& directory);
    void WriteFile(const std::filesystem::path& file, std::string_view bytes);
    bool Exists(const std::filesystem::path& file) const;
    // What the file holds now; empty when there is none.
    std::string Read(const std::filesystem::path& file) const;
    // Relative names are looked up here from now on.
    void Enter(const std::filesystem::path& directory);

    IFileSystem& FileSystem();

private:
    bool m_bOnDisk;
    CPosixFileSystem m_disk;
    test::CMemoryFileSystem m_memory;
    std::optional<test::ScopedWorkingDirectory> m_cwd;
};

} // namespace markhaul::fuzz
