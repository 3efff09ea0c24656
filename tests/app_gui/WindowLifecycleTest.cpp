// How the Qt window turns its events into the window's life, under Qt's offscreen platform: the
// start timer, the keys, the close box and Qt's quit before and during the run, boxes over the
// window, help, a timer or a window the platform cannot make. What each event does in each state
// is the window life's own table (tests/harvest/WindowLifeTest.cpp).
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include <gtest/gtest.h>

#include "OffscreenApp.h"
#include "app/HarvestWindow.h"
#include "platform/posix/CPosixFileSystem.h"
#include "support/HarvestScenario.h"
#include "support/RecordingHost.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace markhaul::test {
namespace {

namespace fs = std::filesystem;

// Only a bail-out for a run that hangs; nothing here measures speed.
constexpr int kGiveUpMs = 60000;
// Long enough for the start timer to have fired had it still been armed.
constexpr int kTimerSpan = 3 * static_cast<int>(CHarvestDlg::kStartDelayMs);

// The order counts: DuringRun takes CloseDuringRun and whatever follows it as actions during the
// run, so an action before the timer belongs above it.
enum class Action {
    None,
    EscapeBeforeTimer,
    EnterBeforeTimer,
    CloseBeforeTimer,
    QuitBeforeTimer,
    CloseDuringRun,
    QuitDuringRun,
};

bool DuringRun(Action action) { return action >= Action::CloseDuringRun; }

// A box the case must bring up, in order of appearance. The text need only contain textPart, so
// paths and system wording around it may differ.
struct ExpectedBox {
    std::string textPart;
    MessageIcon icon;
    bool overWindow;
};

// The scenario and action go in; the other fields are what must come out of them.
struct LifecycleCase {
    const char* name;
    Scenario scenario;
    Action action;
    std::vector<ExpectedBox> boxes;
    bool written;
    bool published;
    bool staysOpen; // after a failure, until the user closes it
    // What the window's life ends with, either a DialogResult as a number or kNoResult when no
    // dialog result was given.
    int result;
    bool failure;
    // Not derived from result alone: a cancelled window ends with 0, but one cancelled after a
    // reported failure ends with 1, as does a quit request before the run.
    int exitStatus;
};

void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }

// Counts the quit requests that get past the window, and keeps them from ending the test's loops.
class QuitCatcher : public QObject {
public:
    int count = 0;

protected:
    // Returning true consumes the event, so a quit request goes no further than here; other events
    // pass through untouched.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Quit)
            return false;
        ++count;
        return true;
    }
};

// A fresh working directory and no boxes, help launcher or cached listings of earlier tests.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { OffscreenApp::Reset(); }

    CHarvestApp& app = OffscreenApp::Get();
    CPosixFileSystem fileSystem;
    // Declared before cwd, so it exists when cwd enters it and is destroyed only after cwd.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.Path()};
};

// WindowTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WindowLifecycle : public WindowTest, public ::testing::WithParamInterface<LifecycleCase> {};

