#include "platform/COleException.h"

#include <utility>

namespace markhaul {

COleException::COleException(std::string description, long sc) : CException(std::move(description)), m_sc(sc) {}

} // namespace markhaul
