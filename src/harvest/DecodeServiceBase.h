#pragma once

#include <string>
#include <string_view>

namespace markhaul {

// The environment variable that replaces the built-in decoder base for one run.
inline constexpr const char* DECODE_SERVICE_BASE_VARIABLE = "MARKHAUL_DECODE_SERVICE_BASE";

// The rule a decoder base must follow; the build applies the same one (cmake/DecodeServiceBase.cmake):
// http:// or https://, a host name, an IPv4 address or a bracketed IPv6 address, an optional
// port 1-65535, and nothing after it.
bool IsValidDecodeServiceBase(std::string_view base);

// The base for this run: environmentValue when the variable is set (non-null), otherwise the
// built-in DECODE_SERVICE_BASE. Throws CException naming the variable when the value breaks
// the rule.
std::string DecodeServiceBaseForRun(const char* environmentValue);

} // namespace markhaul
