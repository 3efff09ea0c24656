// The real Markhaul on the X server named by DISPLAY: the window, the run, and the clipboard
// that outlives the process.
#include "HarvestScenario.h"
#include "ProcessRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace markhaul::test {
namespace {

TEST(X11Run, PutsTheAddressesOnTheClipboardAndExitsCleanly)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "DISPLAY is not set: this test needs an X server (e.g. Xvfb :99 -noreset)";

    TempDir dir;
    const ScenarioOutputs expected = WriteScenario(Scenario::Marked, dir.Path());
    const std::map<std::string, std::optional<std::string>> env{{"QT_QPA_PLATFORM", std::nullopt},
                                                                 {"WAYLAND_DISPLAY", std::nullopt}};
    const ProcessResult run = RunProcess(MARKHAUL_EXE, {}, dir.Path(), env);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir / "actuallist.txt"), expected.list);

    const ProcessResult paste = RunProcess("/usr/bin/xclip", {"-o", "-selection", "clipboard"}, dir.Path(), {});
    ASSERT_TRUE(paste.exited);
    EXPECT_EQ(paste.exitCode, 0) << paste.err;
    EXPECT_EQ(paste.out, expected.clipboard);
    // Addresses are plain ASCII: the pasted text is the file, byte for byte.
    EXPECT_EQ(paste.out, ReadBytes(dir / "actuallist.txt"));
}

} // namespace
} // namespace markhaul::test
