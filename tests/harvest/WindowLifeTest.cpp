// The window's life, driven through a recording surface: every state and what each event does in
// it, the boxes, failures at every handler, the end, the result and the exit status.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harvest/CWindowLife.h"
#include "harvest/ExitCodes.h"
#include "support/FixtureBuilder.h"
#include "support/PlatformFileSystem.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

namespace markhaul::test {
namespace {

using State = CWindowLife::State;

// Events as rows name them; Apply turns each into one call of a CWindowLife handler.
enum class Event { Init, Timer, OtherTimer, OK, Cancel, Close, Help, Quit, Lost };

enum class Data {
    Marked,           // two groups with marked articles
    Unmarked,         // a group without a marked article
    ClipboardRefused, // Marked, but the clipboard refuses the list: the run fails at its end
};

// One row of the table. The rows are filled by position, so a field added or moved here shifts the
// values of the rows below.
struct LifeCase {
    // Also becomes the name of the generated test, so it must be unique and made of characters
    // gtest accepts in a name.
    const char* name;
    Data data;
    std::vector<Event> events;        // in order, from the toolkit's loop
    std::vector<Event> atFirstPump;   // while the run lets waiting events through after its first group
    std::vector<Event> inFirstBox;    // while the first box is open
    // The call is recorded before it throws, so it still counts and can be listed in inOrder. With
    // "message" the first box fails, and the second, which reports that, goes through:
    // FailureInTheBoxOfTheRun therefore expects two boxes.
    std::string failAt;               // the first surface call starting with this throws
    bool timerFails = false;          // the start timer cannot be armed
    bool helpTaken = false;           // the help viewer takes the request
    // The number must match exactly, the texts only from their start. A recorded box begins with
    // its sign: "! " for a notice, "X " for an error.
    std::vector<std::string> boxes;   // beginnings of the recorded boxes, in order
    std::vector<std::string> inOrder; // beginnings of calls that come in this order
    State state;
    // What ended the window, kept apart from success: CloseAfterAFailure has kCancel here and
    // kExitFailed below.
    int result;
    // A failure that was reported stays in the status even if the run goes on to succeed:
    // FailureWhileShowing writes its files, has the result kOk and still exits with kExitFailed.
    int exitStatus;
    // True as soon as the run has tried to kill the start timer, so also for
    // FailureWhileKillingTheTimer, which gets no further and writes nothing.
    bool run;     // the run started
    bool written; // the report files; the clipboard too unless it refuses
};

void PrintTo(const LifeCase& c, std::ostream* os) { *os << c.name; }

// Searching backwards from position 0 can match only at the very start, so the rest of the call is
// not scanned.
bool StartsWith(const std::string& call, const std::string& start) { return call.rfind(start, 0) == 0; }

// Runs a row against a real CWindowLife, a recording surface and real files in a temporary
// directory. The hooks of the surface let events arrive in the middle of a run or while a box is
// open.
class WindowLife : public ::testing::TestWithParam<LifeCase> {
protected:
    // gtest calls this after the members are built and before the test body. The settings file is
    // in time here although life already exists, as it is read when the window is initialised.
    void SetUp() override
    {
        const LifeCase& c = GetParam();
        DataDirBuilder data;
        data.AddGroup(0x2A, "alt.test").AddArticle(4711, "Hello\tBob", c.data != Data::Unmarked);
        // The second group gives the run more to do after its first pump; CloseDuringTheRun relies
        // on this when it expects another pump after the window was hidden.
        if (c.data != Data::Unmarked)
            data.AddGroup(0x1F, "alt.boats").AddArticle(90001, "Sunset\tDave");
        data.Write(dir / "data");
        WriteBytes(dir / "Markhaul.ini", (dir / "data").string() + "\r\n");
        // Refuses only the publishing: the run still writes its report files before it fails.
        if (c.data == Data::ClipboardRefused)
            surface.clipboardRefusal = "Cannot publish the clipboard: refused";
        surface.failAt = c.failAt;
        // A timer result of 0 means the timer was not set. Unlike failAt, this is a plain refusal
        // without an exception.
        if (c.timerFails)
            surface.timerResult = 0;
        surface.helpTaken = c.helpTaken;
    }

