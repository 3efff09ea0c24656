// The real Markhaul executable where Qt could not open a window: it must run in the terminal,
// not abort with a core dump.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/CChildProcess.h"
#include "support/HarvestScenario.h"
#include "support/TempDir.h"

namespace markhaul::test {
namespace {

namespace fs = std::filesystem;

// A display number no X server listens on here.
std::string UnusedDisplay()
{
    // A number counts as used when either its socket or its lock file exists, so the first one
    // from 213 to 299 with neither is taken.
    for (int n = 213; n < 300; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return ":" + std::to_string(n);
    // Each number in the range is in use.
    return {};
}

struct NoDisplayCase {
    const char* name;
    // Laid over an environment without any display; a row lists just what it sets differently.
    EnvChanges env;
    std::string reason;
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// Runs the whole program on a scenario and checks that the lack of a display costs nothing but the
// clipboard: the list and the journal must be there although the exit status is 1.
TEST_P(NoDisplay, RunsInTheTerminalAndFailsOnlyAtTheClipboard)
{
    const NoDisplayCase& c = GetParam();
    TempDir dir;
    const ScenarioOutputs expected = WriteScenario(Scenario::Marked, dir.Path());

    // nullopt removes a variable. Without these the child would inherit the desktop of whoever
    // runs the tests and could open a window.
    EnvChanges env{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
    for (const auto& [name, value] : c.env)
        env[name] = value;
    const ProcessResult result = RunProcess(MARKHAUL_EXE, {}, dir.Path(), env);

    // The exit code means something only for a process that ended by itself, so a death by signal
    // stops the test here and shows the child's output.
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << (result.coreDumped ? " (core dumped)" : "")
                               << "\n"
                               << result.err;
    EXPECT_EQ(result.exitCode, 1);
    // Compared whole, so an additional line on standard error, such as a warning from Qt, fails
    // the test too.
    EXPECT_EQ(result.err, "Markhaul: please wait, loading and analyzing agent database\n"
                          "Markhaul: error: The addresses could not be put on the clipboard: no display (" +
                              c.reason + ").\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadBytes(dir / "actuallist.txt"), expected.list);
    const std::string journal = ReadBytes(dir / "processed.txt");
    // The journal is searched line by line, not compared whole. The appended line end keeps an
    // expected line from matching the start of a longer one.
    for (const std::string& line : expected.journalLines)
        EXPECT_NE(journal.find(line + "\r\n"), std::string::npos) << line;
}

TEST(NoDisplayDecoderBase, ARefusedValueIsAnErrorNamingTheVariableAndNothingIsWritten)
{
    TempDir dir;
    WriteScenario(Scenario::Marked, dir.Path());
    const EnvChanges env{{"DISPLAY", std::nullopt},
                         {"WAYLAND_DISPLAY", std::nullopt},
                         {"QT_QPA_PLATFORM", std::nullopt},
                         {"MARKHAUL_DECODE_SERVICE_BASE", "webdecode.example.net"}};
    const ProcessResult result = RunProcess(MARKHAUL_EXE, {}, dir.Path(), env);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 1);
    // rfind from position 0 can match only at the start, so 0 means the output begins with this
    // text; what follows it is left open.
    EXPECT_EQ(result.err.rfind("Markhaul: please wait, loading and analyzing agent database\n"
                               "Markhaul: error: MARKHAUL_DECODE_SERVICE_BASE is set to \"webdecode.example.net\", "
                               "which is not a decoder base address. It must be http:// or https://",
                               0),
              0u)
        << result.err;
    EXPECT_FALSE(fs::exists(dir / "actuallist.txt"));
    EXPECT_FALSE(fs::exists(dir / "processed.txt"));
}

// Looked up once, so the row's DISPLAY and the reason it expects name the same number.
const std::string kUnused = UnusedDisplay();

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDisplay,
    ::testing::Values(
        NoDisplayCase{"display_unset", {}, "DISPLAY is not set"},
        NoDisplayCase{"display_empty", {{"DISPLAY", ""}}, "DISPLAY is not set"},
        NoDisplayCase{"display_unreachable", {{"DISPLAY", kUnused}}, "cannot connect to the X display " + kUnused},
        NoDisplayCase{"xcb_requested", {{"QT_QPA_PLATFORM", "xcb"}}, "QT_QPA_PLATFORM is xcb, and DISPLAY is not set"}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace markhaul::test
