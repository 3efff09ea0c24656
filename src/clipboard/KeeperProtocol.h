#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the launcher (CClipboardKeeper) and the keeper executable agree on. Both sides include
// this header, so the two can never drift apart.
namespace markhaul::keeper {

inline constexpr std::string_view kExecutableName = "markhaul-clipboard-keeper";
// The keeper refuses to run without it, so that starting it by hand does not wait on fd 3.
inline constexpr std::string_view kServeArgument = "--serve-clipboard";

// The launcher writes the text's length, then the UTF-8 text, to this descriptor and closes it.
// The keeper takes the clipboard only when exactly that many bytes came: a text cut short by a
// timeout or a launcher that died is never published.
inline constexpr int kDataFd = 3;
inline constexpr std::size_t kLengthBytes = 8; // unsigned, little-endian

inline std::string EncodeLength(std::uint64_t length)
{
    std::string bytes(kLengthBytes, '\0');
    for (std::size_t i = 0; i < kLengthBytes; ++i)
        bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return bytes;
}

inline std::uint64_t DecodeLength(std::string_view bytes)
{
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < kLengthBytes && i < bytes.size(); ++i)
        length |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return length;
}
// The keeper answers on this one: kOwned, or kRefused followed by the reason and a newline.
inline constexpr int kStatusFd = 4;
inline constexpr std::string_view kOwned = "OK\n";
inline constexpr std::string_view kRefused = "ERR ";

// The launcher gives up waiting for a reply after this long.
inline constexpr int kConfirmTimeoutMs = 5000;
// A keeper not ready to take the clipboard this long after its start refuses instead: the launcher
// could give up while the take is under way, and the user would lose what they had copied for a
// list they were told had not arrived.
inline constexpr int kLatestTakeMs = kConfirmTimeoutMs - 1000;
// A keeper that has not taken the clipboard by then ends itself: nobody is waiting for it any more.
inline constexpr unsigned kStartupLimitSeconds = 10;

} // namespace markhaul::keeper
