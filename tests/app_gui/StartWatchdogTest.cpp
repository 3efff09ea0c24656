// The watchdog ends the process only while armed; each case runs in a process of its own.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "app/CStartWatchdog.h"

namespace markhaul::test {
namespace {

using namespace std::chrono_literals;

// Should the watchdog not fire, the child sleeps its five seconds and leaves with status 0, which
// fails the expected status 1.
TEST(StartWatchdog, EndsTheProcessWithStatusOneAndSaysWhatDidNotAnswer)
{
    // This style starts the test program afresh for the child, so no thread of the parent is
    // missing there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CStartWatchdog watchdog("Markhaul", 200ms);
            watchdog.WaitingFor("the X display :7");
            std::this_thread::sleep_for(5s);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^Markhaul: the X display :7 did not answer within 200 ms; ended before the run, nothing was written\\.\n$");
}

// Disarmed at 50 ms, the watchdog still has 600 ms to fire wrongly past its 200 ms limit; status 0
// and empty standard error show that it did not.
TEST(StartWatchdog, DisarmedItLetsTheProcessGoOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CStartWatchdog watchdog("Markhaul", 200ms);
            std::this_thread::sleep_for(50ms);
            watchdog.Disarm();
            std::this_thread::sleep_for(600ms);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

} // namespace
} // namespace markhaul::test
