/*
 * Checks how an exception in flight becomes the text and icon shown to the user. Each table row
 * throws one kind of exception, from the program's own classes over standard ones to a plain int,
 * and the loop catches it and compares the report made inside the handler with the expected one.
 */
#include "harvest/ExceptionReport.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/CFileException.h"
#include "platform/CMemoryException.h"
#include "platform/COleException.h"

namespace markhaul {
namespace {

TEST(ExceptionReport, EveryFailureKeepsItsOwnWords)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string text;
        MessageIcon icon;
    };
    // Taken from the class, not spelled out, so the rows for CMemoryException and std::bad_alloc
    // must give the same words.
    const std::string outOfMemory = CMemoryException().GetErrorMessage();
    const Case cases[] = {
        {"file error", [] { throw CFileException(CFileException::badSeek, 0, "/data/0000002A.idx"); },
         CFileException::Describe(CFileException::badSeek, 0, "/data/0000002A.idx"), MessageIcon::Stop},
        {"clipboard", [] { throw COleException("Cannot publish the clipboard: refused"); },
         "Cannot publish the clipboard: refused", MessageIcon::Stop},
        {"ours without words", [] { throw CException(""); }, "Internal application error.", MessageIcon::Stop},
        {"memory", [] { throw CMemoryException(); }, outOfMemory, MessageIcon::Exclamation},
        {"standard memory", [] { throw std::bad_alloc(); }, outOfMemory, MessageIcon::Exclamation},
        {"foreign", [] { throw std::runtime_error("the library said so"); }, "the library said so", MessageIcon::Stop},
        {"system error", [] { throw std::system_error(EACCES, std::generic_category(), "opening x"); },
         "opening x: " + std::generic_category().message(EACCES), MessageIcon::Stop},
        {"no exception class", [] { throw 42; }, "Internal application error.", MessageIcon::Stop},
    };
    for (const Case& c : cases) {
        ExceptionReport report{};
        try {
            c.raise();
        } catch (...) {
            // This takes no argument and works on the exception being handled, so it must be
            // called inside the catch block.
            report = DescribeCurrentException();
        }
        EXPECT_EQ(report.text, c.text) << c.name;
        EXPECT_EQ(report.icon, c.icon) << c.name;
    }
}

} // namespace
} // namespace markhaul
