#pragma once

#include <string>

#include "platform/Failure.h"

namespace markhaul {

// Why a file could not be opened or used, as the user reads it beside the file's name: the
// system's own text where it gave a code.
std::string FailureText(const Failure& failure);
std::string FailureText(const CFileException& exception);

} // namespace markhaul