// Starts a window on a scenario, applies the case's action before the timer or from inside the
// run, waits for the end and then compares the window's life, the boxes, the files and the
// clipboard text with the case.
TEST_P(WindowLifecycle, RunsAsTheUserAndTheDataDecide)
{
    const LifecycleCase& c = GetParam();
    const ScenarioOutputs expected = WriteScenario(c.scenario, dir.Path());

    std::vector<std::string> published;
    // Left empty at first, as the window may be built only after the catcher has been installed:
    // Qt asks the filter installed last first.
    std::optional<HarvestWindow> window;
    QuitCatcher quits;
    // Installed before the window's own filter, so that the window sees quit requests first.
    app.installEventFilter(&quits);
    window.emplace(app, fileSystem,
                   [&](std::span<const std::string_view> pieces) { published.push_back(Joined(pieces)); });

    auto* bar = window->findChild<QProgressBar*>(QStringLiteral("IDC_PROGRESS"));
    ASSERT_NE(bar, nullptr);
    bool acted = false;
    std::vector<bool> visibleAfterAction;
    // The bar is the test's view into the run. Its first step over the groups sets off the action,
    // and each later step records whether the window is still visible.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (acted) {
            visibleAfterAction.push_back(window->isVisible());
            return;
        }
        // Only a scenario with kManyGroups groups can meet this, so an action during the run needs
        // one of those; with another scenario acted would stay false and the test would fail
        // further down.
        if (!DuringRun(c.action) || bar->maximum() != kManyGroups || value != 1)
            return;
        acted = true;
        // Posted, as input arrives: the run meets it when it lets waiting events through.
        if (c.action == Action::CloseDuringRun)
            QMetaObject::invokeMethod(&*window, &QWidget::close, Qt::QueuedConnection);
        else
            QCoreApplication::postEvent(&app, new QEvent(QEvent::Quit));
    });

    window->Start();
    switch (c.action) {
    case Action::EscapeBeforeTimer:
        QTest::keyClick(&*window, Qt::Key_Escape);
        break;
    case Action::EnterBeforeTimer:
        QTest::keyClick(&*window, Qt::Key_Return);
        break;
    case Action::CloseBeforeTimer:
        window->close();
        break;
    case Action::QuitBeforeTimer:
        QCoreApplication::postEvent(&app, new QEvent(QEvent::Quit));
        // Delivers the posted request now, as the check after the switch expects the life to have
        // ended already.
        QCoreApplication::processEvents();
        break;
    default:
        break;
    }
    if (!DuringRun(c.action) && c.action != Action::None) {
        EXPECT_TRUE(window->Life().HasEnded());
        // Gives a timer that was wrongly left armed the time to fire; the run it started would
        // show in the checks on files, boxes and clipboard below.
        QTest::qWait(kTimerSpan);
    }

    // After a failure the window stays open and its life does not end by itself, so the stop box
    // is the sign to wait for.
    const auto stopShown = [] {
        return std::ranges::any_of(OffscreenApp::Boxes(),
                                   [](const OffscreenApp::Box& box) { return box.icon == MessageIcon::Stop; });
    };
    const CWindowLife& life = window->Life();
    ASSERT_TRUE(QTest::qWaitFor([&] { return life.HasEnded() || (c.staysOpen && stopShown()); }, kGiveUpMs));
    if (c.staysOpen) {
        QTest::qWait(kTimerSpan); // the run is not tried again
        EXPECT_FALSE(life.HasEnded());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("IDC_WAIT"))->isVisible());
        // Stands in for the user. The result is then Cancel, while the failure reported earlier
        // still makes the exit status 1.
        window->close();
    }

    EXPECT_TRUE(life.HasEnded());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(life.Result(), c.result);
    EXPECT_EQ(life.FailureReported(), c.failure);
    EXPECT_EQ(life.ExitStatus(), c.exitStatus);
    // Asks for the bar's own hidden state, since isVisible would be false anyway once the window
    // is hidden.
    EXPECT_TRUE(bar->isHidden());

    const auto& boxes = OffscreenApp::Boxes();
    // Must stop the test on a mismatch, as the loop indexes both lists by the same counter.
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i].title, app.AppName());
        EXPECT_TRUE(boxes[i].text.contains(QString::fromStdString(c.boxes[i].textPart))) << boxes[i].text.toStdString();
        EXPECT_EQ(boxes[i].icon, c.boxes[i].icon);
        EXPECT_EQ(boxes[i].hasOwner, c.boxes[i].overWindow);
        EXPECT_TRUE(boxes[i].loopRan);
    }

    if (c.written) {
        EXPECT_EQ(ReadBytes("actuallist.txt"), expected.list);
        const std::string journal = ReadBytes("processed.txt");
        // Each line must occur with its CR LF ending; its place and the other text of the journal
        // are left open.
        for (const std::string& line : expected.journalLines)
            EXPECT_NE(journal.find(line + "\r\n"), std::string::npos) << line;
    } else {
        EXPECT_FALSE(fs::exists("actuallist.txt"));
        EXPECT_FALSE(fs::exists("processed.txt"));
    }
    // Comparing with a list of one also fails a run that publishes the right text twice.
    if (c.published)
        EXPECT_EQ(published, std::vector<std::string>{expected.clipboard});
    else
        EXPECT_TRUE(published.empty());

    if (DuringRun(c.action)) {
        // If the action never happened, the window was watched during an undisturbed run and the
        // checks below would say nothing.
        ASSERT_TRUE(acted);
        EXPECT_EQ(bar->value(), kManyGroups) << "the run went on to its last group";
        // all_of holds for an empty list, so without this a run that stopped at the action would
        // pass the visibility check.
        ASSERT_FALSE(visibleAfterAction.empty());
        // A quit request is held back until the run is over; the close box hides the window at once.
        const bool hides = c.action != Action::QuitDuringRun;
        // After the close box each recorded value must be false, after a quit request each must be
        // true.
        EXPECT_TRUE(std::ranges::all_of(visibleAfterAction, [&](bool visible) { return visible != hides; }));
    }
    // One more round of events while the catcher is still installed, so that a request passed on
    // late is counted too.
    QTest::qWait(0);
    EXPECT_EQ(quits.count, 0) << "a quit request got past the window, to end every loop";
    // The application outlives this test while quits is local to it.
    app.removeEventFilter(&quits);
}

