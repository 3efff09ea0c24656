#pragma once

#include "harvest/IHarvestHost.h"

#include <exception>
#include <string>

namespace markhaul {

// What the window's exception boundary shows for a failure that escaped a handler.
struct ExceptionReport {
    std::string text;
    MessageIcon icon;
};

// Call only from inside a catch block: classifies the exception in flight.
ExceptionReport DescribeCurrentException();
ExceptionReport DescribeException(const std::exception_ptr& error);

} // namespace markhaul
