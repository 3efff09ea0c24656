// The real Markhaul with arguments: --help and --version answer on standard output, anything
// else is refused on standard error; none of them runs, shows a window or touches a file.
#include <filesystem>

#include <gtest/gtest.h>

#include "harvest/CommandLine.h"
#include "support/CChildProcess.h"
#include "support/HarvestScenario.h"
#include "support/TempDir.h"

namespace markhaul::test {
namespace {

namespace fs = std::filesystem;

// Every file under directory with its bytes, to show that nothing changed or appeared.
std::map<std::string, std::string> Snapshot(const fs::path& directory)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        files[entry.path().string()] = entry.is_regular_file() ? ReadBytes(entry.path()) : "<not a file>";
    return files;
}

struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, AnswerWithoutTouchingAnything)
{
    const ArgumentCase& c = GetParam();
    // No display at all, and a platform on which a window could open: neither may lead to a run.
    const EnvChanges surroundings[] = {
        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}},
        {{"QT_QPA_PLATFORM", "offscreen"}},
    };
    for (const EnvChanges& env : surroundings) {
        TempDir dir;
        WriteScenario(Scenario::Marked, dir.Path());
        WriteBytes(dir / "processed.txt", "journal before\r\n");
        WriteBytes(dir / "actuallist.txt", "list before\r\n");
        const auto before = Snapshot(dir.Path());

        const ProcessResult result = RunProcess(MARKHAUL_EXE, c.args, dir.Path(), env);
        ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

const std::string kUsage = UsageText("Markhaul");

INSTANTIATE_TEST_SUITE_P(
    Cases, Arguments,
    ::testing::Values(
        ArgumentCase{"help", {"--help"}, 0, kUsage, ""},
        ArgumentCase{"version", {"--version"}, 0, "Markhaul 1.1.0\n", ""},
        ArgumentCase{"unknown_option", {"--verbose"}, 2, "", "Markhaul: unrecognized argument '--verbose'\n" + kUsage},
        ArgumentCase{
            "a_directory", {"/home/user/data"}, 2, "", "Markhaul: unrecognized argument '/home/user/data'\n" + kUsage},
        ArgumentCase{"help_and_more", {"--help", "-x"}, 2, "", "Markhaul: unrecognized argument '-x'\n" + kUsage},
        ArgumentCase{
            "qt_option", {"-platform", "offscreen"}, 2, "", "Markhaul: unrecognized argument '-platform'\n" + kUsage}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace markhaul::test
