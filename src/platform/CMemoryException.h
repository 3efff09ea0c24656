#pragma once

#include "platform/CException.h"

namespace markhaul {

// Memory exhaustion. The window reports it with the exclamation icon rather than the stop icon.
class CMemoryException : public CException {
public:
    CMemoryException();
};

} // namespace markhaul
