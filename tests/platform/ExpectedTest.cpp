/*
 * Exercises a result that holds either a value or a failure, with and without a value type. Text
 * and Done give the successful or the failed result on demand, and the tests read it from both
 * sides. Reading the wrong side ends the process, so those reads happen in death tests.
 */
#include "platform/Expected.h"

#include <string>

#include <gtest/gtest.h>

namespace markhaul {
namespace {

const Failure kDiskFull{CFileException::diskFull, 28};

Expected<std::string> Text(bool ok)
{
    if (ok)
        return std::string("abc");
    return kDiskFull;
}

// With no value to carry, success is the empty braces; a failure converts just as it does in Text.
Expected<void> Done(bool ok)
{
    if (ok)
        return {};
    return kDiskFull;
}

TEST(Expected, HoldsEitherTheValueOrTheFailure)
{
    const Expected<std::string> text = Text(true);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), "abc");

    const Expected<std::string> none = Text(false);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().cause, CFileException::diskFull);
    EXPECT_EQ(none.error().osError, 28);

    EXPECT_TRUE(Done(true));
    ASSERT_FALSE(Done(false));
    EXPECT_EQ(Done(false).error().cause, CFileException::diskFull);

    EXPECT_EQ(text.value_or("else"), "abc");
    EXPECT_EQ(none.value_or("else"), "else");
}

TEST(Expected, ReadingTheSideThatIsNotThereEndsTheProgram)
{
    // The threadsafe style starts the test program anew for a death test instead of only forking,
    // so threads already running cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(static_cast<void>(Text(false).value()), "the value of a failed result was read");
    EXPECT_DEATH(static_cast<void>(Text(true).error()), "the failure of a successful result was read");
    EXPECT_DEATH(static_cast<void>(Done(true).error()), "the failure of a successful result was read");
}

} // namespace
} // namespace markhaul
