#pragma once

#include "platform/CException.h"

#include <string>

namespace markhaul {

// The clipboard refused the text: no display, ownership not granted, or the keeper did not start.
class COleException : public CException {
public:
    // sc is the system's status code (an HRESULT on Windows), 0 where the system gave none.
    explicit COleException(std::string description, long sc = 0);

    long GetStatusCode() const noexcept { return m_sc; }

private:
    long m_sc;
};

} // namespace markhaul
