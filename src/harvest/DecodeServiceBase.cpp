#include "harvest/DecodeServiceBase.h"

#include "DecodeService.h"
#include "platform/CException.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace markhaul {
namespace {

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsAddress(int family, const std::string& text)
{
    unsigned char address[16];
    return ::inet_pton(family, text.c_str(), address) == 1;
}

bool IsHostName(std::string_view host)
{
    // Digits and dots alone would be taken for an IPv4 address by every download tool.
    if (host.find_first_not_of("0123456789.") == std::string_view::npos)
        return IsAddress(AF_INET, std::string(host));
    if (host.size() > 253)
        return false;
    for (std::size_t start = 0;;) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || !IsAsciiAlnum(label.front()) || !IsAsciiAlnum(label.back()))
            return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) { return IsAsciiAlnum(c) || c == '-'; }))
            return false;
        if (dot == host.size())
            return true;
        start = dot + 1;
    }
}

bool IsPort(std::string_view port)
{
    if (port.empty() || port.size() > 5 || port.front() == '0')
        return false;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    return error == std::errc() && end == port.data() + port.size() && value <= 65535;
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
        // inet_pton alone would accept nothing else either, but a zone ("%eth0") must not slip by.
        hostValid = host.find_first_not_of("0123456789ABCDEFabcdef:.") == std::string_view::npos &&
                    IsAddress(AF_INET6, std::string(host));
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
