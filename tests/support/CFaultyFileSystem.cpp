/*
 * Stands in front of another file system and decides for each counted operation whether it goes
 * through or returns a planned failure. The operations first pass through Meet, which logs the
 * call, advances the matching rules and yields the error to return, if one is due. Operations that
 * take a handle find their file through m_names, filled by the two open calls and emptied by
 * Close. Write has a second check, the byte limits, which can let part of the data through before
 * failing.
 */
#include "support/CFaultyFileSystem.h"

#include <algorithm>
#include <cerrno>

#include "platform/FailureText.h"
#include "platform/PathText.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace markhaul::test {

void CFaultyFileSystem::FailCall(Operation operation, int nth, Error error, std::string file, int times)
{
    // The range is inclusive: nth 3 with times 2 gives 3 to 4. The comparison avoids an overflow
    // when times is INT_MAX, as FailEveryCall passes it; last is then INT_MAX, which leaves the
    // rule without a practical end.
    const int last = times > INT_MAX - nth ? INT_MAX : nth + times - 1;
    m_rules.push_back({operation, std::move(file), nth, last, error});
}

void CFaultyFileSystem::FailWriteAfter(std::uint64_t bytes, Error error, std::string file)
{
    m_limits.push_back({std::move(file), bytes, error, {}});
}

int CFaultyFileSystem::Calls(Operation operation, const std::string& file) const
{
    // Counts from the log rather than from the rules, so calls made before a rule was added, or
    // matching none, are included.
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& call) {
        return call.operation == operation && Picks(file, call.file);
    }));
}

Failure CFaultyFileSystem::FailureOf(Error error)
{
#ifdef _WIN32
    switch (error) {
    case Error::DiskFull:
        return {CFileException::diskFull, ERROR_DISK_FULL};
    case Error::IoError:
        return {CFileException::hardIO, ERROR_IO_DEVICE};
    case Error::AccessDenied:
        return {CFileException::accessDenied, ERROR_ACCESS_DENIED};
    case Error::SharingViolation:
        return {CFileException::sharingViolation, ERROR_SHARING_VIOLATION};
    }
#else
    switch (error) {
    case Error::DiskFull:
        return {CFileException::diskFull, ENOSPC};
    case Error::IoError:
        return {CFileException::hardIO, EIO};
    case Error::AccessDenied:
        return {CFileException::generic, EACCES};
    case Error::SharingViolation:
        return {CFileException::lockViolation, 0}; // as a held text file's lock says
    }
#endif
    // Reached only by a value outside the enumeration, as the cases above all return.
    return {CFileException::generic, 0};
}

std::string CFaultyFileSystem::CauseOf(Error error) { return FailureText(FailureOf(error)); }

bool CFaultyFileSystem::Picks(const std::string& wanted, const std::string& file)
{
    // Compares just the end: "a.txt" picks "dir/A.TXT" and also "data.txt". Put a separator in
    // front to pin down a whole name.
    return wanted.empty() || AsciiUpper(file).ends_with(AsciiUpper(wanted));
}

const CFaultyFileSystem::Error* CFaultyFileSystem::Meet(Operation operation, const std::string& file)
{
    m_calls.push_back({operation, file});
    const Error* error = nullptr;
    for (CallRule& rule : m_rules) {
        if (rule.operation != operation || !Picks(rule.file, file))
            continue;
        // Counted even when an earlier rule has already supplied the error, so the numbering of
        // one rule does not depend on the others. Among rules due at the same call the one added
        // first wins.
        ++rule.seen;
        if (error == nullptr && rule.seen >= rule.first && rule.seen <= rule.last)
            error = &rule.error;
    }
    if (error != nullptr)
        ++m_nFailures;
    // Points into m_rules, so it holds until the next FailCall, which may move the rules.
    return error;
}

const std::string& CFaultyFileSystem::NameOf(Handle file) const
{
    // Static, so that a reference can be returned for a handle that was not opened here or is
    // already closed.
    static const std::string unknown;
    const auto it = m_names.find(file);
    return it != m_names.end() ? it->second : unknown;
}

