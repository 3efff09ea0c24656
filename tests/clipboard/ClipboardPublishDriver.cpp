// Publishes a file's Windows-1252 bytes the way the window does after a run, then exits:
// clipboard_publish_driver FILE [--hold]. With --hold it waits for its standard input to close
// first, standing in for a Markhaul that is still running.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "clipboard/CClipboardKeeper.h"
#include "clipboard/TextEncoding.h"
#include "platform/COleException.h"

int main(int argc, char** argv)
{
    const bool hold = argc == 3 && std::string(argv[2]) == "--hold";
    if (argc != 2 && !hold) {
        std::cerr << "usage: " << argv[0] << " FILE [--hold]\n";
        return 64;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 66;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
        const std::string utf8 = markhaul::Windows1252ToUtf8(bytes);
        const std::string_view pieces[] = {utf8};
        markhaul::CClipboardKeeper::PublishToDesktopClipboards(pieces);
    } catch (const markhaul::COleException& refusal) {
        std::cerr << refusal.what() << "\n";
        return 2;
    }
    std::cout << "published" << std::endl;
    if (hold) {
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
    }
    return 0;
}