// Plain numbers, as the window's life reports its result as an int and kNoResult lies outside
// DialogResult.
constexpr int kOk = static_cast<int>(DialogResult::Ok);
constexpr int kCancel = static_cast<int>(DialogResult::Cancel);
constexpr int kNone = CWindowLife::kNoResult;
constexpr auto Excl = MessageIcon::Exclamation;
constexpr auto Stop = MessageIcon::Stop;
const std::string kNothing = CHarvestDlg::kNothingFound;

// One case a row reads better than one field a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowLifecycle,
    ::testing::Values(
        LifecycleCase{"normal run", Scenario::Marked, Action::None, {}, true, true, false, kOk, false, 0},
        LifecycleCase{"nothing marked", Scenario::NothingMarked, Action::None, {{kNothing, Excl, true}}, false, false,
                      false, kOk, false, 0},
        LifecycleCase{"Escape before the timer", Scenario::Marked, Action::EscapeBeforeTimer, {}, false, false, false,
                      kCancel, false, 0},
        LifecycleCase{"Enter before the timer", Scenario::Marked, Action::EnterBeforeTimer, {}, false, false, false,
                      kOk, false, 0},
        LifecycleCase{"close box before the timer", Scenario::Marked, Action::CloseBeforeTimer, {}, false, false,
                      false, kCancel, false, 0},
        LifecycleCase{"quit request before the timer", Scenario::Marked, Action::QuitBeforeTimer, {}, false, false,
                      false, kNone, false, 1},
        LifecycleCase{"close box during a long run", Scenario::ManyGroups, Action::CloseDuringRun, {}, true, true,
                      false, kOk, false, 0},
        LifecycleCase{"quit request during a run that finds nothing", Scenario::ManyGroupsNothingMarked,
                      Action::QuitDuringRun, {{kNothing, Excl, true}}, false, false, false, kOk, false, 0},
        LifecycleCase{"file error in a group", Scenario::FileError, Action::None, {{"0000002A.idx", Stop, true}},
                      false, false, true, kCancel, true, 1}),
    [](const ::testing::TestParamInfo<LifecycleCase>& info) {
        // Test names may hold only letters, digits and underscores, so "Escape before the timer"
        // becomes "Escape_before_the_timer". The cast is needed because isalnum is undefined for
        // negative characters.
        std::string name = info.param.name;
        std::ranges::replace_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });
// clang-format on

