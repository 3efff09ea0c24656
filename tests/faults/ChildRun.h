#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/RecordingHost.h"

namespace markhaul::test {

// What a run in a child process left behind.
struct ChildOutcome {
    std::vector<std::string> calls; // the recording host's calls, in order
    std::string thrown;             // empty when the run returned; else e.g. "CFileException diskFull"
    std::optional<int> exitStatus;  // what the body returned, when it returned
    std::string skipReason;         // set when the child could not become the unprivileged user
};

// The uid and gid a child takes when the test runs as root: root ignores permission bits,
// so a read-only file is only read-only to someone else.
inline constexpr unsigned kUnprivilegedId = 65534;

// Runs body in a forked child with directory as its working directory, as uid/gid 65534 when
// the test runs as root. Being another process, the child also meets the parent's locks.
// A child that crashes or fails a sanitizer check fails the calling test. body returns the
// exit status the run decided.
ChildOutcome RunInChild(const std::filesystem::path& directory, const std::function<int(RecordingHost&)>& body);

// Hands a tree to the unprivileged user (no-op unless root); symbolic links themselves.
void GiveToUnprivileged(const std::filesystem::path& root);

// Names the exception in flight the way ChildOutcome::thrown does.
std::string DescribeThrown();

} // namespace markhaul::test
