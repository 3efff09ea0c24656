/*
 * Turns the exception in flight into the text and icon of a message box, by rethrowing it and
 * letting the catch clauses sort it by type. DescribeCurrentException holds that sorting, and the
 * other functions rely on it. CallGuarded stops an exception at the boundary, while
 * RethrowWithDetail sends it on with more text for the boundary to show.
 */
#include "harvest/ExceptionReport.h"

#include <new>

#include "platform/CException.h"
#include "platform/CMemoryException.h"

namespace markhaul {

ExceptionReport DescribeCurrentException()
{
    static const std::string kOutOfMemory = CMemoryException().GetErrorMessage();
    // The memory clauses must come before std::exception, which would also catch std::bad_alloc
    // and leave systemModal false.
    try {
        throw;
    } catch (const CMemoryException& e) {
        return {e.GetErrorMessage(), MessageIcon::Exclamation, true};
    } catch (const std::bad_alloc&) {
        return {kOutOfMemory, MessageIcon::Exclamation, true};
    } catch (const CException& e) {
        if (e.GetErrorMessage().empty())
            return {"Internal application error.", MessageIcon::Stop};
        return {e.GetErrorMessage(), MessageIcon::Stop};
    } catch (const std::exception& e) {
        // Not one of ours, but its own words still say more than a generic text.
        if (*e.what() != '\0')
            return {e.what(), MessageIcon::Stop};
        return {"Internal application error.", MessageIcon::Stop};
    } catch (...) {
        return {"Internal application error.", MessageIcon::Stop};
    }
}

void RethrowWithDetail(const std::string& paragraph)
{
    try {
        throw;
    } catch (CException& ours) {
        // The reference and the bare throw keep the same object and its real type, whereas "throw
        // ours" would send on a copy cut down to CException.
        ours.AddDetail(paragraph);
        throw;
    } catch (const std::bad_alloc&) {
        CMemoryException exhausted;
        exhausted.AddDetail(paragraph);
        throw exhausted;
    } catch (...) {
        CException foreign(DescribeCurrentException().text);
        foreign.AddDetail(paragraph);
        throw foreign;
    }
}

bool CallGuarded(const std::function<void()>& handler, const std::function<void(const ExceptionReport&)>& report)
{
    try {
        handler();
        return true;
    } catch (...) {
        // Describing can itself throw, for instance when copying the text runs out of memory, so
        // it too sits inside this try.
        try {
            report(DescribeCurrentException());
        } catch (...) {
            // Nothing may escape; the caller still learns that the handler failed.
        }
        return false;
    }
}

bool CallGuarded(IHarvestHost& host, const std::function<void()>& handler)
{
    return CallGuarded(handler, [&host](const ExceptionReport& report) { host.ShowMessage(report.text, report.icon); });
}

// error must not be null, as std::rethrow_exception needs an exception to throw.
ExceptionReport DescribeException(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return DescribeCurrentException();
    }
}

} // namespace markhaul
