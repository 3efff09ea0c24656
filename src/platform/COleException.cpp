/*
 * Hands the caller's reason to the base unchanged, by move.
 */
#include "platform/COleException.h"

#include <utility>

namespace markhaul {

COleException::COleException(std::string description) : CException(std::move(description)) {}

} // namespace markhaul
