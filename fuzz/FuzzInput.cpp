/*
 * Turns raw fuzzer bytes into a flags byte, parts and usable file names, and supplies the scratch
 * directory and the abort that reports a finding. The parts are views into the input and must not
 * outlive it; JoinParts copies, building the layout that Cut takes apart.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>

#include "support/TempDir.h"

namespace markhaul::fuzz {

std::vector<std::string_view> SplitParts(std::string_view bytes, std::size_t maxParts)
{
    std::vector<std::string_view> parts;
    // Stops one short of maxParts so that the remainder becomes the last part, later separators
    // included: with 2, aMHSPbMHSPc gives a and bMHSPc.
    while (parts.size() + 1 < maxParts) {
        const std::size_t at = bytes.find(kSeparator);
        if (at == std::string_view::npos)
            break;
        parts.push_back(bytes.substr(0, at));
        bytes.remove_prefix(at + kSeparator.size());
    }
    parts.push_back(bytes);
    return parts;
}

Input Cut(const std::uint8_t* data, std::size_t size, std::size_t maxParts)
{
    // Reads data[0] unchecked, so callers return on empty input first.
    return {data[0], SplitParts(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), maxParts)};
}

std::string JoinParts(std::uint8_t flags, const std::vector<std::string>& parts)
{
    std::string bytes(1, static_cast<char>(flags));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Parts are not escaped: one that itself holds the separator would be cut there when read
        // back.
        if (i > 0)
            bytes += kSeparator;
        bytes += parts[i];
    }
    return bytes;
}

std::vector<std::string> FileNames(std::string_view text, std::size_t maxNames, std::size_t maxLength)
{
    std::vector<std::string> names;
    while (!text.empty() && names.size() < maxNames) {
        const std::size_t end = text.find('\n');
        // Only the name is cut to maxLength; the whole line is consumed below, so the excess does
        // not become another name.
        std::string name(text.substr(0, std::min(end, maxLength)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        for (char& c : name)
            if (c == '/' || c == '\0')
                c = '_';
        // Tested after the replacement, and a skipped name does not count towards maxNames.
        // Duplicates are kept.
        if (!name.empty() && name != "." && name != "..")
            names.push_back(std::move(name));
    }
    return names;
}

namespace {

std::filesystem::path ScratchBase()
{
    if (const char* chosen = std::getenv("MARKHAUL_FUZZ_SCRATCH"); chosen != nullptr && *chosen != '\0')
        return chosen;
    // With an error code, a failed lookup yields false instead of throwing, and the system's
    // temporary directory is used.
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error))
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

} // namespace

const std::filesystem::path& ScratchDirectory()
{
    static const test::TempDir scratch(ScratchBase());
    return scratch.Path();
}

void MakeEmptyDirectory(const std::filesystem::path& directory)
{
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
}

std::string WindowsStyle(const std::filesystem::path& directory, bool backslashes, bool trailingSeparator)
{
    std::string text = directory.string();
    if (backslashes)
        for (char& c : text)
            if (c == '/')
                c = '\\';
    if (trailingSeparator)
        text += backslashes ? '\\' : '/';
    return text;
}

int UpperHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void Finding(const char* what)
{
    std::fprintf(stderr, "markhaul fuzz finding: %s\n", what);
    // abort() runs no static destructors, so the scratch directory is not removed after a finding.
    std::abort();
}

} // namespace markhaul::fuzz
