#include "CFuzzFiles.h"

#include "FuzzInput.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace markhaul::fuzz {

CFuzzFiles::CFuzzFiles() : m_bOnDisk(OnDisk()) {}

bool CFuzzFiles::OnDisk()
{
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

void CFuzzFiles::MakeEmptyDirectory(const std::filesystem::path& directory)
{
    if (m_bOnDisk)
        fuzz::MakeEmptyDirectory(directory);
    else
        m_memory.Clear();
}

void CFuzzFiles::WriteFile(const std::filesystem::path& file, std::string_view bytes)
{
    if (m_bOnDisk)
        fuzz::WriteFile(file, bytes);
    else
        m_memory.WriteFile(file.string(), std::string(bytes));
}

bool CFuzzFiles::Exists(const std::filesystem::path& file) const
{
    if (m_bOnDisk)
        return std::filesystem::exists(file);
    return m_memory.Exists(file.string());
}

std::string CFuzzFiles::Read(const std::filesystem::path& file) const
{
    if (m_bOnDisk) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    const std::string* bytes = m_memory.Content(file.string());
    return bytes != nullptr ? *bytes : std::string();
}

void CFuzzFiles::Enter(const std::filesystem::path& directory)
{
    if (m_bOnDisk)
        m_cwd.emplace(directory);
    else
        m_memory.SetWorkingDirectory(directory.string());
}

IFileSystem& CFuzzFiles::FileSystem()
{
    if (m_bOnDisk)
        return m_disk;
    return m_memory;
}

} // namespace markhaul::fuzz