    // Handlers are called directly, with no loop in between, so an event has been dealt with
    // completely, nested boxes and pumps included, when this returns.
    void Apply(Event event)
    {
        switch (event) {
        case Event::Init:
            life.OnInitDialog();
            break;
        case Event::Timer:
            life.OnTimer(CHarvestDlg::TIMER_START);
            break;
        case Event::OtherTimer:
            // An id that was not armed, to show that the handler looks at the id and does not
            // start the run on whatever timer comes in.
            life.OnTimer(CHarvestDlg::TIMER_START + 1);
            break;
        case Event::OK:
            life.OnOK();
            break;
        case Event::Cancel:
            life.OnCancel();
            break;
        case Event::Close:
            life.OnClose();
            break;
        case Event::Help:
            life.OnHelp();
            break;
        case Event::Quit:
            life.OnQuitRequest();
            break;
        case Event::Lost:
            life.OnLost("The window was lost");
            break;
        }
    }

    // Applies the events once, the first time the hook is reached.
    std::function<void()> Once(const std::vector<Event>& events)
    {
        // The events are copied into the closure, and done is its own state, hence mutable. The
        // closure also keeps this, so it may be called only while the fixture exists.
        return [this, events, done = false]() mutable {
            // The flag is set before the events are applied. An event can reach the same hook
            // again, for example a box opened from within a box, and must then find nothing left
            // to do instead of recursing.
            if (std::exchange(done, true))
                return;
            for (const Event event : events)
                Apply(event);
        };
    }

