#include "harvest/DecodeServiceBase.h"

#include <algorithm>
#include <array>
#include <string>

#include "DecodeService.h"
#include "platform/CException.h"

namespace markhaul {

namespace {

// Checks a copy made inside the evaluation: under AddressSanitizer GCC does not take a pointer into
// a global array as a constant once the standard library compares it with null.
constexpr bool ConfiguredBaseIsValid()
{
    std::array<char, sizeof(DECODE_SERVICE_BASE)> copy{};
    std::copy(std::begin(DECODE_SERVICE_BASE), std::end(DECODE_SERVICE_BASE), copy.begin());
    return IsValidDecodeServiceBase(std::string_view(copy.data(), copy.size() - 1));
}

} // namespace

// The build stops here when its configured base breaks the rule.
static_assert(ConfiguredBaseIsValid(), "MARKHAUL_DECODE_SERVICE_BASE must be " MARKHAUL_DECODE_SERVICE_BASE_RULE
                                       "; got '" MARKHAUL_CONFIGURED_DECODE_SERVICE_BASE "'");

std::string DecodeServiceBaseForRun(const char* environmentValue)
{
    if (environmentValue == nullptr)
        return DECODE_SERVICE_BASE;
    if (!IsValidDecodeServiceBase(environmentValue))
        throw CException(std::string(kDecodeServiceBaseVariable) + " is set to \"" + environmentValue +
                         "\", which is not a decoder base address. It must be " + kDecodeServiceBaseRule +
                         ". Nothing was written.");
    return environmentValue;
}

} // namespace markhaul
