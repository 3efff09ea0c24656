#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace markhaul::test {

// What the fault tests lay out before a run and compare the report files with afterwards.
inline constexpr std::time_t kFaultStamp = 983819049; // 5 March 2001, 19:04:09 UTC
inline const std::string kListBefore = "list before\r\n";

// A journal of earlier runs filling exactly one page, so that on a full tmpfs not one byte
// more fits; odd bytes, and no line end at its end, as a hand-edited one may have.
std::string EarlierJournal();

// One group "alt.test" (id 0x2A) with that many marked articles of distinct subjects.
void WriteFaultDataDir(const std::filesystem::path& directory, int articles);

} // namespace markhaul::test
