#pragma once

#include <string>
#include <string_view>

namespace markhaul {

// Percent-encodes (upper-case hex) every byte that may not stand in the query of a URL
// (RFC 3986: query = *( pchar / "/" / "?" )); letters, digits and -._~!$&'()*+,;=:@/? stay.
std::string PercentEncodeQuery(std::string_view text);

} // namespace markhaul