// The closing notice is one box with the warning icon after the list was published; a report
// file that could not be written makes the status 1, a skipped group alone does not.
TEST_F(WindowTest, TheClosingNoticeIsOneBoxAndAnUnwrittenFileIsAFailure)
{
    // In notice, <dir> stands for the working directory, which is known only once the case runs.
    struct Case {
        Scenario scenario;
        std::string notice;
        int exitStatus;
    };
    const Case cases[] = {
        {Scenario::GroupUnopenable,
         "Groups skipped, as their files could not be opened:\nalt.odd 100%#[x]+/y: <dir>/data/0000002C.dat: "
         "Is a directory",
         0},
        {Scenario::JournalUnwritable,
         "Not everything of this run was saved:\n<dir>/processed.txt: Is a directory\n<dir>/actuallist.txt: left "
         "empty, as <dir>/processed.txt could not be opened",
         1},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so the boxes of the first case must be forgotten
        // here or the second would count two.
        OffscreenApp::Reset();
        TempDir work;
        ScopedWorkingDirectory here(work.Path());
        const ScenarioOutputs expected = WriteScenario(c.scenario, work.Path());
        std::vector<std::string> published;
        // Keeps how many boxes had appeared when the list was published, which is the only record
        // of the order of the two.
        std::size_t boxesWhenPublished = 0;
        HarvestWindow window(app, fileSystem, [&](std::span<const std::string_view> pieces) {
            boxesWhenPublished = OffscreenApp::Boxes().size();
            published.push_back(Joined(pieces));
        });
        window.Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.Life().HasEnded(); }, kGiveUpMs)) << "the run did not end";

        std::string notice = c.notice;
        // Replaces the five characters of each <dir> in turn. It searches from the start again
        // every time, so the path put in must not contain the marker itself.
        for (std::size_t at; (at = notice.find("<dir>")) != std::string::npos;)
            notice.replace(at, 5, work.Path().string());
        ASSERT_EQ(OffscreenApp::Boxes().size(), 1u);
        EXPECT_EQ(OffscreenApp::Boxes()[0].text.toStdString(), notice);
        EXPECT_EQ(OffscreenApp::Boxes()[0].icon, MessageIcon::Exclamation);
        EXPECT_EQ(published, std::vector<std::string>{expected.clipboard});
        // None yet, so the addresses were already on their way to the clipboard before the notice
        // could hold things up.
        EXPECT_EQ(boxesWhenPublished, 0u);
        // A notice is not a reported failure, even where the exit status is 1: there the status
        // comes from the file left unwritten.
        EXPECT_FALSE(window.Life().FailureReported());
        EXPECT_EQ(window.Life().ExitStatus(), c.exitStatus);
    }
}

// The same stop box as for any failure, but before anything is read or written.
TEST_F(WindowTest, ARefusedDecoderBaseStopsTheRunBeforeItTouchesAnything)
{
    // Marked articles are there to be found, so the missing files and the empty clipboard below
    // come from the refusal and not from a lack of data.
    WriteScenario(Scenario::Marked, dir.Path());
    ScopedEnv base("MARKHAUL_DECODE_SERVICE_BASE", "http://decoder.example.org/news");
    std::vector<std::string> published;
    HarvestWindow window(app, fileSystem,
                         [&](std::span<const std::string_view> pieces) { published.push_back(Joined(pieces)); });
    window.Start();
    // Waits for the box and not for the end, as the window stays open after a failure until it is
    // closed.
    ASSERT_TRUE(QTest::qWaitFor([] { return !OffscreenApp::Boxes().empty(); }, kGiveUpMs));
    window.close();

    ASSERT_EQ(OffscreenApp::Boxes().size(), 1u);
    EXPECT_EQ(OffscreenApp::Boxes()[0].icon, MessageIcon::Stop);
    EXPECT_TRUE(OffscreenApp::Boxes()[0].text.startsWith(
        "MARKHAUL_DECODE_SERVICE_BASE is set to \"http://decoder.example.org/news\""));
    EXPECT_TRUE(window.Life().FailureReported());
    EXPECT_TRUE(published.empty());
    EXPECT_FALSE(fs::exists("actuallist.txt"));
    EXPECT_FALSE(fs::exists("processed.txt"));
}