    TempDir dir;
    // Needs dir to be built already, and is destroyed before it.
    ScopedWorkingDirectory cwd{dir.Path()};
    PlatformFileSystem fileSystem;
    RecordingHost surface;
    // Last, because it is built from surface and fileSystem; being destroyed first, it does not
    // outlive them.
    CWindowLife life{surface, fileSystem};
};

TEST_P(WindowLife, EndsAsTheEventsAndTheRunDecide)
{
    const LifeCase& c = GetParam();
    // Both hooks have to be in place before the first event, as a single Timer runs the whole
    // harvest, pumps and boxes included, before it returns.
    surface.onPump = Once(c.atFirstPump);
    surface.onMessage = Once(c.inFirstBox);
    for (const Event event : c.events)
        Apply(event);

    const std::vector<std::string>& calls = surface.calls;
    std::vector<std::string> boxes;
    std::ranges::copy_if(calls, std::back_inserter(boxes),
                         [](const std::string& call) { return StartsWith(call, "message "); });
    // Stops the test on a difference, because the loop below indexes c.boxes with positions from
    // boxes.
    ASSERT_EQ(boxes.size(), c.boxes.size()) << ::testing::PrintToString(boxes);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        EXPECT_TRUE(StartsWith(boxes[i], "message " + c.boxes[i])) << boxes[i];

    // Looks for the expected calls as a subsequence: others may lie between them, but the order
    // must hold. The position moves past each match, so one call cannot serve two entries.
    // CloseDuringTheRun lists "pump" twice and thus needs two pumps, the second after "hide".
    auto at = calls.begin();
    for (const std::string& expected : c.inOrder) {
        at = std::find_if(at, calls.end(), [&](const std::string& call) { return StartsWith(call, expected); });
        // Ends the test before the increment below could step past the end.
        ASSERT_NE(at, calls.end()) << "no \"" << expected << "\" in its place: " << ::testing::PrintToString(calls);
        ++at;
    }

    EXPECT_EQ(life.GetState(), c.state);
    EXPECT_EQ(life.HasEnded(), c.state == State::Ending);
    EXPECT_EQ(life.Result(), c.result);
    EXPECT_EQ(life.ExitStatus(), c.exitStatus);
    // Counts by beginning, so "clipboard" covers a call whatever text follows it.
    const auto count = [&](const std::string& start) {
        return std::ranges::count_if(calls, [&](const std::string& call) { return StartsWith(call, start); });
    };
    // The start timer is killed once, as the run begins, and never started twice.
    EXPECT_EQ(count("kill 2124"), c.run ? 1 : 0);
    // At most once rather than exactly once, as some rows leave the window waiting or halted and
    // do not bring it to its end.
    EXPECT_LE(count("show"), 1);
    EXPECT_LE(count("hide"), 1);
    // Exactly once for a window that has ended, however many requests came: EventsAfterTheEnd
    // sends Quit and Cancel after the run has already ended the loop.
    EXPECT_EQ(count("end loop"), life.HasEnded() ? 1 : 0);
    // Counts attempts, so a refused publication is included; the last check below tells the two
    // apart by what the surface actually holds.
    EXPECT_EQ(count("clipboard"), c.written ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists("actuallist.txt"), c.written);
    // Empty either because nothing was published or because the surface refused: the
    // ClipboardRefused rows have written set and still expect no content.
    EXPECT_EQ(surface.clipboard.empty(), !c.written || c.data == Data::ClipboardRefused);
}

using enum Event;
// The result after OnOK, and also after a run that ends by itself, as in NormalRun.
constexpr int kOk = 1;
// The result after OnCancel and OnClose alike. After the end a later request still replaces the
// earlier result: EventsAfterTheEnd goes from kOk to kCancel.
constexpr int kCancel = 2;
// No result yet, as in a waiting or halted window, or an end by a quit request or a lost window
// instead of by a button.
constexpr int kNone = CWindowLife::kNoResult;
const std::string kNothing = std::string("! ") + CHarvestDlg::kNothingFound;
const std::string kRefused = "X Cannot publish the clipboard: refused";
const std::string kNoHelp = "! Failed to launch help.";
const std::string kSurfaceFailed = "X surface failed";
// NotRunText is the product's own wording, so the rows follow it if it changes; only the reason
// passed in is fixed here.
const std::string kNoTimer =
    "X " + CWindowLife::NotRunText("The run could not be started, as its timer could not be set");

// One case a row reads better than one field a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, WindowLife, ::testing::Values(
    // Starting
    LifeCase{"NotCreated", Data::Marked, {Lost, Timer}, {}, {}, "", false, false,
             {"X " + CWindowLife::NotRunText("The window was lost before the run began")}, {"end loop", "hide", "message X"},
             State::Ending, kNone, kExitFailed, false, false},
    LifeCase{"TimerCannotBeArmed", Data::Marked, {Init, Close}, {}, {}, "", true, false,
             {kNoTimer}, {"show", "timer 2124 100", "message X", "end loop"}, State::Ending, kCancel, kExitFailed, false, false},
    // Waiting
    LifeCase{"NormalRun", Data::Marked, {Init, Timer}, {}, {}, "", false, false,
             {}, {"show", "timer 2124 100", "kill 2124", "range 0 100", "pump", "clipboard", "end loop", "hide"},
             State::Ending, kOk, kExitOk, true, true},
    LifeCase{"NothingFound", Data::Unmarked, {Init, Timer}, {}, {}, "", false, false,
             {kNothing}, {"kill 2124", "message !", "end loop", "hide"}, State::Ending, kOk, kExitOk, true, false},
    LifeCase{"EnterBeforeTheTimer", Data::Marked, {Init, OK, Timer}, {}, {}, "", false, false,
             {}, {"show", "end loop", "hide"}, State::Ending, kOk, kExitOk, false, false},
    LifeCase{"EscapeBeforeTheTimer", Data::Marked, {Init, Cancel, Timer}, {}, {}, "", false, false,
             {}, {"show", "end loop", "hide"}, State::Ending, kCancel, kExitOk, false, false},
    LifeCase{"CloseBeforeTheTimer", Data::Marked, {Init, Close, Timer}, {}, {}, "", false, false,
             {}, {"show", "end loop", "hide"}, State::Ending, kCancel, kExitOk, false, false},
    LifeCase{"QuitBeforeTheTimer", Data::Marked, {Init, Quit, Timer}, {}, {}, "", false, false,
             {}, {"show", "end loop", "hide"}, State::Ending, kNone, kExitFailed, false, false},
    LifeCase{"OtherTimerStartsNothing", Data::Marked, {Init, OtherTimer}, {}, {}, "", false, false,
             {}, {"show"}, State::Waiting, kNone, kExitFailed, false, false},
    LifeCase{"F1Accepted", Data::Marked, {Init, Help, Timer}, {}, {}, "", false, true,
             {}, {"help 131174", "kill 2124", "clipboard"}, State::Ending, kOk, kExitOk, true, true},
    LifeCase{"F1Refused", Data::Marked, {Init, Help, Timer}, {}, {}, "", false, false,
             {kNoHelp}, {"help 131174", "message !", "kill 2124"}, State::Ending, kOk, kExitOk, true, true},
    // The box's own loop lets the timer through; the run waits until the box is gone.
    LifeCase{"TimerWhileABoxIsOpen", Data::Marked, {Init, Help, Timer}, {}, {Timer}, "", false, false,
             {kNoHelp}, {"message !", "kill 2124", "clipboard"}, State::Ending, kOk, kExitOk, true, true},
    LifeCase{"QuitWhileABoxIsOpen", Data::Marked, {Init, Help, Timer}, {}, {Quit}, "", false, false,
             {kNoHelp}, {"message !", "end loop", "hide"}, State::Ending, kNone, kExitFailed, false, false},
    // Running
    LifeCase{"CloseDuringTheRun", Data::Marked, {Init, Timer}, {Close}, {}, "", false, false,
             {}, {"kill 2124", "pump", "end loop", "hide", "pump", "clipboard"}, State::Ending, kOk, kExitOk, true, true},
    LifeCase{"EnterDuringTheRun", Data::Marked, {Init, Timer}, {OK}, {}, "", false, false,
             {}, {"pump", "end loop", "hide", "clipboard"}, State::Ending, kOk, kExitOk, true, true},
    LifeCase{"EscapeDuringARunThatFindsNothing", Data::Unmarked, {Init, Timer}, {Cancel}, {}, "", false, false,
             {kNothing}, {"pump", "end loop", "hide", "message !"}, State::Ending, kOk, kExitOk, true, false},
    LifeCase{"QuitDuringTheRun", Data::Marked, {Init, Timer}, {Quit}, {}, "", false, false,
             {}, {"pump", "clipboard", "end loop", "hide"}, State::Ending, kOk, kExitOk, true, true},
    LifeCase{"F1DuringTheRun", Data::Marked, {Init, Timer}, {Help}, {}, "", false, false,
             {kNoHelp}, {"pump", "help 131174", "message !", "clipboard"}, State::Ending, kOk, kExitOk, true, true},
    LifeCase{"TimerDuringTheRun", Data::Marked, {Init, Timer}, {Timer}, {}, "", false, false,
             {}, {"kill 2124", "pump", "clipboard"}, State::Ending, kOk, kExitOk, true, true},
    LifeCase{"LostDuringTheRun", Data::Marked, {Init, Timer}, {Lost}, {}, "", false, false,
             {"X The window was lost before the run ended."}, {"pump", "end loop", "hide", "message X", "clipboard"},
             State::Ending, kOk, kExitFailed, true, true},
    // Halted: the window stays, once, until it is closed.
    LifeCase{"RunFails", Data::ClipboardRefused, {Init, Timer, Timer}, {}, {}, "", false, false,
             {kRefused}, {"kill 2124", "clipboard", "message X"}, State::Halted, kNone, kExitFailed, true, true},
    LifeCase{"CloseAfterAFailure", Data::ClipboardRefused, {Init, Timer, Close}, {}, {}, "", false, false,
             {kRefused}, {"message X", "end loop", "hide"}, State::Ending, kCancel, kExitFailed, true, true},
    LifeCase{"EnterAfterAFailure", Data::ClipboardRefused, {Init, Timer, OK}, {}, {}, "", false, false,
             {kRefused}, {"message X", "end loop", "hide"}, State::Ending, kOk, kExitFailed, true, true},
    LifeCase{"QuitAfterAFailure", Data::ClipboardRefused, {Init, Timer, Quit}, {}, {}, "", false, false,
             {kRefused}, {"message X", "end loop", "hide"}, State::Ending, kNone, kExitFailed, true, true},
    // A request during the run, then a failure: the end comes once the box is dismissed.
    LifeCase{"CloseDuringARunThatFails", Data::ClipboardRefused, {Init, Timer}, {Close}, {}, "", false, false,
             {kRefused}, {"pump", "end loop", "hide", "clipboard", "message X"}, State::Ending, kCancel, kExitFailed, true,
             true},
    LifeCase{"QuitDuringARunThatFails", Data::ClipboardRefused, {Init, Timer}, {Quit}, {}, "", false, false,
             {kRefused}, {"pump", "clipboard", "message X", "end loop", "hide"}, State::Ending, kNone, kExitFailed, true,
             true},
    // Ending: what comes after the end changes nothing but the result.
    LifeCase{"EventsAfterTheEnd", Data::Marked, {Init, Timer, Quit, Timer, Help, Lost, Cancel}, {}, {}, "", false, true,
             {}, {"clipboard", "end loop", "hide", "help 131174"}, State::Ending, kCancel, kExitOk, true, true},
    // A failure at every handler: reported once, with the exit status 1.
    LifeCase{"FailureWhileShowing", Data::Marked, {Init, Timer}, {}, {}, "show", false, false,
             {kSurfaceFailed}, {"show", "message X", "timer 2124", "clipboard"}, State::Ending, kOk, kExitFailed, true, true},
    LifeCase{"FailureWhileArmingTheTimer", Data::Marked, {Init, Close}, {}, {}, "timer", false, false,
             {kSurfaceFailed}, {"timer 2124", "message X", "end loop"}, State::Ending, kCancel, kExitFailed, false, false},
    LifeCase{"FailureWhileKillingTheTimer", Data::Marked, {Init, Timer, Timer}, {}, {}, "kill", false, false,
             {kSurfaceFailed}, {"kill 2124", "message X"}, State::Halted, kNone, kExitFailed, true, false},
    LifeCase{"FailureWhilePumping", Data::Marked, {Init, Timer}, {}, {}, "pump", false, false,
             {kSurfaceFailed}, {"pump", "message X"}, State::Halted, kNone, kExitFailed, true, false},
    LifeCase{"FailureInTheBoxOfTheRun", Data::Unmarked, {Init, Timer, Close}, {}, {}, "message", false, false,
             {"! no marked", kSurfaceFailed}, {"message !", "message X", "end loop"}, State::Ending, kCancel, kExitFailed,
             true, false},
    LifeCase{"FailureWhileEnding", Data::Marked, {Init, OK, Timer}, {}, {}, "end loop", false, false,
             {kSurfaceFailed}, {"end loop", "message X"}, State::Ending, kOk, kExitFailed, false, false},
    LifeCase{"FailureWhileHiding", Data::Marked, {Init, Close, Timer}, {}, {}, "hide", false, false,
             {kSurfaceFailed}, {"end loop", "hide", "message X"}, State::Ending, kCancel, kExitFailed, false, false},
    LifeCase{"FailureWhileAskingForHelp", Data::Marked, {Init, Help, Timer}, {}, {}, "help", false, false,
             {kSurfaceFailed}, {"help 131174", "message X", "clipboard"}, State::Ending, kOk, kExitFailed, true, true},
    LifeCase{"FailureWhileQuitting", Data::Marked, {Init, Quit, Timer}, {}, {}, "end loop", false, false,
             {kSurfaceFailed}, {"end loop", "message X"}, State::Ending, kNone, kExitFailed, false, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Memory exhaustion is shown above every other window, as the platform's out-of-memory box is.
TEST(WindowLifeBoxes, MemoryExhaustionIsShownSystemModal)
{
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.Path()};
    PlatformFileSystem fileSystem;
    RecordingHost surface;
    CWindowLife life{surface, fileSystem};
    // Thrown from inside the run, at its first pump, so the failure passes through the same
    // handling as any other failure of a run.
    surface.onPump = [] { throw std::bad_alloc(); };
    DataDirBuilder data;
    // One group is needed for the run to get as far as pumping.
    data.AddGroup(1, "alt.test").AddArticle(1, "a\tb");
    data.Write(dir / "data");
    life.Dialog().SetDataDir((dir / "data").string());
    // Sent before OnInitDialog on purpose. The right timer id is not enough; the state must also
    // allow a run, and it has to remain Starting.
    life.OnTimer(CHarvestDlg::TIMER_START);
    EXPECT_EQ(life.GetState(), State::Starting) << "no run before the window is initialised";

    life.OnInitDialog();
    // Set again because initialisation loads the settings: there is no Markhaul.ini in this
    // directory, so the default has replaced the value set above.
    life.Dialog().SetDataDir((dir / "data").string());
    life.OnTimer(CHarvestDlg::TIMER_START);
    // Guards the call of back() below, which has no defined result on an empty vector.
    ASSERT_FALSE(surface.calls.empty());
    // "!! " is how the system-modal box is recorded, as opposed to "! " and "X ". Being the last
    // call, it also shows that the window was not closed after it.
    EXPECT_TRUE(StartsWith(surface.calls.back(), "message !! ")) << surface.calls.back();
    EXPECT_EQ(life.GetState(), State::Halted);
    EXPECT_EQ(life.ExitStatus(), kExitFailed);
}

} // namespace
} // namespace markhaul::test
