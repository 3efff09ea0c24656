#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/IFileSystem.h"
#include "platform/posix/CPosixFileSystem.h"
#include "support/CMemoryFileSystem.h"
#include "support/TempDir.h"

namespace markhaul::fuzz {

// The files one input is laid out in, and the file system the readers get for them: in
// memory, where no system call slows the target down, or with MARKHAUL_FUZZ_ON_DISK=1 in the
// scratch directory on disk, where the path resolver is fuzzed along with the readers.
// Paths are texts (a path's native()), so that a target can keep its paths in buffers of its own
// instead of building std::filesystem paths per input.
class CFuzzFiles {
public:
    CFuzzFiles();

    static bool OnDisk();
    // Where a target lays its files out: the scratch directory on disk, a short absolute path in
    // memory, where every path is split and upper-cased at each call.
    static const std::filesystem::path& Root();

    // Also forgets what earlier inputs left: one object can serve every input.
    void MakeEmptyDirectory(std::string_view directory);
    void WriteFile(std::string_view file, std::string_view bytes);
    bool Exists(std::string_view file) const;
    // Whether the file is there and holds exactly bytes.
    bool Holds(std::string_view file, std::string_view bytes) const;
    // Relative names are looked up here from now on.
    void Enter(std::string_view directory);
    // Back in the directory of before Enter: libFuzzer's own relative paths need it between
    // inputs, which an object kept from input to input must give it.
    void Leave();

    IFileSystem& FileSystem();

private:
    bool m_bOnDisk;
    CPosixFileSystem m_disk;
    test::CMemoryFileSystem m_memory;
    std::optional<test::ScopedWorkingDirectory> m_cwd;
};

} // namespace markhaul::fuzz
