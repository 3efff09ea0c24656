/*
 * Runs end-to-end tests of clipboard publishing against a real X server, with fake or silent
 * Wayland compositors and clipboard managers standing in where a case needs them. Fixtures publish
 * through the driver program or the library call, then paste with xclip or CSelectionProbe and
 * compare the bytes. Keepers outlive whoever published, so they are tracked by scanning /proc for
 * those serving one display, and TearDown takes the clipboard to end them. Tests share the
 * CLIPBOARD selection of DISPLAY and change environment variables, so DISPLAY must name the real
 * server again by the end of each keeper or Wayland test.
 */
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CFakeClipboardManager.h"
#include "CFakeCompositor.h"
#include "CSelectionProbe.h"
#include "clipboard/CClipboardKeeper.h"
#include "clipboard/CWaylandClipboard.h"
#include "clipboard/KeeperProtocol.h"
#include "platform/COleException.h"
#include "support/CChildProcess.h"
#include "support/CSilentSocket.h"
#include "support/ProcessStacks.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace markhaul::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The build passes the directory in as a macro. The driver and the keeper are expected side by
// side in it, and the tests that copy the driver elsewhere do so to break or change that layout.
const fs::path kBinDir = MARKHAUL_TEST_BIN_DIR;
const fs::path kDriver = kBinDir / "clipboard_publish_driver";
const fs::path kKeeper = kBinDir / "markhaul-clipboard-keeper";

// A file that cannot be opened gives an empty string, not an error. The checks on /proc and on the
// fakes' output files rely on that: a process that has gone reads as empty.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWhole(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// An unset DISPLAY and an empty one both come back as an empty string, which the fixture takes to
// mean that there is no X server to test against.
std::string CurrentDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr ? display : "";
}