// A key combination, how the help launcher answers it, and what must follow.
struct HelpCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    std::optional<bool> viewerTakesIt; // nullopt: no launcher at all, as shipped
    // False for F1 with Shift or Ctrl, which must reach neither the launcher nor the failure box.
    bool requested;
    bool failureBox;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class WindowHelpKeys : public WindowTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(WindowHelpKeys, F1AsksForTheWindowsTopicInTheExecutablesHelpFile)
{
    const HelpCase& c = GetParam();
    WriteScenario(Scenario::Marked, dir.Path());
    std::vector<HelpRequest> requests;
    // Without a value no launcher is set at all, which is a different case from one that returns
    // false. The launcher refers to the local requests; Reset in the next test's SetUp forgets it.
    if (c.viewerTakesIt)
        app.SetHelpLauncher([&](const HelpRequest& request) {
            requests.push_back(request);
            return *c.viewerTakesIt;
        });

    HarvestWindow window(app, fileSystem, [](std::span<const std::string_view>) {});
    window.Start();
    QTest::keyClick(&window, Qt::Key_F1, c.modifiers);
    // Ends the window before its start timer can begin a run, whose own boxes would spoil the
    // count.
    QTest::keyClick(&window, Qt::Key_Escape);

    const HelpRequest expected{QCoreApplication::applicationFilePath().toStdString() + ".HLP", 131174};
    // Without a launcher there is nobody to record the request, so the list stays empty although
    // help was asked for; the failure box is then the only trace.
    if (c.requested && c.viewerTakesIt)
        EXPECT_EQ(requests, std::vector<HelpRequest>{expected});
    else
        EXPECT_TRUE(requests.empty());
    if (c.failureBox) {
        ASSERT_EQ(OffscreenApp::Boxes().size(), 1u);
        const OffscreenApp::Box& box = OffscreenApp::Boxes()[0];
        EXPECT_EQ(box.text, QStringLiteral("Failed to launch help."));
        EXPECT_EQ(box.icon, MessageIcon::Exclamation);
        EXPECT_EQ(box.title, app.AppName());
        EXPECT_TRUE(box.hasOwner);
    } else {
        EXPECT_TRUE(OffscreenApp::Boxes().empty());
    }
    // Help, failed or not, leaves the window open, so it is the Escape after it that decides the
    // result.
    EXPECT_EQ(window.Life().Result(), kCancel);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowHelpKeys,
                         ::testing::Values(HelpCase{"no viewer installed", Qt::NoModifier, std::nullopt, true, true},
                                           HelpCase{"viewer refuses", Qt::NoModifier, false, true, true},
                                           HelpCase{"viewer takes it", Qt::NoModifier, true, true, false},
                                           HelpCase{"Shift F1", Qt::ShiftModifier, false, false, false},
                                           HelpCase{"Ctrl F1", Qt::ControlModifier, false, false, false}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                             std::string name = info.param.name;
                             // The names hold only letters, digits and spaces, so replacing the
                             // spaces is enough for a valid test name.
                             std::ranges::replace(name, ' ', '_');
                             return name;
                         });

