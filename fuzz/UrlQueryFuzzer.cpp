// The escaping of a group name into the query of a download address:
//   the name's bytes, all of them
// The result holds only bytes a query may carry (RFC 3986: unreserved, sub-delims, ":", "@",
// "/", "?", and "%" with two upper-case hex digits), every byte that may stand stays as it is,
// and decoding the result gives the name back.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "harvest/UrlQuery.h"

using namespace markhaul;
using namespace markhaul::fuzz;

namespace {

// Written out from the RFC rather than taken from the escaping code, so that the two are compared.
bool MayStandInQuery(unsigned char c)
{
    constexpr std::string_view kOthers = "-._~!$&'()*+,;=:@/?";
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           kOthers.find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::string query = PercentEncodeQuery(name);

    std::string decoded;
    decoded.reserve(name.size());
    std::size_t escaped = 0;
    for (std::size_t i = 0; i < query.size(); ++i) {
        const char c = query[i];
        if (c != '%') {
            if (!MayStandInQuery(static_cast<unsigned char>(c)))
                Finding("a byte that may not stand in a query was left unescaped");
            decoded += c;
            continue;
        }
        const int high = i + 1 < query.size() ? UpperHexValue(query[i + 1]) : -1;
        const int low = i + 2 < query.size() ? UpperHexValue(query[i + 2]) : -1;
        if (high < 0 || low < 0)
            Finding("a % not followed by two upper-case hex digits");
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        if (MayStandInQuery(byte))
            Finding("a byte that may stand in a query was escaped");
        decoded += static_cast<char>(byte);
        ++escaped;
        i += 2;
    }
    if (decoded != name)
        Finding("the escaped query does not decode to the name");
    if (query.size() != name.size() + 2 * escaped)
        Finding("the escaped query is not the name with each escaped byte as three");
    return 0;
}
