#pragma once

#include <string>

#include "platform/CException.h"

namespace markhaul {

// The clipboard refused the text: no display, ownership not granted, or the keeper did not start.
class COleException : public CException {
public:
    explicit COleException(std::string description);
};

} // namespace markhaul