// F1 without a launcher brings up the failure box, and the hook keeps that box open past the time
// at which the run would start.
TEST_F(WindowTest, TheRunWaitsUntilAnOpenBoxIsDismissed)
{
    const ScenarioOutputs expected = WriteScenario(Scenario::Marked, dir.Path());
    std::vector<std::string> published;
    HarvestWindow window(app, fileSystem,
                         [&](std::span<const std::string_view> pieces) { published.push_back(Joined(pieces)); });
    // Starts as true, so the test also fails if no box appears and the hook never runs.
    bool startedBehindTheBox = true;
    OffscreenApp::OnBox([&](const OffscreenApp::Box&) {
        // The box's own loop runs past the start timer's time.
        QTest::qWait(kTimerSpan);
        // Looked at while the box is still open; a run begun behind it would have left the list or
        // published by now.
        startedBehindTheBox = fs::exists("actuallist.txt") || !published.empty();
    });

    window.Start();
    QTest::keyClick(&window, Qt::Key_F1);
    // Once the box is gone the postponed run must still take place, and the checks below expect
    // its normal result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Life().HasEnded(); }, kGiveUpMs));

    EXPECT_FALSE(startedBehindTheBox);
    EXPECT_EQ(published, std::vector<std::string>{expected.clipboard});
    EXPECT_EQ(window.Life().Result(), kOk);
}

} // namespace
} // namespace markhaul::test

namespace markhaul::test {
namespace {

// The window as the platform may leave it: without a start timer, or without a native window.
class CrippledWindow : public HarvestWindow {
public:
    using HarvestWindow::HarvestWindow;

    // Both flags start false, which leaves the window behaving as its base class; a test sets one
    // after construction and before Start or DoModal.
    bool timerFails = false;
    bool windowFails = false;

    // Timer numbers are never 0 on success, so 0 tells the caller that no timer was set.
    unsigned SetTimer(unsigned id, unsigned intervalMs) override
    {
        return timerFails ? 0 : HarvestWindow::SetTimer(id, intervalMs);
    }

protected:
    // With windowFails set the base class is not called at all, so no native window comes into
    // being.
    bool CreateNativeWindow() override { return !windowFails && HarvestWindow::CreateNativeWindow(); }
};

TEST_F(WindowTest, AStartTimerThatCannotBeSetIsAStopBoxAndTheWindowWaitsToBeClosed)
{
    WriteScenario(Scenario::Marked, dir.Path());
    CrippledWindow window(app, fileSystem, [](std::span<const std::string_view>) {});
    window.timerFails = true;
    window.Start();
    // Long enough for a second box, or a run begun by some other way, to show up.
    QTest::qWait(kTimerSpan);

    ASSERT_EQ(OffscreenApp::Boxes().size(), 1u);
    const OffscreenApp::Box& box = OffscreenApp::Boxes()[0];
    EXPECT_EQ(box.text.toStdString(),
              CWindowLife::NotRunText("The run could not be started, as its timer could not be set"));
    EXPECT_EQ(box.icon, MessageIcon::Stop);
    EXPECT_TRUE(box.hasOwner);
    EXPECT_TRUE(window.isVisible());
    // The failure alone does not end the life; the window stays until it is closed, and only then
    // is the exit status 1 checked.
    EXPECT_FALSE(window.Life().HasEnded());

    window.close();
    EXPECT_TRUE(window.Life().HasEnded());
    EXPECT_EQ(window.Life().ExitStatus(), 1);
    EXPECT_FALSE(fs::exists("actuallist.txt"));
}

TEST_F(WindowTest, AWindowThatCannotBeCreatedIsAStopBoxOfItsOwn)
{
    WriteScenario(Scenario::Marked, dir.Path());
    CrippledWindow window(app, fileSystem, [](std::span<const std::string_view>) {});
    window.windowFails = true;
    // Comes back at once with no result instead of waiting in a loop for a window that nobody
    // could close.
    EXPECT_EQ(window.DoModal(), CWindowLife::kNoResult);

    ASSERT_EQ(OffscreenApp::Boxes().size(), 1u);
    const OffscreenApp::Box& box = OffscreenApp::Boxes()[0];
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("The window could not be created before the run began.")))
        << box.text.toStdString();
    EXPECT_EQ(box.icon, MessageIcon::Stop);
    // No visible window exists that could own the box, unlike after the timer failure above.
    EXPECT_FALSE(box.hasOwner);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Life().ExitStatus(), 1);
    EXPECT_FALSE(fs::exists("actuallist.txt"));
}

} // namespace
} // namespace markhaul::test
