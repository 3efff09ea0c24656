/*
 * Supplies a fixed text, so callers throw it without arguments.
 */
#include "platform/CMemoryException.h"

namespace markhaul {

CMemoryException::CMemoryException() : CException("Out of memory.") {}

} // namespace markhaul
