/*
 * Routes each operation to the real disk or to an in-memory file system, by one choice made per
 * process and copied into each object, so that readers given FileSystem() find what was written
 * here. A target empties its directories, writes its files, may enter a working directory for the
 * run, and leaves it before the next input.
 */
#include "CFuzzFiles.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "FuzzInput.h"

namespace markhaul::fuzz {

CFuzzFiles::CFuzzFiles() : m_bOnDisk(OnDisk()) {}

bool CFuzzFiles::OnDisk()
{
    // As a static local the choice is read from the environment once, so Root() and every object
    // agree; only the exact text 1 picks the disk.
    static const bool onDisk = [] {
        const char* chosen = std::getenv("MARKHAUL_FUZZ_ON_DISK");
        return chosen != nullptr && std::strcmp(chosen, "1") == 0;
    }();
    return onDisk;
}

const std::filesystem::path& CFuzzFiles::Root()
{
    static const std::filesystem::path inMemory = "/m";
    return OnDisk() ? ScratchDirectory() : inMemory;
}

void CFuzzFiles::MakeEmptyDirectory(std::string_view directory)
{
    if (m_bOnDisk) {
        fuzz::MakeEmptyDirectory(directory);
        m_disk.BeginRun(); // nothing listed for an earlier input is known
    } else {
        // The directory goes unused here: the clear is not limited to it, so empty every directory
        // before writing the first file.
        m_memory.Clear();
    }
}

void CFuzzFiles::WriteFile(std::string_view file, std::string_view bytes)
{
    if (m_bOnDisk)
        test::WriteBytes(file, bytes);
    else
        m_memory.WriteFile(file, bytes);
}

bool CFuzzFiles::Exists(std::string_view file) const
{
    if (m_bOnDisk)
        return std::filesystem::exists(file);
    return m_memory.Exists(file);
}

bool CFuzzFiles::Holds(std::string_view file, std::string_view bytes) const
{
    if (m_bOnDisk) {
        std::ifstream in(std::filesystem::path(file), std::ios::binary);
        return in && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == bytes;
    }
    const std::string* held = m_memory.Content(file);
    return held != nullptr && *held == bytes;
}

void CFuzzFiles::Enter(std::string_view directory)
{
    if (m_bOnDisk)
        m_cwd.emplace(directory);
    else
        m_memory.SetWorkingDirectory(std::string(directory));
}

void CFuzzFiles::Leave()
{
    if (m_bOnDisk)
        m_cwd.reset();
    else
        m_memory.SetWorkingDirectory(".");
}

IFileSystem& CFuzzFiles::FileSystem()
{
    if (m_bOnDisk)
        return m_disk;
    return m_memory;
}

} // namespace markhaul::fuzz
