#include "harvest/DecodeServiceBase.h"

#include "DecodeService.h"
#include "platform/CException.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace markhaul {
namespace {

// The same steps as the build's check (cmake/DecodeServiceBase.cmake), so that both apply one rule.

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsHexDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

// Splits at every separator; "a::b" gives "a", "", "b".
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        if (end == text.size())
            return parts;
        start = end + 1;
    }
}

// Four decimal numbers 0-255 without leading zeros.
bool IsIPv4(std::string_view text)
{
    const std::vector<std::string_view> parts = Split(text, '.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
               if (!IsDigits(part) || part.size() > 3 || (part.size() > 1 && part.front() == '0'))
                   return false;
               unsigned value = 0;
               std::from_chars(part.data(), part.data() + part.size(), value);
               return value <= 255;
           });
}

// The number of colon-separated groups of 1-4 hex digits in text (none when it is empty), or -1.
int HexGroups(std::string_view text)
{
    if (text.empty())
        return 0;
    const std::vector<std::string_view> groups = Split(text, ':');
    const bool valid = std::all_of(groups.begin(), groups.end(),
                                   [](std::string_view group) { return IsHexDigits(group) && group.size() <= 4; });
    return valid ? static_cast<int>(groups.size()) : -1;
}

// The text form of RFC 4291, without a zone.
bool IsIPv6(std::string_view text)
{
    std::string address(text);
    // An IPv4 address at the end stands for the last two groups.
    if (const std::size_t colon = address.rfind(':');
        colon != std::string::npos && address.find('.', colon) != std::string::npos) {
        if (!IsIPv4(std::string_view(address).substr(colon + 1)))
            return false;
        address.replace(colon + 1, std::string::npos, "0:0");
    }
    if (address.empty() || address.find_first_not_of("0123456789ABCDEFabcdef:") != std::string::npos)
        return false;
    const std::size_t first = address.find("::");
    if (first == std::string::npos)
        return HexGroups(address) == 8;
    if (address.rfind("::") != first)
        return false;
    const int left = HexGroups(std::string_view(address).substr(0, first));
    const int right = HexGroups(std::string_view(address).substr(first + 2));
    return left >= 0 && right >= 0 && left + right <= 7;
}

bool IsHostName(std::string_view host)
{
    // Digits and dots alone would be taken for an IPv4 address by every download tool.
    if (host.find_first_not_of("0123456789.") == std::string_view::npos)
        return IsIPv4(host);
    const std::vector<std::string_view> labels = Split(host, '.');
    return host.size() <= 253 && std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
               return !label.empty() && label.size() <= 63 && IsAsciiAlnum(label.front()) &&
                      IsAsciiAlnum(label.back()) &&
                      std::all_of(label.begin(), label.end(), [](char c) { return IsAsciiAlnum(c) || c == '-'; });
           });
}

bool IsPort(std::string_view port)
{
    if (!IsDigits(port) || port.size() > 5 || port.front() == '0')
        return false;
    unsigned value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    return value <= 65535;
}

} // namespace

bool IsValidDecodeServiceBase(std::string_view base)
{
    std::string_view authority;
    for (std::string_view scheme : {"http://", "https://"})
        if (base.starts_with(scheme))
            authority = base.substr(scheme.size());
    if (authority.empty())
        return false;

    std::string_view host;
    std::string_view rest;
    bool hostValid;
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
        hostValid = IsIPv6(host);
    } else {
        const std::size_t colon = std::min(authority.find(':'), authority.size());
        host = authority.substr(0, colon);
        rest = authority.substr(colon);
        hostValid = IsHostName(host);
    }
    if (!hostValid)
        return false;
    return rest.empty() || (rest.front() == ':' && IsPort(rest.substr(1)));
}

std::string DecodeServiceBaseForRun(const char* environmentValue)
{
    if (environmentValue == nullptr)
        return DECODE_SERVICE_BASE;
    if (!IsValidDecodeServiceBase(environmentValue))
        throw CException(std::string(DECODE_SERVICE_BASE_VARIABLE) + " is set to \"" + environmentValue +
                         "\", which is not a decoder base address. It must be " + DECODE_SERVICE_BASE_RULE +
                         ". Nothing was written.");
    return environmentValue;
}

} // namespace markhaul
