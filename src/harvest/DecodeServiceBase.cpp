#include "harvest/DecodeServiceBase.h"

#include "DecodeService.h"
#include "platform/CException.h"

#include <string>

namespace markhaul {

// The build stops here when its configured base breaks the rule.
static_assert(IsValidDecodeServiceBase(DECODE_SERVICE_BASE),
              "MARKHAUL_DECODE_SERVICE_BASE must be " MARKHAUL_DECODE_SERVICE_BASE_RULE
              "; got '" MARKHAUL_CONFIGURED_DECODE_SERVICE_BASE "'");

std::string DecodeServiceBaseForRun(const char* environmentValue)
{
    if (environmentValue == nullptr)
        return DECODE_SERVICE_BASE;
    if (!IsValidDecodeServiceBase(environmentValue))
        throw CException(std::string(DECODE_SERVICE_BASE_VARIABLE) + " is set to \"" + environmentValue +
                         "\", which is not a decoder base address. It must be " + DECODE_SERVICE_BASE_RULE +
                         ". Nothing was written.");
    return environmentValue;
}

} // namespace markhaul
