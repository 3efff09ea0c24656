// The real Markhaul on the X server named by DISPLAY: the window, the run, and the clipboard
// that outlives the process.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/CChildProcess.h"
#include "support/HarvestScenario.h"
#include "support/TempDir.h"

namespace markhaul::test {
namespace {

class X11Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "DISPLAY is not set: this test needs an X server (e.g. Xvfb :99 -noreset)";
    }

    // What the clipboard holds now, as xclip pastes it.
    ProcessResult Paste() const
    {
        return RunProcess("/usr/bin/xclip", {"-o", "-selection", "clipboard"}, dir.Path(), {});
    }

    // Markhaul on the X server, not on Qt's offscreen platform nor on Wayland.
    const EnvChanges onX{{"QT_QPA_PLATFORM", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    TempDir dir;
};

TEST_F(X11Run, PutsTheAddressesOnTheClipboardAndExitsCleanly)
{
    const ScenarioOutputs expected = WriteScenario(Scenario::Marked, dir.Path());
    const ProcessResult run = RunProcess(MARKHAUL_EXE, {}, dir.Path(), onX);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "actuallist.txt"), expected.list);

    const ProcessResult paste = Paste();
    ASSERT_TRUE(paste.exited);
    EXPECT_EQ(paste.exitCode, 0) << paste.err;
    EXPECT_EQ(paste.out, expected.clipboard);
    // Addresses are plain ASCII: the pasted text is the file, byte for byte.
    EXPECT_EQ(paste.out, ReadBytes(dir / "actuallist.txt"));
}

// Qt 6.4's Wayland teardown can wait for ever; whatever the toolkit does at its end, Markhaul
// must end once its work is done, with the status the run decided.
TEST_F(X11Run, EndsAfterItsWorkEvenWhenTheToolkitsTeardownNeverReturns)
{
    const ScenarioOutputs expected = WriteScenario(Scenario::Marked, dir.Path());
    EnvChanges stuck = onX;
    stuck.emplace("LD_PRELOAD", STUCK_TEARDOWN_LIB);
    const ProcessResult run = RunProcess(MARKHAUL_EXE, {}, dir.Path(), stuck, std::chrono::seconds(30));
    ASSERT_TRUE(run.exited) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(ReadBytes(dir / "actuallist.txt"), expected.list);

    const ProcessResult paste = Paste();
    EXPECT_EQ(paste.out, expected.clipboard) << Describe(paste);
}

// With a display at hand, an argument still means no run: the clipboard keeps what it held.
TEST_F(X11Run, AnArgumentLeavesTheClipboardAlone)
{
    WriteScenario(Scenario::Marked, dir.Path());
    const ProcessResult copy = RunProcess(
        "/bin/sh", {"-c", "printf 'held before' | xclip -i -selection clipboard >/dev/null 2>&1"}, dir.Path(), {});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;

    for (const char* arg : {"--help", "--version", "--bogus"}) {
        const ProcessResult run = RunProcess(MARKHAUL_EXE, {arg}, dir.Path(), onX);
        ASSERT_TRUE(run.exited) << arg;
        EXPECT_EQ(run.exitCode, std::string(arg) == "--bogus" ? 2 : 0) << arg;
        const ProcessResult paste = Paste();
        EXPECT_EQ(paste.out, "held before") << arg;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "actuallist.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "processed.txt"));
}

} // namespace
} // namespace markhaul::test
