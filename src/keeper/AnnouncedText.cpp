#include "keeper/AnnouncedText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

#include "clipboard/KeeperProtocol.h"
#include "platform/HugePages.h"

namespace markhaul::keeper {
namespace {

// Fills buffer from read until it is full or the input ends; gives how many came.
Expected<std::size_t> ReadUpTo(const ByteReader& read, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const Expected<std::size_t> n = read(buffer + got, size - got);
        if (!n)
            return n.error();
        if (n.value() == 0)
            break;
        got += n.value();
    }
    return got;
}

std::string Received(std::uint64_t got, std::uint64_t announced)
{
    return "the clipboard keeper received " + std::to_string(got) + " of " + std::to_string(announced) +
           " bytes of the text";
}

} // namespace

Expected<std::string, Refusal> ReadAnnouncedText(const ByteReader& read, std::uint64_t limit)
{
    constexpr const char* kUnreadable = "the clipboard keeper could not read the text";
    std::array<char, kLengthBytes> header{};
    const Expected<std::size_t> headerRead = ReadUpTo(read, header.data(), header.size());
    if (!headerRead)
        return Refusal{kUnreadable};
    const std::size_t got = headerRead.value();
    const std::uint64_t announced = DecodeLength(std::string_view(header.data(), got));
    if (got < kLengthBytes)
        return Refusal{Received(0, announced)};
    if (announced > limit)
        return Refusal{"the clipboard keeper was announced " + std::to_string(announced) +
                       " bytes, more than its limit of " + std::to_string(limit)};

    // Reserved once to the announced size, whose pages cost memory only as the text fills them:
    // a launcher that announces much and sends little costs no more than it sent.
    std::string text;
    try {
        text.reserve(static_cast<std::size_t>(announced));
    } catch (const std::bad_alloc&) {
        return Refusal{"the clipboard keeper could not get memory for the " + std::to_string(announced) +
                       " bytes of the text"};
    }
    // A list of megabytes: most of its pages whole huge pages, the hand-off's page faults a few.
    AdviseHugePages(text.data(), text.capacity());
    std::array<char, 64 * 1024> piece;
    std::uint64_t total = 0;
    for (;;) {
        const Expected<std::size_t> n = read(piece.data(), piece.size());
        if (!n)
            return Refusal{kUnreadable};
        if (n.value() == 0)
            break;
        total += n.value();
        // Past the announced length only the count matters, for the refusal.
        const std::uint64_t room = announced - text.size();
        text.append(piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(room, n.value())));
    }
    if (total != announced)
        return Refusal{Received(total, announced)};
    return text;
}

} // namespace markhaul::keeper
