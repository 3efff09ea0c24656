// The read floor under Windows or Wine, for the benchmark's Markhaul.exe row: every file of a
// directory read once through one reused 128 KiB buffer with CreateFileA and ReadFile, as
// markhaul-bench read does on Linux. Prints the files, the bytes and the milliseconds from the
// first open to the last close, so that the program's own start does not count.
//
//   markhaul-read-floor DIRECTORY
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: markhaul-read-floor DIRECTORY\n", stderr);
        return 2;
    }
    const std::string directory = argv[1];
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((directory + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "markhaul-read-floor: cannot list %s\n", directory.c_str());
        return 1;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            files.push_back(directory + "\\" + found.cFileName);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);

    std::vector<char> buffer(128 * 1024);
    unsigned long long total = 0;
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    for (const std::string& name : files) {
        const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "markhaul-read-floor: cannot open %s\n", name.c_str());
            return 1;
        }
        DWORD got = 0;
        while (::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0)
            total += got;
        ::CloseHandle(file);
    }
    ::QueryPerformanceCounter(&end);
    std::printf("mode=read files=%zu bytes=%llu ms=%.3f\n", files.size(), total,
                static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart));
    return 0;
}
