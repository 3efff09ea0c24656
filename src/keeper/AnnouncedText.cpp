#include "keeper/AnnouncedText.h"

#include "clipboard/KeeperProtocol.h"

#include <array>
#include <cstdint>
#include <optional>

namespace markhaul::keeper {
namespace {

// Fills buffer from read until it is full or the input ends; false on a read error.
bool ReadUpTo(const ByteReader& read, char* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const std::ptrdiff_t n = read(buffer + got, size - got);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

ReceivedText Refused(std::string reason) { return ReceivedText{false, {}, std::move(reason)}; }

std::string Received(std::uint64_t got, std::uint64_t announced)
{
    return "the clipboard keeper received " + std::to_string(got) + " of " + std::to_string(announced) +
           " bytes of the text";
}

} // namespace

ReceivedText ReadAnnouncedText(const ByteReader& read, std::uint64_t limit)
{
    constexpr const char* kUnreadable = "the clipboard keeper could not read the text";
    std::array<char, kLengthBytes> header{};
    std::size_t got = 0;
    if (!ReadUpTo(read, header.data(), header.size(), got))
        return Refused(kUnreadable);
    const std::uint64_t announced = DecodeLength(std::string_view(header.data(), got));
    if (got < kLengthBytes)
        return Refused(Received(0, announced));
    if (announced > limit)
        return Refused("the clipboard keeper was announced " + std::to_string(announced) +
                       " bytes, more than its limit of " + std::to_string(limit));

    // Mapped, not filled: a launcher that announces much and sends little costs no more than it sent.
    std::optional<CTextBuffer> buffer =
        announced <= SIZE_MAX ? CTextBuffer::Make(static_cast<std::size_t>(announced)) : std::nullopt;
    if (!buffer)
        return Refused("the clipboard keeper could not get memory for the " + std::to_string(announced) +
                       " bytes of the text");
    std::size_t filled = 0;
    if (!ReadUpTo(read, buffer->GetData(), buffer->GetSize(), filled))
        return Refused(kUnreadable);
    std::uint64_t total = filled;
    if (filled == buffer->GetSize()) {
        // Past the announced length only the count matters, for the refusal.
        std::array<char, 4096> excess;
        for (;;) {
            const std::ptrdiff_t n = read(excess.data(), excess.size());
            if (n < 0)
                return Refused(kUnreadable);
            if (n == 0)
                break;
            total += static_cast<std::uint64_t>(n);
        }
    }
    if (total != announced)
        return Refused(Received(total, announced));
    return ReceivedText{true, std::move(*buffer), {}};
}

} // namespace markhaul::keeper
