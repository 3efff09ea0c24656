/*
 * Turns the program's arguments into a verdict, the text to print and an exit status, without
 * printing or exiting itself. ParseCommandLine makes the choice and fills only the stream that
 * choice needs, taking UsageText for a help request and for a refusal alike. The texts are put
 * together on each call from the constants the run itself uses, so a changed file name or variable
 * name shows up in the help.
 */
#include "harvest/CommandLine.h"

#include <algorithm>

#include "DecodeService.h"
#include "Version.h"
#include "harvest/CHarvestDlg.h"
#include "harvest/DecodeServiceBase.h"

namespace markhaul {

std::string UsageText(const std::string& appName)
{
    std::string text = "Usage: " + appName + " [--help | --version]\n\n";
    text += appName + " finds the articles marked in the newsreader's data directory and lists a download\n"
                      "address at the provider's web decoder for each one. It takes no arguments for its work.\n\n";
    text += "Reads:\n";
    text += std::string("  ") + CHarvestDlg::kSettingsFile +
            "      in the working directory; its first line names the data directory\n"
            "                    (when it is missing, unreadable or empty: " +
            CHarvestDlg::kDefaultDataDir + ")\n";
#ifndef _WIN32
    text += "                    A drive letter such as d: is looked up in $WINEPREFIX/dosdevices\n"
            "                    (~/.wine/dosdevices without WINEPREFIX); case does not matter.\n";
#endif
    text += "  the data directory: groups.idx, groups.dat and each group's .idx and .dat files\n\n";
    text += "Writes, in the working directory, when marked articles were found:\n";
    text += std::string("  ") + CHarvestDlg::kListFile + "    the download addresses, replacing the earlier list\n";
    text += std::string("  ") + CHarvestDlg::kJournalFile + "     the journal, to which a dated section is added\n";
    text += "  and puts the addresses on the clipboard.\n\n";
    text += "Environment:\n";
    // Shows the compiled-in base even when the variable currently holds another. The std::string
    // at the start is needed, as a literal and a const char* cannot be added.
    text += std::string("  ") + kDecodeServiceBaseVariable + "  the decoder's base address for this run\n" +
            "                    (built in: " + DECODE_SERVICE_BASE + ")\n\n";
    // These numbers are written out by hand and must be kept in step with ExitCodes.h.
    text += "Exit status:\n"
            "  0  the run ended normally, also when nothing marked was found or when a group\n"
            "     whose files could not be opened (held open by the newsreader, say) was skipped\n"
            "  1  a failure was reported, or a report file could not be written\n"
            "  2  the command line was not understood\n";
    return text;
}

std::string VersionText(const std::string& appName) { return appName + " " + kVersion + "\n"; }

CommandLineOutcome ParseCommandLine(const std::string& appName, const std::vector<std::string>& args)
{
    CommandLineOutcome outcome;
    const auto known = [](const std::string& arg) { return arg == "--help" || arg == "--version"; };
    // Looks at the arguments before either option is honoured: --help --bogus is refused, naming
    // --bogus. The match is exact, so an empty argument is refused too.
    if (const auto unknown = std::find_if_not(args.begin(), args.end(), known); unknown != args.end()) {
        outcome.verdict = CommandLineOutcome::Refused;
        outcome.err = appName + ": unrecognized argument '" + *unknown + "'\n" + UsageText(appName);
        outcome.exitStatus = kExitUsage;
    } else if (!args.empty() && args.front() == "--help") {
        outcome.verdict = CommandLineOutcome::Help;
        outcome.out = UsageText(appName);
    } else if (!args.empty()) {
        // Only --version can stand first here, so --version --help prints the version.
        outcome.verdict = CommandLineOutcome::Version;
        outcome.out = VersionText(appName);
    }
    // Without arguments no branch is taken and the defaults stand: Run, empty texts, status 0.
    return outcome;
}

} // namespace markhaul
