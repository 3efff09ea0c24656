#pragma once

#include <string>
#include <string_view>

namespace markhaul {

// The absolute host path that Windows-style path text stands for, as messages name files: the
// existing entry where one matches (case ignored), otherwise the path it would be created at.
// Only slashes, so that the user can find the file on this system.
std::string HostPathForMessages(std::string_view text);

// hostPath made absolute against the working directory, without touching anything else.
std::string AbsoluteHostPath(const std::string& hostPath);

} // namespace markhaul
