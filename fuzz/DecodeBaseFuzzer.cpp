// The decoder base from MARKHAUL_DECODE_SERVICE_BASE, and the download address made from it:
//   the variable's value (up to the first NUL, as an environment holds it) | MHSP | group name
// Whatever the rule accepts must be a well-formed base by an independent reading (the address
// parsers of the C library for IP addresses, RFC 1123 for host names), and an address built on
// it must parse back into that base, the decoder's path and the escaped group.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include <arpa/inet.h>

#include "FuzzInput.h"
#include "harvest/CHarvestDlg.h"
#include "harvest/DecodeServiceBase.h"
#include "harvest/UrlQuery.h"
#include "platform/CException.h"

using namespace markhaul;
using namespace markhaul::fuzz;

namespace {

constexpr std::string_view kDecoderPath = "/news-bin/wwwdecode";
constexpr std::int32_t kArticleNumber = 4711;

bool IsAddress(int family, std::string_view text)
{
    // Sixteen bytes hold an IPv6 address, the larger of the two families. inet_pton needs a
    // terminated string, hence the copy, and returns 1 only when the whole text parses.
    unsigned char address[16];
    return inet_pton(family, std::string(text).c_str(), address) == 1;
}

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// RFC 1123 host name; one of digits and dots alone must be an IPv4 address instead.
bool IsHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    if (host.find_first_not_of("0123456789.") == std::string_view::npos)
        return IsAddress(AF_INET, host);
    std::size_t start = 0;
    for (;;) {
        // The last label has no dot after it, so npos is brought down to the host's size and the
        // label takes the rest. A trailing dot, as in "a.", leads to one more round with an empty
        // label, which is refused.
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || !IsLetterOrDigit(label.front()) || !IsLetterOrDigit(label.back()))
            return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) { return IsLetterOrDigit(c) || c == '-'; }))
            return false;
        if (dot == host.size())
            return true;
        start = dot + 1;
    }
}

bool IsPort(std::string_view port)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The emptiness test must come first, since front() needs a character. Refusing a leading zero
    // rules out both 0 and 080; from_chars stops at the first non-digit, so 80a fails on end; a
    // number too big for unsigned fails on error, and 65536 on the last test.
    return !port.empty() && port.front() != '0' && error == std::errc() && end == port.data() + port.size() &&
           std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) && value <= 65535;
}

bool IsWellFormedBase(std::string_view base)
{
    std::string_view authority;
    if (base.starts_with("http://"))
        authority = base.substr(7);
    else if (base.starts_with("https://"))
        authority = base.substr(8);
    else
        return false;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        // For [::1]:8080 the close is at 4, the address is ::1 and the rest is :8080. Anything but
        // a colon and a port after the bracket is refused.
        if (close == std::string_view::npos || !IsAddress(AF_INET6, authority.substr(1, close - 1)))
            return false;
        const std::string_view rest = authority.substr(close + 1);
        if (rest.empty())
            return true;
        return rest.front() == ':' && IsPort(rest.substr(1));
    }
    // The split is at the first colon, so h:80:90 leaves 80:90, which is no port, and an IPv6
    // address without brackets fails too. Without a colon the host is the whole authority; a path
    // or even a closing slash then fails as part of a label.
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos && !IsPort(authority.substr(colon + 1)))
        return false;
    return IsHostName(authority.substr(0, colon));
}

// The generic syntax of RFC 3986: scheme ":" "//" authority path [ "?" query ] [ "#" fragment ].
void CheckParsesBack(std::string_view base, std::string_view address, std::string_view query)
{
    const std::size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos || address.substr(0, schemeEnd + 3) != base.substr(0, schemeEnd + 3))
        Finding("the address does not keep the base's scheme");
    const std::string_view afterScheme = address.substr(schemeEnd + 3);
    const std::size_t authorityEnd = std::min(afterScheme.find_first_of("/?#"), afterScheme.size());
    const std::string_view authority = afterScheme.substr(0, authorityEnd);
    // The scheme check has shown that base reaches this far, so substr cannot throw. An @ would
    // turn what stands before it into user information and the text after it into the host.
    if (authority != base.substr(schemeEnd + 3) || authority.find('@') != std::string_view::npos)
        Finding("the address's authority is not the base's host and port");
    const std::string_view rest = afterScheme.substr(authorityEnd);
    // A # left unescaped in the group would end the query there and cut off the article number.
    if (rest.find('#') != std::string_view::npos)
        Finding("the address has a fragment");
    const std::size_t question = rest.find('?');
    if (question == std::string_view::npos || rest.substr(0, question) != kDecoderPath)
        Finding("the address's path is not the decoder's");
    if (rest.substr(question + 1) != query)
        Finding("the address's query is not the escaped group and number");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // There is no flags byte and no size check: SplitParts returns at least one part, so parts[0]
    // exists even for empty input. A second separator stays inside the group.
    const std::vector<std::string_view> parts =
        SplitParts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    const std::string value(parts[0].substr(0, parts[0].find('\0')));
    // The default stands in only when there is no separator; an empty group after one is tested as
    // empty.
    const std::string group(parts.size() > 1 ? parts[1] : "alt.test");

    const bool valid = IsValidDecodeServiceBase(value);
    std::string base;
    try {
        // The run must agree with the rule both ways: a throw is allowed only for a value the rule
        // refuses, a return only for one it accepts.
        base = DecodeServiceBaseForRun(value.c_str());
    } catch (const CException& refusal) {
        if (valid)
            Finding("a base the rule accepts was refused for the run");
        if (refusal.GetErrorMessage().find(kDecodeServiceBaseVariable) == std::string::npos)
            Finding("a refusal that does not name the variable");
        return 0;
    }
    if (!valid)
        Finding("a base the rule refuses was taken for the run");
    if (base != value)
        Finding("the run's base is not the variable's value");
    // Checked in this direction only: the rule may refuse a base that IsWellFormedBase would take.
    if (!IsWellFormedBase(base))
        Finding("the rule accepted a base that is not well formed");

    const std::string address = BuildDownloadAddress(base, group, kArticleNumber);
    CheckParsesBack(base, address, PercentEncodeQuery(group) + "/" + std::to_string(kArticleNumber));
    return 0;
}
