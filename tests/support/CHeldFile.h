#pragma once

#include <filesystem>
#include <string>

namespace markhaul::test {

// Keeps an existing file held by someone else for as long as it lives, as the newsreader or
// an editor would: on Linux under an exclusive advisory lock of its own open file description,
// on Windows open in another process (markhaul-hold-file.exe, reading and writing it and
// letting others do the same), since Wine enforces share modes only between processes.
class CHeldFile {
public:
    explicit CHeldFile(const std::filesystem::path& file);
    ~CHeldFile();
    CHeldFile(const CHeldFile&) = delete;
    CHeldFile& operator=(const CHeldFile&) = delete;

    // The cause a text file open reports for a file held this way.
    static std::string Cause();

private:
#ifdef _WIN32
    void Release() noexcept;

    void* m_hProcess = nullptr;
    void* m_hToHolder = nullptr; // closing it lets the holder go
#else
    int m_fd = -1;
#endif
};

} // namespace markhaul::test
