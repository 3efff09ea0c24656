/*
 * Gives tests directories and files of their own on the real disk, and puts back what they changed
 * when the scope ends. Constructors and the byte helpers throw on failure, while the destructors
 * ignore errors so that cleanup cannot throw during unwinding. A working directory set inside a
 * temporary one should be left first, which declaring it later ensures.
 */
#include "support/TempDir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace markhaul::test {

TempDir::TempDir(const std::filesystem::path& base)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = base / ("markhaul-test-" + std::to_string(random()));
        // False means that the name is already taken, so another number is tried; other failures
        // throw at once.
        if (std::filesystem::create_directory(candidate)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            m_path = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken away its own rights to the directory, without which the removal could
    // not list or empty it.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_path, ignored);
}

// The old directory is stored before the change, so a failed change throws with nothing to
// restore.
ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& directory)
    : m_previous(std::filesystem::current_path())
{
    std::filesystem::current_path(directory);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
}

void WriteBytes(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace markhaul::test
