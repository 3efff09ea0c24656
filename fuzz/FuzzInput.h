#pragma once

// How the fuzz targets cut one input into files, shared with the seed generator so that the
// seeds it writes are read back exactly as they were built.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace markhaul::fuzz {

// Between the parts of an input. Short, so that the mutator finds and keeps it.
inline constexpr std::string_view kSeparator = "MHSP";

// The parts between separators; the first byte of the input is taken off beforehand as flags.
std::vector<std::string_view> SplitParts(std::string_view bytes, std::size_t maxParts);

struct Input {
    std::uint8_t flags;
    std::vector<std::string_view> parts; // at least one
};
// The flags byte and the parts after it; size must be at least 1.
Input Cut(const std::uint8_t* data, std::size_t size, std::size_t maxParts);
std::string JoinParts(std::uint8_t flags, const std::vector<std::string>& parts);

// Names from LF-separated text, made safe to create inside one directory: no slash, no NUL,
// never "." or "..", at most maxNames of them, each at most maxLength bytes.
std::vector<std::string> FileNames(std::string_view text, std::size_t maxNames, std::size_t maxLength);

// A directory of this process, on tmpfs where there is one, removed at exit.
// MARKHAUL_FUZZ_SCRATCH names the directory to create it in.
const std::filesystem::path& ScratchDirectory();

// Replaces the directory with an empty one.
void MakeEmptyDirectory(const std::filesystem::path& directory);

// The text a reader is handed for a host directory: slashes or backslashes, with or without
// a trailing separator, so that the path resolver is fuzzed along with the reader.
std::string WindowsStyle(const std::filesystem::path& directory, bool backslashes, bool trailingSeparator);

// The value of an upper-case hex digit, -1 for any other byte: how the targets read escapes.
int UpperHexValue(char c);

// Ends the process as a finding when a property of the readers does not hold.
[[noreturn]] void Finding(const char* what);

} // namespace markhaul::fuzz
