#pragma once

#include <string>

#include "platform/CException.h"

namespace markhaul {

// The clipboard refused the text: no display, ownership not granted, or the keeper did not start.
// Unlike MFC's, it carries the reason as text, not as an SCODE.
class COleException : public CException {
public:
    explicit COleException(std::string description);
};

} // namespace markhaul
