/*
 * Checks the parser's verdict, output texts and exit status for a table of argument lists, then
 * checks that the usage text mentions the inputs, outputs and exit statuses a user needs to know.
 */
#include "harvest/CommandLine.h"

#include <gtest/gtest.h>

#include "DecodeService.h"

namespace markhaul {
namespace {

TEST(CommandLine, OnlyHelpAndVersionAreUnderstood)
{
    using V = CommandLineOutcome::Verdict;
    struct Case {
        std::vector<std::string> args;
        V verdict;
        std::string refused; // the argument the error line names
    };
    // Any argument that is not exactly one of the two options is refused, even after a valid one:
    // "--help", "extra" is refused over "extra". Among valid options the first decides, and among
    // bad ones the first is named, so "one", "two" reports "one".
    const Case cases[] = {
        {{}, V::Run, ""},
        {{"--help"}, V::Help, ""},
        {{"--version"}, V::Version, ""},
        {{"--help", "--version"}, V::Help, ""},
        {{"--version", "--help"}, V::Version, ""},
        {{"-h"}, V::Refused, "-h"},
        {{"--HELP"}, V::Refused, "--HELP"},
        {{"--help=all"}, V::Refused, "--help=all"},
        {{"--"}, V::Refused, "--"},
        {{""}, V::Refused, ""},
        {{"d:\\data"}, V::Refused, "d:\\data"},
        {{"--help", "extra"}, V::Refused, "extra"},
        {{"one", "two"}, V::Refused, "one"},
    };
    for (const Case& c : cases) {
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        const CommandLineOutcome outcome = ParseCommandLine("Markhaul", c.args);
        EXPECT_EQ(outcome.verdict, c.verdict) << label;
        switch (c.verdict) {
        case V::Run:
            // Joining the two texts checks both at once, since the result is empty only if each
            // is. The exit status is not checked for this verdict.
            EXPECT_EQ(outcome.out + outcome.err, "") << label;
            break;
        case V::Help:
            EXPECT_EQ(outcome.out, UsageText("Markhaul")) << label;
            EXPECT_EQ(outcome.err, "") << label;
            EXPECT_EQ(outcome.exitStatus, 0) << label;
            break;
        case V::Version:
            EXPECT_EQ(outcome.out, "Markhaul 1.1.0\n") << label;
            EXPECT_EQ(outcome.err, "") << label;
            EXPECT_EQ(outcome.exitStatus, 0) << label;
            break;
        case V::Refused:
            EXPECT_EQ(outcome.out, "") << label;
            // The quotes keep an empty argument visible: for "" the line ends in ''.
            EXPECT_EQ(outcome.err, "Markhaul: unrecognized argument '" + c.refused + "'\n" + UsageText("Markhaul"))
                << label;
            EXPECT_EQ(outcome.exitStatus, 2) << label;
            break;
        }
    }
}

TEST(CommandLine, TheUsageSaysWhatIsReadAndWrittenAndHowItEnds)
{
    // A name other than Markhaul shows that the usage line takes the program name from its
    // parameter.
    const std::string usage = UsageText("Renamed");
    EXPECT_EQ(usage.rfind("Usage: Renamed [--help | --version]\n", 0), 0u);
    // The spaces around 0, 1 and 2 keep a digit inside a longer word or number from matching.
    for (const std::string part :
         {"Markhaul.ini", "in the working directory", "d:\\program files\\agent\\data", "groups.idx", "actuallist.txt",
          "processed.txt", "clipboard", "MARKHAUL_DECODE_SERVICE_BASE", DECODE_SERVICE_BASE, "Exit status", "  0  ",
          "  1  ", "  2  "})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

} // namespace
} // namespace markhaul