// A process of the machine's that ends while it is read fails the read (ESRCH), which the
// standard stream raises as an exception whatever its mask; it is then no keeper.
std::string ReadProcessFile(const fs::path& path)
{
    try {
        return ReadWhole(path);
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// Keepers serving the given display, found by their command line and environment, so that
// keepers of another X server (a developer's desktop) are never touched.
std::vector<pid_t> RunningKeepers(const std::string& display)
{
    // Each numeric directory in /proc is one process. A process counts as a keeper when its
    // program name, its single argument and its DISPLAY all match; the steps below rule out the
    // others one at a time.
    std::vector<pid_t> pids;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string cmdline = ReadProcessFile(entry.path() / "cmdline");
        // Arguments in cmdline are each ended by a NUL. Kernel threads and zombies have an empty
        // cmdline, so no NUL is found and they are skipped; a keeper that has ended but is not yet
        // reaped therefore no longer counts as running.
        const auto firstEnd = cmdline.find('\0');
        // The rest after the program name must equal "--serve-clipboard" and its NUL, 17 + 1 = 18
        // bytes. The explicit length is needed because a plain literal would stop at the NUL.
        // Comparing to the end of the string also rules out a keeper with further arguments.
        if (firstEnd == std::string::npos ||
            fs::path(cmdline.substr(0, firstEnd)).filename() != "markhaul-clipboard-keeper" ||
            cmdline.compare(firstEnd + 1, std::string::npos, std::string("--serve-clipboard\0", 18)) != 0)
            continue;
        // The NUL put in front lets the first variable match like the others. Searching for NUL,
        // "DISPLAY=", the value and NUL keeps WAYLAND_DISPLAY from matching, and keeps ":9" from
        // matching ":90". An environ that may not be read, such as another user's, is empty and
        // matches nothing.
        const std::string environ = '\0' + ReadProcessFile(entry.path() / "environ");
        if (environ.find(std::string("\0DISPLAY=", 9) + display + '\0') != std::string::npos)
            pids.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return pids;
}

// How long it took until no keeper serves the display, or nothing when one still does after 3 s.
std::optional<std::chrono::milliseconds> WaitUntilNoKeeper(const std::string& display)
{
    // The list is read before the time is checked, so with no keeper running this returns at once
    // with a duration near zero. The result is accurate to about the 10 ms pause plus one scan of
    // /proc.
    const auto start = Clock::now();
    while (!RunningKeepers(display).empty()) {
        if (Clock::now() - start > 3s)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Pastes as an ordinary program does, through xclip in a process of its own. The check is an
// EXPECT because GoogleTest's ASSERT macros can only be used in functions returning void; after a
// timeout the caller still gets whatever output there was.
std::string Paste(const std::string& target)
{
    CChildProcess xclip({"xclip", "-o", "-selection", "clipboard", "-t", target});
    EXPECT_TRUE(xclip.Wait(20s)) << "xclip -o -t " << target << " did not return";
    return xclip.Output();
}

// Compares without printing megabytes on failure.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // Finds the first differing offset: "abc" against "abd" gives 2. When one string is the
    // beginning of the other, the offset is the length of the shorter one, which shows a truncated
    // paste at a glance.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << "got " << actual.size() << " bytes, expected " << expected.size()
                                         << "; first difference at offset " << at;
}

// Windows-1252 list bytes and what the UTF-8 and STRING targets must carry for them.
struct PublishedList {
    std::string windows1252;
    std::string utf8;
    std::string latin1;
};

// Builds the same list in three encodings, entry by entry, so that they stay in step. Each seventh
// address, beginning with number 0, ends in an e-acute: byte E9 in Windows-1252 and Latin-1, bytes
// C3 A9 in UTF-8. The UTF-8 form is thus longer, and a wrong conversion shifts the offsets after
// it. The size is checked before each entry, so the list reaches minimumBytes and passes it by
// less than one entry.
PublishedList LargeList(std::size_t minimumBytes)
{
    PublishedList list;
    for (int i = 0; list.windows1252.size() < minimumBytes; ++i) {
        const std::string address = "http://webdecode.example.net/?g=alt.binaries.test&n=" + std::to_string(i);
        const bool accented = i % 7 == 0;
        list.windows1252 += address + (accented ? "\xE9" : "") + "\r\n";
        list.utf8 += address + (accented ? "\xC3\xA9" : "") + "\r\n";
        list.latin1 += address + (accented ? "\xE9" : "") + "\r\n";
    }
    return list;
}

class ClipboardKeeperTest : public ::testing::Test {
protected:
    // GTEST_SKIP returns from this function only, so a derived SetUp has to check IsSkipped()
    // before it goes on. GoogleTest still calls TearDown after a skip, which is why that checks
    // m_display too.
    void SetUp() override
    {
        m_display = CurrentDisplay();
        if (m_display.empty())
            GTEST_SKIP() << "needs an X server: DISPLAY is not set (the README's test command starts Xvfb)";
    }

    void TearDown() override
    {
        if (m_display.empty())
            return;
        // Ends the helper programs first, among them any xclip or held driver that the test left
        // running, before the probe takes the selection.
        m_background.clear();
        {
            // Taking the selection is what ends a keeper that behaves.
            CSelectionProbe probe;
            // The probe stays alive during the wait below, so CLIPBOARD has an owner other than
            // the keeper for all of that time.
            probe.TakeClipboard();
            if (!WaitUntilNoKeeper(m_display)) {
                // A keeper left over would be counted by the next test's RunningKeepers and could
                // answer its pastes, so it is killed as well as reported.
                for (pid_t pid : RunningKeepers(m_display))
                    kill(pid, SIGKILL);
                ADD_FAILURE() << "a keeper was still running 3 s after losing the clipboard";
            }
        }
    }

    fs::path WriteList(const std::string& bytes)
    {
        // The counter gives each list its own file, list1.txt, list2.txt and so on, so a test that
        // publishes twice does not overwrite the file the first driver was given.
        const fs::path path = m_dir / ("list" + std::to_string(++m_lists) + ".txt");
        WriteWhole(path, bytes);
        return path;
    }

    // Runs the driver to its end and expects it to have published.
    void Publish(const std::string& windows1252, const fs::path& driver = kDriver)
    {
        // The assertions here return from this helper, not from the test. A test that cannot go on
        // without a published list has to look at HasFatalFailure() after the call.
        CChildProcess run({driver.string(), WriteList(windows1252).string()});
        ASSERT_TRUE(run.Wait(20s)) << "the driver did not return";
        ASSERT_EQ(run.ExitCode(), 0) << run.Errors();
    }

    // A list large enough for INCR, and a paste of it that stops before its first piece.
    void PublishWithStalledPaste(const PublishedList& list, CSelectionProbe& pasting)
    {
        // StartStalled leaves the transfer open: the owner has announced INCR and waits for the
        // requestor to take the first piece. The caller's probe must therefore live until the test
        // is finished with that transfer.
        Publish(list.windows1252);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(pasting.StartStalled("UTF8_STRING"), "INCR");
    }

    CChildProcess& Background(const std::vector<std::string>& argv)
    {
        // The processes are held by pointer, so the returned reference stays valid when the vector
        // grows. They run until TearDown clears the vector, unless the test ends them sooner.
        return *m_background.emplace_back(std::make_unique<CChildProcess>(argv));
    }

    // Another program copies text, as a user would; it serves the clipboard until the test ends.
    void CopyElsewhere(const std::string& text)
    {
        CChildProcess& xclip = Background({"xclip", "-quiet", "-i", "-selection", "clipboard"});
        xclip.Write(text);
        xclip.CloseInput();
        // xclip owns the clipboard a moment after it has read its input; on a busy machine a
        // paste right away could still reach the earlier owner.
        const auto deadline = Clock::now() + 10s;
        while (Paste("UTF8_STRING") != text && Clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    }

    // The keeper started by hand as its launcher starts it: the text on its standard input, its
    // answer on its standard output.
    static std::vector<std::string> ServingKeeper()
    {
        // After "sh -c script", the next argument becomes $0, here the keeper's path, so no
        // quoting of the path is needed. The redirections copy stdin to fd 3 and stdout to fd 4,
        // and exec replaces the shell, so the process the test waits for is the keeper's own first
        // process.
        return {"/bin/sh", "-c", "exec \"$0\" --serve-clipboard 3<&0 4>&1", kKeeper.string()};
    }

    // After CopyElsewhere("held before"): the keeper's first process has ended, and the keeper
    // took nothing and is gone (why says what stays otherwise).
    void ExpectNothingTaken(CChildProcess& keeperRun, const char* why)
    {
        // The first process ending says nothing about whether the clipboard was taken, so that is
        // checked separately: no keeper may remain, and a paste must still give the text that was
        // there before.
        ASSERT_TRUE(keeperRun.Wait(5s));
        EXPECT_EQ(keeperRun.ExitCode(), 0) << "the first process only leaves a child to serve";
        EXPECT_TRUE(WaitUntilNoKeeper(m_display)) << why;
        EXPECT_EQ(Paste("UTF8_STRING"), "held before");
    }

    void ExpectKeeperEndsSoon()
    {
        // TearDown also ends keepers, but by taking the clipboard itself. Checking here proves
        // that the event in the test was enough, and the time it took is recorded with the test's
        // results.
        const auto took = WaitUntilNoKeeper(m_display);
        ASSERT_TRUE(took.has_value()) << "the keeper still ran 3 s after another program took the clipboard";
        std::cout << "[ keeper  ] gone " << took->count() << " ms after the takeover\n";
        RecordProperty("keeper_exit_ms", static_cast<int>(took->count()));
    }

    std::string m_display;
    TempDir m_work;
    // Initialised from m_work, so it has to be declared after it; members are initialised in the
    // order of their declaration.
    const fs::path m_dir = m_work.Path();
    int m_lists = 0;
    std::vector<std::unique_ptr<CChildProcess>> m_background;
};

struct TextCase {
    const char* name;
    std::string windows1252;
    std::string utf8;
    std::string latin1;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's short name in place of
// a dump of the structure's bytes.
void PrintTo(const TextCase& text, std::ostream* out) { *out << text.name; }

class PastedTextTest : public ClipboardKeeperTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PastedTextTest, EveryTargetCarriesTheListAfterTheCallerExited)
{
    // The driver has exited by the time Publish returns, so these pastes can only be answered by a
    // process that stayed behind. The first three targets carry UTF-8; STRING carries Latin-1.
    const TextCase& text = GetParam();
    Publish(text.windows1252);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Paste("UTF8_STRING"), text.utf8);
    EXPECT_EQ(Paste("text/plain;charset=utf-8"), text.utf8);
    EXPECT_EQ(Paste("TEXT"), text.utf8);
    EXPECT_EQ(Paste("STRING"), text.latin1);
}

// The last case traced: E9 becomes C3 A9, 80 becomes E2 82 AC, 81 becomes C2 81, A0 becomes C2 A0
// and FF becomes C3 BF in UTF-8. In Latin-1 the bytes stay as they are except 80, which has no
// place there and becomes a question mark. The line feed case checks that a lone LF is not turned
// into CR LF.
INSTANTIATE_TEST_SUITE_P(
    Lists, PastedTextTest,
    ::testing::Values(TextCase{"OneAddress", "http://webdecode.example.net/?g=a.b&n=1\r\n",
                               "http://webdecode.example.net/?g=a.b&n=1\r\n",
                               "http://webdecode.example.net/?g=a.b&n=1\r\n"},
                      TextCase{"TwoAddresses", "http://h/?n=2\r\nhttp://h/?n=1\r\n",
                               "http://h/?n=2\r\nhttp://h/?n=1\r\n", "http://h/?n=2\r\nhttp://h/?n=1\r\n"},
                      TextCase{"LineFeedInsideAnAddress", "http://h/a\nb\r\nhttp://h/c\r\n",
                               "http://h/a\nb\r\nhttp://h/c\r\n", "http://h/a\nb\r\nhttp://h/c\r\n"},
                      // 0x80 is the euro sign, outside Latin-1; 0x81 is undefined and stays a C1 control.
                      TextCase{"BytesAbove0x7F", "http://h/\xE9\x80\x81\xA0\xFF\r\n",
                               "http://h/\xC3\xA9\xE2\x82\xAC\xC2\x81\xC2\xA0\xC3\xBF\r\n",
                               "http://h/\xE9?\x81\xA0\xFF\r\n"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(ClipboardKeeperTest, FiveMegabyteListArrivesWhole)
{
    const PublishedList list = LargeList(5 * 1024 * 1024);
    Publish(list.windows1252);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(SameBytes(Paste("UTF8_STRING"), list.utf8));
    EXPECT_TRUE(SameBytes(Paste("STRING"), list.latin1));

    // xclip hides how the text reached it, so the probe asks once more to see that the reply
    // really came in pieces.
    CSelectionProbe probe;
    const CSelectionProbe::Reply reply = probe.Convert("UTF8_STRING");
    EXPECT_TRUE(reply.incremental) << "a reply beyond one request's size goes through INCR";
    EXPECT_TRUE(SameBytes(reply.bytes, list.utf8));
}

TEST_F(ClipboardKeeperTest, AnotherCopyEndsTheKeeperAndStays)
{
    Publish("http://h/?n=1\r\n");
    // Exactly one keeper must be there before the copy; otherwise its absence afterwards would
    // prove nothing.
    ASSERT_EQ(RunningKeepers(m_display).size(), 1u);
    CopyElsewhere("the user's own text");
    ExpectKeeperEndsSoon();
    EXPECT_EQ(Paste("UTF8_STRING"), "the user's own text");
}

TEST_F(ClipboardKeeperTest, CopyMadeWhileMarkhaulStillRunsIsNotOverwritten)
{
    // With --hold the driver stays after publishing. Its "published" line tells the test that the
    // clipboard is taken, and closing its input later lets it end. The last paste comes after that
    // exit, to show that ending does not put the old list back over the user's copy.
    CChildProcess& markhaul = Background({kDriver.string(), WriteList("http://h/?n=1\r\n").string(), "--hold"});
    ASSERT_EQ(markhaul.ReadLine(10s), "published") << markhaul.Errors();
    CopyElsewhere("copied while Markhaul ran");
    ExpectKeeperEndsSoon();
    markhaul.CloseInput();
    ASSERT_TRUE(markhaul.Wait(10s));
    EXPECT_EQ(markhaul.ExitCode(), 0);
    EXPECT_EQ(Paste("UTF8_STRING"), "copied while Markhaul ran");
}

TEST_F(ClipboardKeeperTest, PublishingAgainReplacesTheEarlierKeeper)
{
    Publish("http://h/?first\r\n");
    Publish("http://h/?second\r\n");
    // Gives the first keeper time to notice that it lost the selection. The count of exactly one
    // then covers both sides: the old keeper has gone and the new one has stayed.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(RunningKeepers(m_display).size(), 1u);
    EXPECT_EQ(Paste("UTF8_STRING"), "http://h/?second\r\n");
}

TEST_F(ClipboardKeeperTest, CallerWhoseOutputIsAPipeReturns)
{
    const fs::path list = WriteList("http://h/?n=1\r\n");
    // A keeper holding the caller's stdout would keep cat and $( ) waiting for end of file.
    for (const char* script : {"\"$0\" \"$1\" | cat", "out=$(\"$0\" \"$1\"); printf '%s' \"$out\""}) {
        // The shell's exit status is that of cat or printf, not the driver's, so the output is
        // checked as well: its first 9 characters must spell "published".
        SCOPED_TRACE(script);
        CChildProcess shell({"sh", "-c", script, kDriver.string(), list.string()});
        ASSERT_TRUE(shell.Wait(20s)) << "the shell still waits on the driver's output";
        EXPECT_EQ(shell.ExitCode(), 0) << shell.Errors();
        EXPECT_EQ(shell.Output().substr(0, 9), "published");
    }
    EXPECT_EQ(Paste("UTF8_STRING"), "http://h/?n=1\r\n");
}

TEST_F(ClipboardKeeperTest, PublishLeavesNoChildOfTheCaller)
{
    const std::string_view pieces[] = {"http://h/?n=1\r\n"};
    // Called in the test process itself, not through the driver, so that any child left behind
    // would be a child of this process.
    CClipboardKeeper::PublishToDesktopClipboards(pieces);
    const std::vector<pid_t> keepers = RunningKeepers(m_display);
    ASSERT_EQ(keepers.size(), 1u);
    // With WNOHANG, waitpid gives 0 for a child still running and its pid for one that has ended;
    // only with no children at all does it give -1 and ECHILD. The test starts no process of its
    // own before this, as that would spoil the check.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child of the caller is left to reap";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_NE(getsid(keepers.front()), getsid(0)) << "the keeper must run in a session of its own";
}

TEST_F(ClipboardKeeperTest, InstalledLayoutFindsTheKeeperInLibexec)
{
    fs::create_directories(m_dir / "bin");
    fs::create_directories(m_dir / "libexec" / "markhaul");
    // The driver is copied, not linked, so that its executable really lies in bin and not next to
    // the built keeper. The keeper may be a link, since its command line still ends in the file
    // name that RunningKeepers looks for.
    fs::copy_file(kDriver, m_dir / "bin" / kDriver.filename());
    fs::create_symlink(kKeeper, m_dir / "libexec" / "markhaul" / kKeeper.filename());
    Publish("http://h/?installed\r\n", m_dir / "bin" / kDriver.filename());
    EXPECT_EQ(Paste("UTF8_STRING"), "http://h/?installed\r\n");
}

TEST_F(ClipboardKeeperTest, KeeperThatCannotServeIsReported)
{
    struct KeeperCase {
        const char* name;
        std::optional<std::string> script;
        const char* reason;
    };
    // The cases go from no keeper file, through one that cannot be executed and one that exits
    // without answering, to one that runs but stays silent until the launcher's time is up. The
    // last writes its pid before exec, which keeps the same pid for sleep, so the test can look
    // for it afterwards.
    const KeeperCase cases[] = {
        {"missing", std::nullopt, "is in neither"},
        {"bad interpreter", "#!/nonexistent/interpreter\n", "cannot start the clipboard keeper"},
        {"ends at once", "#!/bin/sh\nexit 3\n", "ended before taking the clipboard"},
        {"never answers", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/keeper.pid\"\nexec sleep 30\n",
         "did not take the clipboard within 5 seconds"},
    };
    for (const KeeperCase& keeperCase : cases) {
        SCOPED_TRACE(keeperCase.name);
        // Each case has its own directory with its own copy of the driver, so no keeper script or
        // pid file from an earlier case can be found by a later one.
        const fs::path bin = m_dir / keeperCase.name;
        fs::create_directories(bin);
        const fs::path driver = bin / kDriver.filename();
        fs::copy_file(kDriver, driver);
        if (keeperCase.script) {
            WriteWhole(bin / kKeeper.filename(), *keeperCase.script);
            fs::permissions(bin / kKeeper.filename(), fs::perms::owner_all);
        }
        CChildProcess run({driver.string(), WriteList("http://h/?n=1\r\n").string()});
        ASSERT_TRUE(run.Wait(20s));
        if (fs::exists(bin / "keeper.pid")) {
            const pid_t pid = std::stoi(ReadWhole(bin / "keeper.pid"));
            // Looking for "sleep" in the command line, not just for the pid, keeps the test from
            // blaming, and killing, an unrelated process that has been given the same number. A
            // process that is gone reads as empty and counts as not running.
            const bool running = ReadWhole(fs::path("/proc") / std::to_string(pid) / "cmdline").starts_with("sleep");
            EXPECT_FALSE(running) << "the keeper that never answered is left running";
            if (running)
                kill(pid, SIGKILL);
        }
        // The failure must show in three ways: the exit code 2, the common prefix at the very
        // start of the error output, and the reason for this case somewhere after it.
        EXPECT_EQ(run.ExitCode(), 2);
        EXPECT_EQ(run.Errors().rfind("Cannot publish the clipboard: ", 0), 0u) << run.Errors();
        EXPECT_NE(run.Errors().find(keeperCase.reason), std::string::npos) << run.Errors();
    }
}

// The keeper is started as the launcher starts it, with the text on fd 3 and its answer on fd 4,
// but the text stops short of (or runs past) the length announced before it.
TEST_F(ClipboardKeeperTest, KeeperWhoseInputIsNotTheAnnouncedLengthTakesNothing)
{
    struct InputCase {
        const char* name;
        std::string input;
        const char* reply;
    };
    const std::string text = "http://h/?n=1\r\n";
    // The text is 15 bytes long, 13 characters and CR LF, which gives the counts in the replies.
    // In the second case only three bytes of the length itself arrive, the first being 0F; they
    // are still reported as 15 announced with no text received. The last case sends all 15 bytes
    // after announcing 5, and the surplus is an error, not cut off.
    const InputCase cases[] = {
        {"cut short", keeper::EncodeLength(100) + text,
         "ERR the clipboard keeper received 15 of 100 bytes of the text"},
        {"length cut short", std::string("\x0F\0\0", 3), "ERR the clipboard keeper received 0 of 15 bytes of the text"},
        {"nothing", "", "ERR the clipboard keeper received 0 of 0 bytes of the text"},
        {"more than announced", keeper::EncodeLength(5) + text,
         "ERR the clipboard keeper received 15 of 5 bytes of the text"},
    };
    // Gives the clipboard a known owner first. One copy serves all cases, because a keeper that
    // takes nothing leaves it in place for the next.
    CopyElsewhere("held before");
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        CChildProcess keeperRun(ServingKeeper());
        keeperRun.Write(c.input);
        keeperRun.CloseInput();
        EXPECT_EQ(keeperRun.ReadLine(5s), c.reply);
        ExpectNothingTaken(keeperRun, "a keeper that took nothing stays");
    }
}

// The launcher waits 5 s for the keeper's answer, then closes its end of the answer pipe and tells
// its user the list did not arrive. A keeper that finds the pipe closed, or that is not ready to
// take the clipboard well before then, must leave the clipboard as the user had it.
TEST_F(ClipboardKeeperTest, KeeperTooLateForItsLauncherTakesNothing)
{
    struct LateCase {
        const char* name;
        bool launcherGone;
        std::chrono::milliseconds textAfter; // from the keeper's start
        const char* reply;                   // none when nobody listens
    };
    // In the first case the text comes at once but nobody can read the answer; in the second the
    // launcher still listens, but the text comes 100 ms after the latest moment at which the
    // keeper may take the clipboard.
    const LateCase cases[] = {
        {"launcher gone", true, 0ms, nullptr},
        {"text too late", false, std::chrono::milliseconds(keeper::kLatestTakeMs) + 100ms,
         "ERR the clipboard keeper was not ready to take the clipboard within 4 seconds"},
    };
    const std::string text = "http://h/?n=1\r\n";
    CopyElsewhere("held before");
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.name);
        CChildProcess keeperRun(ServingKeeper());
        if (c.launcherGone)
            keeperRun.CloseOutput();
        // The first process ends once the keeper has started, so the wait below is all from its start.
        siginfo_t ended{};
        const auto deadline = Clock::now() + 5s;
        // WNOHANG returns at once with si_pid 0 while the process still runs. WNOWAIT leaves the
        // ended process unreaped, so that keeperRun.Wait() in ExpectNothingTaken can still collect
        // its exit code.
        while (waitid(P_PID, static_cast<id_t>(keeperRun.Pid()), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               ended.si_pid == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_NE(ended.si_pid, 0) << "the keeper's first process did not end";
        std::this_thread::sleep_for(c.textAfter);
        keeperRun.Write(keeper::EncodeLength(text.size()) + text);
        keeperRun.CloseInput();
        if (c.reply != nullptr) {
            EXPECT_EQ(keeperRun.ReadLine(5s), c.reply);
        }
        ExpectNothingTaken(keeperRun, "a keeper nobody waits for stays");
    }
}

TEST_F(ClipboardKeeperTest, AnswersTargetsTimestampAndText)
{
    Publish("http://h/\xE9\r\n");
    if (HasFatalFailure())
        return;
    CSelectionProbe probe;

    // The names are compared in order, so adding, removing or reordering a target in the keeper's
    // answer means changing this list too.
    const CSelectionProbe::Reply targets = probe.Convert("TARGETS");
    ASSERT_FALSE(targets.refused);
    EXPECT_EQ(targets.type, "ATOM");
    std::vector<std::string> names;
    for (long atom : targets.items)
        names.push_back(probe.AtomName(atom));
    EXPECT_EQ(names, (std::vector<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING",
                                               "text/plain;charset=utf-8", "STRING", "TEXT"}));

    const CSelectionProbe::Reply stamp = probe.Convert("TIMESTAMP");
    EXPECT_EQ(stamp.type, "INTEGER");
    ASSERT_EQ(stamp.items.size(), 1u);
    EXPECT_NE(stamp.items.front(), 0) << "ownership was taken with a server timestamp, not CurrentTime";

    struct Expected {
        const char* target;
        const char* type;
        std::string bytes;
    };
    // The type of the reply is checked apart from the target, because TEXT lets the owner choose
    // the encoding: here it is answered with type UTF8_STRING, while the other three come back
    // under the name that was asked for.
    for (const Expected& expected :
         {Expected{"UTF8_STRING", "UTF8_STRING", "http://h/\xC3\xA9\r\n"},
          Expected{"text/plain;charset=utf-8", "text/plain;charset=utf-8", "http://h/\xC3\xA9\r\n"},
          Expected{"TEXT", "UTF8_STRING", "http://h/\xC3\xA9\r\n"},
          Expected{"STRING", "STRING", "http://h/\xE9\r\n"}}) {
        SCOPED_TRACE(expected.target);
        const CSelectionProbe::Reply reply = probe.Convert(expected.target);
        EXPECT_EQ(reply.type, expected.type);
        EXPECT_EQ(reply.format, 8);
        EXPECT_EQ(reply.bytes, expected.bytes);
    }
}

TEST_F(ClipboardKeeperTest, RefusesUnknownTargetsAndRequestsFromBeforeItsOwnership)
{
    Publish("http://h/?n=1\r\n");
    if (HasFatalFailure())
        return;
    CSelectionProbe probe;
    EXPECT_TRUE(probe.Convert("image/png").refused);
    EXPECT_TRUE(probe.Convert("COMPOUND_TEXT").refused);
    const CSelectionProbe::Reply stamp = probe.Convert("TIMESTAMP");
    ASSERT_EQ(stamp.items.size(), 1u);
    // Tests both sides of the boundary: a request stamped one tick before the ownership began is
    // refused, and one with exactly the ownership's own time is answered.
    const auto ownedSince = static_cast<CSelectionProbe::XId>(stamp.items.front());
    EXPECT_TRUE(probe.Convert("UTF8_STRING", ownedSince - 1).refused);
    EXPECT_EQ(probe.Convert("UTF8_STRING", ownedSince).bytes, "http://h/?n=1\r\n");
}

TEST_F(ClipboardKeeperTest, MultipleConvertsEachTargetAndMarksRefusals)
{
    Publish("http://h/\xE9\r\n");
    if (HasFatalFailure())
        return;
    CSelectionProbe probe;
    // The refused target stands between two good ones, to show that a refusal neither ends the
    // request nor shifts the replies after it.
    const auto replies = probe.ConvertMultiple({"UTF8_STRING", "image/png", "STRING"});
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].bytes, "http://h/\xC3\xA9\r\n");
    EXPECT_TRUE(replies[1].refused);
    EXPECT_EQ(replies[2].bytes, "http://h/\xE9\r\n");
}

TEST_F(ClipboardKeeperTest, StalledIncrRequestorIsDroppedWhileOthersAreServed)
{
    const PublishedList list = LargeList(1024 * 1024);
    // Needs a connection separate from the pastes below: this probe leaves its transfer hanging
    // while xclip asks the same keeper for the same text.
    CSelectionProbe stalled;
    PublishWithStalledPaste(list, stalled);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(SameBytes(Paste("UTF8_STRING"), list.utf8)) << "a stalled transfer must not block other pastes";

    // The keeper gives up on a transfer after 5 s without progress.
    std::this_thread::sleep_for(6s);
    EXPECT_TRUE(stalled.FinishStalled(1s).refused) << "the abandoned transfer was resumed";
    // Dropping one requestor must not end the keeper; it still owns the clipboard, so it goes on
    // answering new pastes.
    EXPECT_EQ(RunningKeepers(m_display).size(), 1u);
    EXPECT_TRUE(SameBytes(Paste("STRING"), list.latin1));
}

TEST_F(ClipboardKeeperTest, PasteUnderWayWhenTheClipboardMovesOnIsCompleted)
{
    const PublishedList list = LargeList(1024 * 1024);
    CSelectionProbe pasting;
    PublishWithStalledPaste(list, pasting);
    if (HasFatalFailure())
        return;
    // Remembers the owning window, so that the loop below can tell when the selection has passed
    // to another program, whichever window that one uses.
    const CSelectionProbe::XId keeperWindow = pasting.Owner();
    CopyElsewhere("copied during the paste");
    for (int i = 0; i < 300 && pasting.Owner() == keeperWindow; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(pasting.Owner(), keeperWindow);
    // Gives a keeper that wrongly ends on losing the selection time to do so before it is counted.
    // The pause must stay well below the 5 s after which the keeper gives up a transfer without
    // progress.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(RunningKeepers(m_display).size(), 1u) << "the keeper left a paste half done";

    const CSelectionProbe::Reply finished = pasting.FinishStalled(5s);
    EXPECT_TRUE(SameBytes(finished.bytes, list.utf8));
    // With the last transfer finished and the selection lost, nothing keeps the keeper alive. The
    // final paste shows that completing the old transfer did not disturb the newer copy.
    ExpectKeeperEndsSoon();
    EXPECT_EQ(Paste("UTF8_STRING"), "copied during the paste");
}

TEST_F(ClipboardKeeperTest, KeeperEndsWhenTheXServerGoesAway)
{
    // Uses an X server of its own, because the test ends it and the other tests still need the one
    // in DISPLAY. The first number from 90 up without a socket file is taken.
    int number = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    const std::string display = ":" + std::to_string(number);
    auto server =
        std::make_unique<CChildProcess>(std::vector<std::string>{"Xvfb", display, "-nolisten", "tcp", "-noreset"});
    // Waits up to 500 times 10 ms, 5 s in all, for the server's socket to appear. If it does not,
    // the driver run below fails and prints why.
    for (int i = 0; i < 500 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i)
        std::this_thread::sleep_for(10ms);

    CChildProcess run({"env", "DISPLAY=" + display, kDriver.string(), WriteList("http://h/?n=1\r\n").string()});
    ASSERT_TRUE(run.Wait(20s));
    ASSERT_EQ(run.ExitCode(), 0) << run.Errors();
    ASSERT_EQ(RunningKeepers(display).size(), 1u);

    server.reset();
    const auto took = WaitUntilNoKeeper(display);
    EXPECT_TRUE(took.has_value()) << "the keeper outlived its X server";
    // TearDown looks only at keepers of m_display, so one left on this private display has to be
    // killed here.
    for (pid_t pid : RunningKeepers(display))
        kill(pid, SIGKILL);
}

TEST_F(ClipboardKeeperTest, ClipboardManagerThatSavedTheTextTakesOver)
{
    // The manager is there before the list is published, so that the keeper finds it when it asks
    // for the text to be saved.
    CFakeClipboardManager manager(CFakeClipboardManager::Answer::Saves);
    Publish("http://h/?saved\r\n");
    EXPECT_TRUE(manager.WaitForSaveRequest(5s));
    ExpectKeeperEndsSoon();
    // The keeper has gone by now, so this paste is answered by the manager from its saved copy.
    EXPECT_EQ(Paste("UTF8_STRING"), "http://h/?saved\r\n");
}

TEST_F(ClipboardKeeperTest, ConfirmationBeforeTheManagerFetchedDoesNotEndTheKeeper)
{
    // Some compositors' X bridges answer SAVE_TARGETS before they have asked for the text.
    CFakeClipboardManager manager(CFakeClipboardManager::Answer::ConfirmsBeforeFetching);
    Publish("http://h/?confirmed\r\n");
    ASSERT_TRUE(manager.WaitForSaveRequest(5s));
    // Leaves the keeper time to end wrongly on the early confirmation. Were it to go now, the text
    // would be lost, since the manager has not fetched it yet.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(RunningKeepers(m_display).size(), 1u) << "the keeper took the confirmation for the end";

    EXPECT_EQ(manager.FetchAndTakeOver(5s), "http://h/?confirmed\r\n");
    ExpectKeeperEndsSoon();
    EXPECT_EQ(Paste("UTF8_STRING"), "http://h/?confirmed\r\n");
}

TEST_F(ClipboardKeeperTest, KeeperStaysWhenTheClipboardManagerRefusesToSave)
{
    CFakeClipboardManager manager(CFakeClipboardManager::Answer::Refuses);
    Publish("http://h/?kept\r\n");
    ASSERT_TRUE(manager.WaitForSaveRequest(5s));
    // The refusal has been received by now or soon will be; after this pause the keeper must still
    // be the one that serves the text.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(RunningKeepers(m_display).size(), 1u);
    EXPECT_EQ(Paste("UTF8_STRING"), "http://h/?kept\r\n");
}

// Publishing a one-address list must fail with the clipboard's refusal, naming reason.
void ExpectRefusal(void (*publish)(std::span<const std::string_view>), const std::string& reason)
{
    const std::string_view pieces[] = {"http://h/?n=1\r\n"};
    try {
        // Called through a pointer so that both the keeper's and the Wayland side's publish
        // functions can be checked alike. Returning normally counts as a failure, and an exception
        // of another type passes through and fails the test.
        publish(std::span(pieces));
        ADD_FAILURE() << "Publish returned";
    } catch (const COleException& refusal) {
        const std::string message = refusal.what();
        EXPECT_EQ(message.rfind("Cannot publish the clipboard: ", 0), 0u) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
}

// A display number nothing listens on.
std::string DeadDisplay()
{
    int dead = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(dead)))
        ++dead;
    return ":" + std::to_string(dead);
}

// Refusals that need no X server, published from the test process itself.
class ClipboardRefusalTest : public ::testing::Test {
protected:
    // With WAYLAND_DISPLAY unset, the refusal comes from the X side alone, even when the tests run
    // inside a Wayland session.
    void SetUp() override { m_env.Set("WAYLAND_DISPLAY", std::nullopt); }
    ScopedEnv m_env;
};

TEST_F(ClipboardRefusalTest, WithoutAReachableDisplayPublishThrows)
{
    struct DisplayCase {
        std::optional<std::string> display;
        const char* reason;
    };
    // An empty DISPLAY is expected to give the same reason as an unset one; a display that is
    // named but cannot be reached gives a different one.
    for (const DisplayCase& displayCase : {DisplayCase{std::nullopt, "no display"}, DisplayCase{"", "no display"},
                                           DisplayCase{DeadDisplay(), "cannot open display"}}) {
        SCOPED_TRACE(displayCase.display.value_or("unset"));
        m_env.Set("DISPLAY", displayCase.display);
        ExpectRefusal(CClipboardKeeper::PublishToDesktopClipboards, displayCase.reason);
    }
}

// The Wayland side, with a stand-in for wl-copy first in PATH where the case needs one.
class WaylandPublishTest : public ClipboardKeeperTest {
protected:
    void SetUp() override
    {
        // A skip in the base SetUp does not stop this function, hence the check. The tools
        // directory goes first in PATH so that a fake wl-copy is found before an installed one,
        // with the rest kept for sh, cat and xclip. A WAYLAND_DISPLAY without a slash is looked up
        // in XDG_RUNTIME_DIR, so the test's private directory keeps the session's real compositor
        // out of reach.
        ClipboardKeeperTest::SetUp();
        if (IsSkipped())
            return;
        m_tools = m_dir / "tools";
        fs::create_directories(m_tools);
        const char* path = std::getenv("PATH");
        m_realPath = path != nullptr ? path : "/usr/bin:/bin";
        m_env.Set("PATH", m_tools.string() + ":" + m_realPath);
        m_env.Set("XDG_RUNTIME_DIR", m_runtime.Path().string());
        m_env.Set("WAYLAND_DISPLAY", kSocket);
    }

    static constexpr const char* kSocket = "markhaul-test-compositor";

    // A wl-copy that runs the script's body, with OUT naming a directory for what it saw.
    void FakeWlCopy(const std::string& body)
    {
        fs::create_directories(m_dir / "seen");
        // Needs owner_all below, since a newly written file is not executable. Each call replaces
        // the earlier script, but files already in the seen directory stay until a test removes
        // them.
        WriteWhole(m_tools / "wl-copy", "#!/bin/sh\nOUT='" + (m_dir / "seen").string() + "'\n" + body);
        fs::permissions(m_tools / "wl-copy", fs::perms::owner_all);
    }

    std::string Seen(const std::string& name) { return ReadWhole(m_dir / "seen" / name); }

    ScopedEnv m_env;
    fs::path m_tools;
    TempDir m_runtime{"/tmp"}; // short: a socket's path must fit in 108 bytes
    std::string m_realPath;
};

TEST_F(WaylandPublishTest, WlCopyGetsTheTextDetachedFromTheCaller)
{
    // The script records how it was started: arguments, working directory, where stdout leads,
    // session and open descriptors. $$ names the script's own shell even inside $( ), so readlink
    // sees the shell's stdout and not the substitution's pipe. Field 6 of /proc/PID/stat is the
    // session id; splitting at spaces works because the process name here has none.
    FakeWlCopy("printf '%s\\n' \"$@\" > \"$OUT/args\"\n"
               "pwd > \"$OUT/cwd\"\n"
               "out=$(readlink /proc/$$/fd/1); echo \"$out\" > \"$OUT/stdout\"\n"
               "cut -d' ' -f6 /proc/$$/stat > \"$OUT/session\"\n"
               "ls /proc/$$/fd > \"$OUT/fds\"\n"
               "cat > \"$OUT/text\"\n");
    // A descriptor the caller left inheritable must not reach the process that stays behind.
    const int leaked = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    const std::string_view pieces[] = {"http://h/?n=1\r\n", "http://h/\xC3\xA9\r\n"};
    EXPECT_NO_THROW(CWaylandClipboard::Publish(pieces));
    close(leaked);

    EXPECT_EQ(Seen("args"), "--type\ntext/plain;charset=utf-8\n");
    EXPECT_EQ(Seen("text"), "http://h/?n=1\r\nhttp://h/\xC3\xA9\r\n");
    EXPECT_EQ(Seen("cwd"), "/\n");
    EXPECT_EQ(Seen("stdout"), "/dev/null\n");
    EXPECT_NE(std::stoi(Seen("session")), getsid(0)) << "wl-copy must run in a session of its own";
    // The newlines around the number match a whole line of the listing, so that descriptor 5, say,
    // is not found inside 15.
    EXPECT_EQ(Seen("fds").find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << Seen("fds");
}

TEST_F(WaylandPublishTest, WlCopyThatCannotSetTheSelectionIsReported)
{
    struct WlCopyCase {
        const char* name;
        std::optional<std::string> script; // nothing: the real wl-copy
        const char* reason;
    };
    // An empty script means no wl-copy at all, and no script means the installed one. In the case
    // that says why, two lines go to stderr and the expected message carries only the last. The
    // final case uses exec so that the pid it wrote is that of the sleeping process.
    const WlCopyCase cases[] = {
        {"missing", "", "wl-copy is not installed (Debian package wl-clipboard)"},
        {"no compositor", std::nullopt, "wl-copy failed with status 1: "},
        {"says why", "echo 'first line' >&2; echo 'No seat given' >&2; exit 3\n",
         "wl-copy failed with status 3: No seat given"},
        {"never confirms", "echo $$ > \"$OUT/pid\"; exec sleep 30\n",
         "wl-copy did not set the Wayland clipboard within 5 seconds"},
    };
    for (const WlCopyCase& wlCopyCase : cases) {
        SCOPED_TRACE(wlCopyCase.name);
        // Removes the fake of the case before; when there is none, this does nothing. PATH is put
        // back at the end of each round, so a case can narrow it freely.
        fs::remove(m_tools / "wl-copy");
        if (wlCopyCase.script && !wlCopyCase.script->empty())
            FakeWlCopy(*wlCopyCase.script);
        if (!wlCopyCase.script) {
            // Skipping here is harmless to the next case, because PATH has not been changed yet in
            // this round.
            if (!fs::exists("/usr/bin/wl-copy"))
                continue; // the real one is needed for this case only
            m_env.Set("PATH", m_realPath);
        } else if (wlCopyCase.script->empty()) {
            // Only the empty tools directory is searched, so a wl-copy installed on the machine
            // cannot be found.
            m_env.Set("PATH", m_tools.string());
        }
        ExpectRefusal(CWaylandClipboard::Publish, wlCopyCase.reason);
        if (fs::exists(m_dir / "seen" / "pid")) {
            // Signal 0 sends nothing and only tests whether the pid exists. A zombie would still
            // count as existing, so the process must have been reaped as well as ended.
            EXPECT_NE(kill(std::stoi(Seen("pid")), 0), 0) << "the wl-copy that timed out is still running";
        }
        m_env.Set("PATH", m_tools.string() + ":" + m_realPath);
    }
}

TEST_F(WaylandPublishTest, WithDataControlAndAnXDisplayEitherSideThatTakesTheTextIsEnough)
{
    const CFakeCompositor compositor(kSocket, true);
    struct SessionCase {
        const char* name;
        bool wlCopySucceeds;
        bool xReachable;
        const char* reason; // nothing: published
    };
    // Refusal is expected only when both sides fail, and the reason looked for is then the X
    // side's. In the other three cases, the side that works must hold the text.
    const SessionCase cases[] = {
        {"both", true, true, nullptr},
        {"Wayland fails", false, true, nullptr},
        {"X fails", true, false, nullptr},
        {"both fail", false, false, "cannot open display"},
    };
    for (const SessionCase& sessionCase : cases) {
        SCOPED_TRACE(sessionCase.name);
        FakeWlCopy(sessionCase.wlCopySucceeds ? "cat > \"$OUT/text\"\n" : "echo 'no compositor' >&2; exit 1\n");
        // Without this, the text a former case left behind could pass for this one's. The case's
        // name is part of the published text for the same reason, as an earlier keeper may still
        // own the clipboard.
        fs::remove(m_dir / "seen" / "text");
        m_env.Set("DISPLAY", sessionCase.xReachable ? m_display : DeadDisplay());
        // In pieces, as a list that spans blocks goes: each side gets them whole and in order.
        const std::string_view pieces[] = {"http://h/?", sessionCase.name, "\r\n"};
        const std::string text = std::string("http://h/?") + sessionCase.name + "\r\n";
        try {
            CClipboardKeeper::PublishToDesktopClipboards(pieces);
            EXPECT_EQ(sessionCase.reason, nullptr) << "Publish returned";
        } catch (const COleException& refusal) {
            ASSERT_NE(sessionCase.reason, nullptr) << refusal.what();
            EXPECT_NE(std::string(refusal.what()).find(sessionCase.reason), std::string::npos) << refusal.what();
        }
        // xclip and TearDown both open the display named in the environment, so it must point to
        // the real server again before the checks below.
        m_env.Set("DISPLAY", m_display);
        if (sessionCase.wlCopySucceeds) {
            EXPECT_EQ(Seen("text"), text);
        }
        if (sessionCase.xReachable) {
            EXPECT_EQ(Paste("UTF8_STRING"), text);
        }
    }
}

TEST_F(WaylandPublishTest, WithoutDataControlTheKeeperAloneServesBothDisplays)
{
    // The compositor bridges the keeper to Wayland programs; wl-copy too would make it bridge
    // both ways at once.
    const CFakeCompositor compositor(kSocket, false);
    FakeWlCopy("cat > \"$OUT/text\"\n");
    m_env.Set("DISPLAY", m_display);
    const std::string_view pieces[] = {"http://h/?bridged\r\n"};
    CClipboardKeeper::PublishToDesktopClipboards(pieces);
    EXPECT_FALSE(fs::exists(m_dir / "seen" / "text")) << "wl-copy was started";
    EXPECT_EQ(Paste("UTF8_STRING"), "http://h/?bridged\r\n");
}

TEST_F(WaylandPublishTest, AsksTheCompositorWhetherItOffersDataControl)
{
    EXPECT_FALSE(CWaylandClipboard::OffersDataControl()) << "no compositor listens";
    {
        // The inner block ends the first compositor before the next one is created on the same
        // socket name.
        const CFakeCompositor compositor(kSocket, false);
        EXPECT_FALSE(CWaylandClipboard::OffersDataControl());
    }
    const CFakeCompositor compositor(kSocket, true);
    EXPECT_TRUE(CWaylandClipboard::OffersDataControl());
}

TEST_F(WaylandPublishTest, ACompositorThatNeverAnswersOffersNothingAndTheKeeperServes)
{
    const CSilentSocket compositor(m_runtime / kSocket);
    FakeWlCopy("cat > \"$OUT/text\"\n");
    const auto start = Clock::now();
    // Called directly first, to time the wait for an answer that does not come. Publishing
    // afterwards must treat the silence as no data control: the keeper serves and wl-copy is not
    // started.
    EXPECT_FALSE(CWaylandClipboard::OffersDataControl());
    const auto took = Clock::now() - start;
    EXPECT_GE(compositor.Accepted(), 1);
    // The bounds leave room on both sides of the 5 s deadline: at least 4 s shows that it really
    // waited, and less than 8 s that the wait is limited even on a slow machine.
    EXPECT_GE(took, 4s) << "it gave up before its deadline of 5 s";
    EXPECT_LT(took, 8s) << "the registry round trip has no deadline";

    m_env.Set("DISPLAY", m_display);
    const std::string_view pieces[] = {"http://h/?silent\r\n"};
    CClipboardKeeper::PublishToDesktopClipboards(pieces);
    EXPECT_FALSE(fs::exists(m_dir / "seen" / "text")) << "wl-copy was started";
    EXPECT_EQ(Paste("UTF8_STRING"), "http://h/?silent\r\n");
}

// A compositor too busy to take a connection: its backlog is full and it accepts nothing, so a
// blocking connect would wait for as long as that lasts.
TEST_F(WaylandPublishTest, ACompositorWhoseBacklogIsFullOffersNothingWithinTheDeadline)
{
    const std::string path = (m_runtime / kSocket).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Fits because the runtime directory lies directly in /tmp; a path longer than sun_path would
    // overrun the array.
    std::strcpy(address.sun_path, path.c_str());
    const auto* where = reinterpret_cast<const sockaddr*>(&address);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(bind(listener, where, sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> queued;
    // Fills the queue until the kernel refuses, since the number of connections it holds for a
    // backlog of 0 is its own affair. The sockets must be non-blocking, or the one too many would
    // hang the test itself. The accepted ones stay open, so that the queue remains full.
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        if (connect(fd, where, sizeof address) != 0) {
            EXPECT_EQ(errno, EAGAIN) << "a full backlog refuses a non-blocking connect";
            close(fd);
            break;
        }
        queued.push_back(fd);
        ASSERT_LT(queued.size(), 64u) << "the backlog never filled";
    }

    const auto start = Clock::now();
    // Runs on another thread, so that a connect that hangs can be noticed after 15 s and its stack
    // printed. The future from std::async waits for its thread when destroyed, so a hang has to be
    // broken before leaving the test.
    auto asked = std::async(std::launch::async, [] { return CWaylandClipboard::OffersDataControl(); });
    if (asked.wait_for(15s) != std::future_status::ready) {
        ADD_FAILURE() << "still connecting after 15 s; where it waits:\n" << ProcessStacks(getpid());
        // Closing the socket refuses the waiting connect, so that the test can end.
        close(listener);
        listener = -1;
    }
    EXPECT_FALSE(asked.get());
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 4s) << "it gave up before its deadline of 5 s";
    EXPECT_LT(took, 8s) << "the connection has no deadline";
    for (const int fd : queued)
        close(fd);
    if (listener >= 0)
        close(listener);
}

TEST_F(WaylandPublishTest, WithoutAnXDisplayOnlyWaylandCountsAndMissingWlCopyIsNamed)
{
    // No display and no wl-copy in the only directory searched, so the message must come from the
    // Wayland side, and it is compared with its full wording.
    m_env.Set("DISPLAY", std::nullopt);
    m_env.Set("PATH", m_tools.string());
    ExpectRefusal(CClipboardKeeper::PublishToDesktopClipboards,
                  "Cannot publish the clipboard: wl-copy is not installed (Debian package wl-clipboard); it puts the "
                  "list on the Wayland clipboard");
    // The check for keepers needs no connection, but TearDown opens a probe on DISPLAY and would
    // fail without it.
    m_env.Set("DISPLAY", m_display);
    EXPECT_TRUE(RunningKeepers(m_display).empty()) << "a keeper was started without an X display";
}

} // namespace
} // namespace markhaul::test
