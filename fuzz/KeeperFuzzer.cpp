// The keeper's reading of its input, any byte stream in any pieces:
//   flags byte | the stream | MHSP | the pieces, one byte each
// A piece byte of 0xFF makes that read fail; any other gives the next read at most that many
// bytes, 0 meaning all that is left. Once the piece bytes are used up, each read gets what it
// asks for. flags: bit 7 clear gives a limit of (flags & 0x7F) * 512 bytes, set one of 512 KiB,
// which a stream of at most 64 KiB never reaches.
// The text is taken only when it came whole, exactly as announced and then the end; the
// reader is never asked for more after the end or an error, and always into a buffer as large
// as it says.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "FuzzInput.h"
#include "keeper/AnnouncedText.h"

using namespace markhaul;
using namespace markhaul::fuzz;

namespace {

constexpr std::uint8_t kFailingPiece = 0xFF;

class PiecedStream {
public:
    PiecedStream(std::string_view bytes, std::string_view pieces) : m_bytes(bytes), m_pieces(pieces) {}

    Expected<std::size_t> Read(char* buffer, std::size_t capacity)
    {
        if (m_bEnded)
            Finding("the reader was asked for more after the end or an error");
        if (capacity == 0)
            Finding("a read of no bytes, which cannot be told from the end");
        // The whole buffer must be there, not only the part this read fills.
        static_cast<void>(*static_cast<volatile char*>(buffer + capacity - 1));

        std::size_t wanted = capacity;
        if (!m_pieces.empty()) {
            const auto piece = static_cast<std::uint8_t>(m_pieces.front());
            m_pieces.remove_prefix(1);
            if (piece == kFailingPiece) {
                m_bEnded = true;
                m_bFailed = true;
                return Failure{CFileException::hardIO, 0};
            }
            if (piece != 0)
                wanted = std::min<std::size_t>(wanted, piece);
        }
        const std::size_t given = std::min(wanted, m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, given);
        m_position += given;
        if (given == 0)
            m_bEnded = true;
        return given;
    }

    bool Failed() const { return m_bFailed; }

private:
    std::string_view m_bytes;
    std::string_view m_pieces;
    std::size_t m_position = 0;
    bool m_bEnded = false;
    bool m_bFailed = false;
};

std::uint64_t AnnouncedLength(std::string_view stream)
{
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 8; ++i)
        length |= std::uint64_t{static_cast<unsigned char>(stream[i])} << (8 * i);
    return length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto [flags, parts] = Cut(data, size, 2);
    const std::string_view stream = parts[0];
    const std::uint64_t limit = (flags & 0x80) != 0 ? 512 * 1024 : std::uint64_t{flags & 0x7Fu} * 512;

    PiecedStream input(stream, parts.size() > 1 ? parts[1] : std::string_view());
    const Expected<std::string, keeper::Refusal> received = keeper::ReadAnnouncedText(
        [&input](char* buffer, std::size_t capacity) { return input.Read(buffer, capacity); }, limit);

    const bool whole =
        stream.size() >= 8 && AnnouncedLength(stream) <= limit && stream.size() - 8 == AnnouncedLength(stream);
    // A read that fails after the whole stream came still leaves its end unknown.
    const bool shouldTake = whole && !input.Failed();
    if (received.has_value() != shouldTake)
        Finding(received ? "a text taken that was not whole and announced" : "a whole, announced text refused");
    if (received && received.value() != stream.substr(8))
        Finding("the text taken is not the bytes after the length");
    if (!received && received.error().reason.empty())
        Finding("a refused text without its reason");
    return 0;
}
