#pragma once

#include <exception>
#include <functional>
#include <string>

#include "harvest/IHarvestHost.h"

namespace markhaul {

// What the exception boundary shows for a failure that escaped a handler.
struct ExceptionReport {
    std::string text;
    MessageIcon icon;
    // Memory exhaustion: the box stays above every other window.
    bool systemModal = false;
};

// Call only from inside a catch block: classifies the exception in flight.
ExceptionReport DescribeCurrentException();
ExceptionReport DescribeException(const std::exception_ptr& error);

// Call only from inside a catch block: rethrows the exception in flight with paragraph added to
// what the boundary shows for it. Only our own family carries a paragraph, so another exception
// goes on as one of ours with the same report (memory exhaustion as CMemoryException).
[[noreturn]] void RethrowWithDetail(const std::string& paragraph);

// The exception boundary of the window's handlers: nothing escapes it, and what failed is given
// to report. False when the handler failed.
bool CallGuarded(const std::function<void()>& handler, const std::function<void(const ExceptionReport&)>& report);
// The same, shown in the host's message box.
bool CallGuarded(IHarvestHost& host, const std::function<void()>& handler);

} // namespace markhaul
