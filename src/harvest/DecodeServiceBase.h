#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// What a decoder base must look like, in the words of the build's refusal and of Markhaul's error.
// A macro so that the build's static_assert can carry it.
#define MARKHAUL_DECODE_SERVICE_BASE_RULE                                                                              \
    "http:// or https://, then a host name, an IPv4 address or an IPv6 address in brackets, and optionally a port "    \
    "(1-65535), with no path and no trailing slash, e.g. https://decoder.example.org:8443"

namespace markhaul {

// The environment variable that replaces the built-in decoder base for one run.
inline constexpr const char* kDecodeServiceBaseVariable = "MARKHAUL_DECODE_SERVICE_BASE";
inline constexpr char kDecodeServiceBaseRule[] = MARKHAUL_DECODE_SERVICE_BASE_RULE;

// constexpr so that the build checks its configured base with this same rule.
namespace decode_base {

constexpr bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A decimal number from min to max without leading zeros.
constexpr bool IsNumber(std::string_view text, unsigned min, unsigned max)
{
    if (text.empty() || (text.size() > 1 && text.front() == '0'))
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > max)
            return false;
    }
    return value >= min;
}

// Calls check on every part between separators ("a::b" has an empty one); the number of parts, or
// -1 when check refuses one.
template <class Check>
constexpr int CountParts(std::string_view text, char separator, Check check)
{
    for (int count = 1;; ++count) {
        const std::size_t end = std::min(text.find(separator), text.size());
        if (!check(text.substr(0, end)))
            return -1;
        if (end == text.size())
            return count;
        text.remove_prefix(end + 1);
    }
}

// Four decimal numbers 0-255 without leading zeros.
constexpr bool IsIPv4(std::string_view text)
{
    return CountParts(text, '.', [](std::string_view part) { return IsNumber(part, 0, 255); }) == 4;
}

constexpr bool IsHexGroup(std::string_view group)
{
    return !group.empty() && group.size() <= 4 && std::all_of(group.begin(), group.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

// The text form of RFC 4291, without a zone.
constexpr bool IsIPv6(std::string_view text)
{
    int groups = 0;
    bool compressed = text.starts_with("::");
    if (compressed)
        text.remove_prefix(2);
    // A group follows every single colon; a "::" may end the text.
    for (bool groupDue = !compressed || !text.empty(); groupDue;) {
        const std::size_t end = std::min(text.find(':'), text.size());
        const std::string_view group = text.substr(0, end);
        if (end == text.size() && group.find('.') != std::string_view::npos) {
            // An IPv4 address at the end stands for the last two groups.
            if (!IsIPv4(group))
                return false;
            groups += 2;
            break;
        }
        if (!IsHexGroup(group))
            return false;
        ++groups;
        if (end == text.size())
            break;
        text.remove_prefix(end + 1);
        if (text.starts_with(':')) {
            if (compressed)
                return false;
            compressed = true;
            text.remove_prefix(1);
            groupDue = !text.empty();
        }
    }
    return compressed ? groups <= 7 : groups == 8;
}

constexpr bool IsHostName(std::string_view host)
{
    // Digits and dots alone would be taken for an IPv4 address by every download tool.
    if (host.find_first_not_of("0123456789.") == std::string_view::npos)
        return IsIPv4(host);
    return host.size() <= 253 &&
           CountParts(host, '.', [](std::string_view label) {
               return !label.empty() && label.size() <= 63 && IsAsciiAlnum(label.front()) &&
                      IsAsciiAlnum(label.back()) &&
                      std::all_of(label.begin(), label.end(), [](char c) { return IsAsciiAlnum(c) || c == '-'; });
           }) > 0;
}

} // namespace decode_base

// http:// or https://, a host name, an IPv4 address or a bracketed IPv6 address, an optional
// port 1-65535, and nothing after it.
constexpr bool IsValidDecodeServiceBase(std::string_view base)
{
    std::string_view authority;
    for (std::string_view scheme : {"http://", "https://"})
        if (base.starts_with(scheme))
            authority = base.substr(scheme.size());
    if (authority.empty())
        return false;

    std::string_view rest;
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || !decode_base::IsIPv6(authority.substr(1, close - 1)))
            return false;
        rest = authority.substr(close + 1);
    } else {
        const std::size_t colon = std::min(authority.find(':'), authority.size());
        if (!decode_base::IsHostName(authority.substr(0, colon)))
            return false;
        rest = authority.substr(colon);
    }
    return rest.empty() || (rest.front() == ':' && decode_base::IsNumber(rest.substr(1), 1, 65535));
}

// The base for this run: environmentValue when the variable is set (non-null), otherwise the
// built-in DECODE_SERVICE_BASE. Throws CException naming the variable when the value breaks
// the rule.
std::string DecodeServiceBaseForRun(const char* environmentValue);

} // namespace markhaul
