// A display server that accepts the connection and never answers: XOpenDisplay and Qt's Wayland
// connection would wait for it for ever. Markhaul must end on its own, say why and write nothing.
#include <QLibraryInfo>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/CStartWatchdog.h"
#include "support/CChildProcess.h"
#include "support/CSilentSocket.h"
#include "support/HarvestScenario.h"
#include "support/TempDir.h"

namespace markhaul::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Tells whether Qt's plugin directory holds the platform plugin, so that a machine without it
// skips the case instead of failing it.
bool PlatformPlugin(const char* file)
{
    return fs::exists(fs::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms" / file);
}

// An X display number of this test's own: its lock file taken the way X servers take it, so that
// no server started meanwhile picks the same number.
class ReservedXDisplay {
public:
    // Walks the numbers 170 to 399 and keeps the first with neither a socket nor a lock file. A
    // number that cannot be locked for whatever reason is passed over, and the constructor throws
    // when none is left.
    ReservedXDisplay()
    {
        fs::create_directories("/tmp/.X11-unix");
        for (int n = 170; n < 400; ++n) {
            const fs::path lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            // O_EXCL makes the test for an existing lock and its creation one step, so two
            // programs cannot both take the number.
            const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd < 0)
                continue;
            char pid[12];
            // Ten columns and a newline make the 11 bytes written below, and the terminator fills
            // the twelfth: process 4242 gives six blanks, "4242" and the newline.
            std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
            [[maybe_unused]] const ssize_t ignored = ::write(fd, pid, 11);
            ::close(fd);
            // Set only once the lock is held, so the destructor removes no lock file but this
            // object's own.
            m_number = n;
            m_lock = lock;
            return;
        }
        throw std::runtime_error("no free X display number between 170 and 399");
    }
    ~ReservedXDisplay() { fs::remove(m_lock); }

    std::string Name() const { return ":" + std::to_string(m_number); }
    fs::path Socket() const { return "/tmp/.X11-unix/X" + std::to_string(m_number); }

private:
    int m_number = -1;
    fs::path m_lock;
};

struct SilentCase {
    const char* name;
    bool wayland;
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class SilentDisplay : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentDisplay, EndsWithinTenSecondsSayingWhyAndWritesNothing)
{
    const SilentCase& c = GetParam();
    if (!PlatformPlugin(c.wayland ? "libqwayland-generic.so" : "libqxcb.so"))
        GTEST_SKIP() << "Qt's " << (c.wayland ? "Wayland" : "xcb") << " platform plugin is not installed";

    TempDir dir;
    WriteScenario(Scenario::Marked, dir.Path());
    // Unset, so that Markhaul's platform follows from the display variables below and not from a
    // setting inherited from the test program.
    EnvChanges env{{"QT_QPA_PLATFORM", std::nullopt}};
    // Declared before server, so the display number stays locked until the server is gone.
    std::unique_ptr<ReservedXDisplay> x;
    std::unique_ptr<CSilentSocket> server;
    std::string display;
    TempDir runtime("/tmp"); // short: a socket's path must fit in 108 bytes
    if (c.wayland) {
        server = std::make_unique<CSilentSocket>(runtime / "wayland-silent");
        env.insert({{"DISPLAY", std::nullopt},
                    {"XDG_RUNTIME_DIR", runtime.Path().string()},
                    {"WAYLAND_DISPLAY", "wayland-silent"}});
        display = "the Wayland display wayland-silent";
    } else {
        x = std::make_unique<ReservedXDisplay>();
        server = std::make_unique<CSilentSocket>(x->Socket());
        env.insert({{"DISPLAY", x->Name()}, {"WAYLAND_DISPLAY", std::nullopt}});
        display = "the X display " + x->Name();
    }

    const auto started = Clock::now();
    // The 30 seconds lie well above the ten allowed below, so a run that hangs comes back as a
    // timeout with its stacks.
    const ProcessResult run = RunProcess(MARKHAUL_EXE, {}, dir.Path(), env, std::chrono::seconds(30));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    // With no connection accepted, the failure would have another cause and the checks below would
    // prove nothing about a silent server.
    EXPECT_GE(server->Accepted(), 1) << "Markhaul never reached the silent server";
    server.reset();

    ASSERT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_LT(took, std::chrono::seconds(10));
    // The lower bound catches a run that gave up at once, say on a refused connection, and never
    // really waited.
    EXPECT_GE(took, CStartWatchdog::kDisplayWaitLimit) << "it ended before the watchdog's limit: " << Describe(run);
    EXPECT_NE(run.err.find("Markhaul: " + display +
                           " did not answer within 8 seconds; ended before the run, "
                           "nothing was written.\n"),
              std::string::npos)
        << run.err;
    // The scenario holds marked articles, so a run that had begun would have left these files.
    EXPECT_FALSE(fs::exists(dir / "actuallist.txt"));
    EXPECT_FALSE(fs::exists(dir / "processed.txt"));
}

INSTANTIATE_TEST_SUITE_P(Servers, SilentDisplay, ::testing::Values(SilentCase{"X", false}, SilentCase{"Wayland", true}),
                         [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace markhaul::test
