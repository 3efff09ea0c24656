#pragma once

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "platform/IFileSystem.h"

namespace markhaul::test {

// Passes every call to another file system and makes chosen ones fail as a failing disk would:
// the Nth call of an operation, or a write once a number of bytes went to a file. Files are
// picked by the end of the name they were opened by (ASCII case ignored); an empty name picks
// every file. A call that fails does not reach the other file system, except Close, which
// always releases the handle, and a write cut short, whose first bytes do land.
class CFaultyFileSystem : public IFileSystem {
public:
    enum class Operation { OpenBinary, ReadAt, GetLength, OpenText, Read, Write, SeekToEnd, Close, ListBySuffix };
    enum class Error { DiskFull, IoError, AccessDenied, SharingViolation };

    explicit CFaultyFileSystem(IFileSystem& inner) : m_inner(inner) {}

    // Fails calls nth, nth + 1, ... nth + times - 1 (counted from 1, from now on) of operation
    // on the file.
    void FailCall(Operation operation, int nth, Error error, std::string file = {}, int times = 1);
    void FailEveryCall(Operation operation, Error error, std::string file = {})
    {
        FailCall(operation, 1, error, std::move(file), INT_MAX);
    }
    // Writes to the file go through until bytes in total have been written to it; the write
    // that would pass that mark writes what still fits and fails.
    void FailWriteAfter(std::uint64_t bytes, Error error, std::string file = {});

    // Calls of operation on the file so far, failed ones included.
    int Calls(Operation operation, const std::string& file = {}) const;
    int Failures() const { return m_nFailures; }

    // What the platform says when a call fails with error.
    static Failure FailureOf(Error error);
    static std::string CauseOf(Error error);

    void BeginRun() override;
    bool HasShareModes() const override { return m_inner.HasShareModes(); }
    Expected<Handle> OpenBinary(const std::string& name, unsigned flags) override;
    Expected<std::uint32_t> ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer) override;
    Expected<std::uint64_t> GetLength(Handle file) override;
    Expected<TextFile> OpenText(const std::string& name, unsigned flags) override;
    Expected<std::size_t> Read(Handle file, std::span<char> buffer) override;
    Expected<void> Write(Handle file, std::string_view bytes) override;
    Expected<void> SeekToEnd(Handle file) override;
    Expected<void> Close(Handle file) override;
    std::vector<std::string> ListBySuffix(std::string_view directory, std::string_view suffix) override;
    // Never fails and is not counted: it only names files for messages.
    Location Locate(std::string_view name) override { return m_inner.Locate(name); }

private:
    struct CallRule {
        Operation operation;
        std::string file;
        int first;
        int last;
        Error error;
        int seen = 0;
    };
    struct WriteLimit {
        std::string file;
        std::uint64_t bytes;
        Error error;
        std::map<std::string, std::uint64_t> written; // per file name
    };
    struct Call {
        Operation operation;
        std::string file;
    };

    // Records the call; the error it must fail with, when a rule says so.
    const Error* Meet(Operation operation, const std::string& file);
    const std::string& NameOf(Handle file) const;
    static bool Picks(const std::string& wanted, const std::string& file);

    IFileSystem& m_inner;
    std::vector<CallRule> m_rules;
    std::vector<WriteLimit> m_limits;
    std::vector<Call> m_calls;
    std::map<Handle, std::string> m_names;
    int m_nFailures = 0;
};

} // namespace markhaul::test