// Just passed on: rules, limits and counts carry over from one run to the next.
void CFaultyFileSystem::BeginRun() { m_inner.BeginRun(); }

Expected<IFileSystem::Handle> CFaultyFileSystem::OpenBinary(const std::string& name, unsigned flags)
{
    if (const Error* error = Meet(Operation::OpenBinary, name))
        return FailureOf(*error);
    Expected<Handle> opened = m_inner.OpenBinary(name, flags);
    // Remembered only after a successful open, under the name the caller used, as that is what
    // rules are matched against.
    if (opened)
        m_names[opened.value()] = name;
    return opened;
}

Expected<std::uint32_t> CFaultyFileSystem::ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer)
{
    if (const Error* error = Meet(Operation::ReadAt, NameOf(file)))
        return FailureOf(*error);
    return m_inner.ReadAt(file, position, buffer);
}

Expected<std::uint64_t> CFaultyFileSystem::GetLength(Handle file)
{
    if (const Error* error = Meet(Operation::GetLength, NameOf(file)))
        return FailureOf(*error);
    return m_inner.GetLength(file);
}

Expected<IFileSystem::TextFile> CFaultyFileSystem::OpenText(const std::string& name, unsigned flags)
{
    if (const Error* error = Meet(Operation::OpenText, name))
        return FailureOf(*error);
    Expected<TextFile> opened = m_inner.OpenText(name, flags);
    if (opened)
        m_names[opened.value().handle] = name;
    return opened;
}

Expected<std::size_t> CFaultyFileSystem::Read(Handle file, std::span<char> buffer)
{
    if (const Error* error = Meet(Operation::Read, NameOf(file)))
        return FailureOf(*error);
    return m_inner.Read(file, buffer);
}

Expected<void> CFaultyFileSystem::Write(Handle file, std::string_view bytes)
{
    const std::string& name = NameOf(file);
    if (const Error* error = Meet(Operation::Write, name))
        return FailureOf(*error);
    for (WriteLimit& limit : m_limits) {
        if (!Picks(limit.file, name))
            continue;
        std::uint64_t& written = limit.written[name];
        // A write that ends exactly on the mark still passes. With a limit of 10 and 8 bytes
        // written, a write of 5 puts 2 bytes in the file, sets the count to 10 and fails.
        if (written + bytes.size() <= limit.bytes) {
            written += bytes.size();
            continue;
        }
        const std::string_view fits = bytes.substr(0, static_cast<std::size_t>(limit.bytes - written));
        written = limit.bytes;
        ++m_nFailures;
        // A real failure of the inner file system is reported in place of the planned one.
        if (Expected<void> written = m_inner.Write(file, fits); !written)
            return written;
        return FailureOf(limit.error);
    }
    return m_inner.Write(file, bytes);
}

Expected<void> CFaultyFileSystem::SeekToEnd(Handle file)
{
    if (const Error* error = Meet(Operation::SeekToEnd, NameOf(file)))
        return FailureOf(*error);
    return m_inner.SeekToEnd(file);
}

Expected<void> CFaultyFileSystem::Close(Handle file)
{
    const Error* error = Meet(Operation::Close, NameOf(file));
    // The error stays valid after this, as it points into m_rules and not into m_names. The inner
    // Close runs whatever Meet said, so a planned failure leaks no handle.
    m_names.erase(file);
    Expected<void> closed = m_inner.Close(file);
    if (error != nullptr)
        return FailureOf(*error);
    return closed;
}

std::vector<std::string> CFaultyFileSystem::ListBySuffix(std::string_view directory, std::string_view suffix)
{
    // The return type has no room for a failure, so a failed listing looks like an empty
    // directory; Failures() still counts it.
    if (Meet(Operation::ListBySuffix, std::string(directory)) != nullptr)
        return {};
    return m_inner.ListBySuffix(directory, suffix);
}

} // namespace markhaul::test
