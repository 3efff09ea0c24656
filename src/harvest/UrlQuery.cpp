/*
 * Looks each byte up in a 256-entry table built at compile time, so a multi-byte character becomes
 * one %XX group per encoded byte.
 */
#include "harvest/UrlQuery.h"

#include <array>

namespace markhaul {
namespace {

constexpr std::array<bool, 256> QueryCharacters()
{
    std::array<bool, 256> allowed{};
    for (unsigned char c = 'A'; c <= 'Z'; ++c)
        allowed[c] = allowed[c + ('a' - 'A')] = true;
    for (unsigned char c = '0'; c <= '9'; ++c)
        allowed[c] = true;
    for (unsigned char c : std::string_view("-._~!$&'()*+,;=:@/?"))
        allowed[c] = true;
    return allowed;
}

constexpr std::array<bool, 256> kQueryCharacters = QueryCharacters();

} // namespace

std::string PercentEncodeQuery(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // char may be signed; uncast, 0xE9 could become a negative index.
        const auto byte = static_cast<unsigned char>(c);
        if (kQueryCharacters[byte]) {
            out += c;
        } else {
            // '%' itself is not in the table, so "%20" becomes "%2520".
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace markhaul
