// Runs one operation of the core, without a window, for the ladder script to measure from
// outside (wall time, strace, /usr/bin/time). Prints one line of key=value results.
//
//   markhaul-bench idle                  only what every run of this program costs
//   markhaul-bench discover DATA_DIR     open the catalogue and discover the groups
//   markhaul-bench harvest WORK_DIR [--verify] [--pass-on]
//                                        the whole run, as the window starts it
//   markhaul-bench read FILE...          read every file once through one buffer
//   markhaul-bench write LIST JOURNAL WORK_DIR
//                                        write LIST's bytes as WORK_DIR/actuallist.txt and
//                                        append JOURNAL's to WORK_DIR/processed.txt
//   markhaul-bench floor LIST JOURNAL WORK_DIR FILE...
//                                        read, then write, in one process
//
// The harvest runs in WORK_DIR, reads its Markhaul.ini and writes its report files there. The
// clipboard text goes to the tests' recording host, which keeps two copies of it (its call log
// and its clipboard); --pass-on swaps in a host that, like a real one, hands the text on and
// keeps none, to show the core's own memory. --verify adds a hash of the address list after
// the timed part, for checking against what the generator expects.
//
// read is a second I/O floor beside cat: cat allocates and frees a buffer per file, which on a
// machine with costly page faults weighs more than the reading itself.
//
// write is the floor of the harvest's output: the bytes of a run's two files (copies of its list
// and journal section), written into the same two files as a minimal program would, one open
// each and a few large writes, the journal appended. The bytes are loaded first; ms= is the
// writing alone, from the first open to the last close.
//
// floor is what the whole run is measured against: every file the run reads, read once through
// one buffer, then the two outputs written as write does. ms= is both, from the first open to
// the last close; load_ms= is the loading of the outputs' bytes before it, which a caller timing
// the process from outside takes away.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "LadderData.h"
#include "harvest/CHarvestDlg.h"
#include "platform/posix/CPosixFileSystem.h"
#include "store/CGroupCatalog.h"
#include "support/RecordingHost.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User and system time of the process so far: steadier than wall time on a busy machine.
double CpuMilliseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::size_t CountLines(std::string_view text)
{
    std::size_t lines = 0;
    for (const char *at = text.data(), *end = at + text.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr; ++at)
        ++lines;
    return lines;
}

// Records every call as the recording host does, but keeps only the clipboard text's length and
// line count; walking the text once is what a real host does when it converts it.
class PassOnHost : public markhaul::test::RecordingHost {
public:
    void PublishClipboardText(std::span<const std::string_view> pieces) override
    {
        passedOn = 0;
        lines = 0;
        for (std::string_view piece : pieces) {
            passedOn += piece.size();
            lines += CountLines(piece);
        }
        calls.push_back("clipboard (" + std::to_string(passedOn) + " bytes passed on)");
    }

    std::size_t passedOn = 0;
    std::size_t lines = 0;
};

int Discover(const std::string& dataDir)
{
    const auto start = Clock::now();
    markhaul::CPosixFileSystem fileSystem;
    markhaul::CGroupCatalog catalog(fileSystem);
    catalog.SetDirectory(dataDir);
    catalog.Open();
    std::vector<std::string> names;
    std::vector<std::uint32_t> ids;
    const std::int32_t groups = catalog.DiscoverGroups(names, ids);
    catalog.Close();
    const double ms = MillisecondsSince(start);
    std::printf("mode=discover groups=%d ms=%.3f\n", groups, ms);
    return groups > 0 ? 0 : 1;
}

int Harvest(const std::string& workDir, bool verify, bool passOn)
{
    std::filesystem::current_path(workDir);
    auto* passOnHost = passOn ? new PassOnHost : nullptr;
    std::unique_ptr<markhaul::test::RecordingHost> host(passOn ? passOnHost : new markhaul::test::RecordingHost);
    markhaul::CPosixFileSystem fileSystem;
    markhaul::CHarvestDlg dlg(*host, fileSystem);

    const auto start = Clock::now();
    dlg.OnInitDialog();
    dlg.OnTimer(markhaul::CHarvestDlg::TIMER_START);
    const double ms = MillisecondsSince(start);
    const double cpuMs = CpuMilliseconds();

    const auto groups = std::count(host->calls.begin(), host->calls.end(), "pump");
    const std::size_t clipboard = passOn ? passOnHost->passedOn : host->clipboard.size();
    const std::size_t articles = passOn ? passOnHost->lines : CountLines(host->clipboard);
    std::printf("mode=harvest groups=%ld articles=%zu clipboard=%zu ms=%.3f cpu_ms=%.1f", static_cast<long>(groups),
                articles, clipboard, ms, cpuMs);
    if (verify) {
        markhaul::bench::UrlListHash hash;
        const markhaul::CStringArray& urls = dlg.GetUrls();
        for (std::size_t i = 0; i < urls.GetSize(); ++i)
            hash.Add(std::string(urls[i]));
        std::printf(" urlhash=%016llx", static_cast<unsigned long long>(hash.Value()));
    }
    std::printf("\n");
    // Anything the run had to tell the user means the figures are not of a clean run.
    for (const std::string& call : host->calls)
        if (call.rfind("message ", 0) == 0) {
            std::fprintf(stderr, "markhaul-bench: the run showed a %s\n", call.c_str());
            return 1;
        }
    return 0;
}

