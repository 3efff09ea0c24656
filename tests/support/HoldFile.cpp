// markhaul-hold-file PATH: opens an existing file for reading and writing, letting others do
// the same, as the newsreader holds its files; says "held" on its output, and keeps the file
// until its input ends. The tests use it to hold files from another Win32 process.
#include <cstdio>

#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: markhaul-hold-file PATH\n", stdout);
        return 2;
    }
    const HANDLE file = ::CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("error %lu\n", ::GetLastError());
        return 1;
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char rest[256];
    while (std::fgets(rest, sizeof rest, stdin) != nullptr) {
    }
    ::CloseHandle(file);
    return 0;
}
