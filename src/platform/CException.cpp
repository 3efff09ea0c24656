#include "platform/CException.h"

#include <utility>

namespace markhaul {

CException::CException(std::string description) : m_strDescription(std::move(description)) {}

} // namespace markhaul