// Bytes read from every file through one buffer.
std::uint64_t ReadThrough(int count, char** files)
{
    std::vector<char> buffer(128 * 1024);
    std::uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = ::open(files[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error(std::string("cannot open ") + files[i]);
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += static_cast<std::uint64_t>(n);
        ::close(fd);
    }
    return total;
}

int ReadAll(int count, char** files)
{
    const std::uint64_t total = ReadThrough(count, files);
    std::printf("mode=read files=%d bytes=%llu\n", count, static_cast<unsigned long long>(total));
    return 0;
}

std::string Load(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Chunks large enough that a call's own cost does not count, small enough to be "a few".
constexpr std::size_t kWriteChunk = 4 * 1024 * 1024;

bool WriteWhole(const std::string& path, int flags, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kWriteChunk));
        ok = n > 0;
        if (ok)
            bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 && ok;
}

void WriteOutputs(const std::string& list, const std::string& journal, const std::string& workDir)
{
    if (!WriteWhole(workDir + "/actuallist.txt", O_TRUNC, list) ||
        !WriteWhole(workDir + "/processed.txt", O_APPEND, journal))
        throw std::runtime_error("cannot write into " + workDir);
}

int WriteFloor(const char* listFrom, const char* journalFrom, const std::string& workDir)
{
    const std::string list = Load(listFrom);
    const std::string journal = Load(journalFrom);
    const auto start = Clock::now();
    WriteOutputs(list, journal, workDir);
    const double ms = MillisecondsSince(start);
    std::printf("mode=write bytes=%zu ms=%.3f\n", list.size() + journal.size(), ms);
    return 0;
}

int ReadWriteFloor(const char* listFrom, const char* journalFrom, const std::string& workDir, int count, char** files)
{
    const auto loadStart = Clock::now();
    const std::string list = Load(listFrom);
    const std::string journal = Load(journalFrom);
    const double loadMs = MillisecondsSince(loadStart);
    const auto start = Clock::now();
    const std::uint64_t read = ReadThrough(count, files);
    WriteOutputs(list, journal, workDir);
    const double ms = MillisecondsSince(start);
    std::printf("mode=floor files=%d read=%llu written=%zu load_ms=%.3f ms=%.3f\n", count,
                static_cast<unsigned long long>(read), list.size() + journal.size(), loadMs, ms);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "idle" && argc == 2) {
            std::printf("mode=idle\n");
            return 0;
        }
        if (mode == "read" && argc >= 3)
            return ReadAll(argc - 2, argv + 2);
        if (mode == "write" && argc == 5)
            return WriteFloor(argv[2], argv[3], argv[4]);
        if (mode == "floor" && argc >= 6)
            return ReadWriteFloor(argv[2], argv[3], argv[4], argc - 5, argv + 5);
        if (mode == "discover" && argc == 3)
            return Discover(argv[2]);
        if (mode == "harvest" && argc >= 3) {
            bool verify = false;
            bool passOn = false;
            bool known = true;
            for (int i = 3; i < argc; ++i) {
                const std::string option = argv[i];
                verify |= option == "--verify";
                passOn |= option == "--pass-on";
                known &= option == "--verify" || option == "--pass-on";
            }
            if (known)
                return Harvest(argv[2], verify, passOn);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "markhaul-bench: %s\n", e.what());
        return 1;
    }
    std::fputs("usage: markhaul-bench idle | discover DATA_DIR | harvest WORK_DIR [--verify] [--pass-on]"
               " | read FILE... | write LIST JOURNAL WORK_DIR | floor LIST JOURNAL WORK_DIR FILE...\n",
               stderr);
    return 2;
}
