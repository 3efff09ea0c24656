/*
 * Keeps an exception's text in one string, which later paragraphs extend after a blank line.
 */
#include "platform/CException.h"

#include <utility>

namespace markhaul {

CException::CException(std::string description) : m_strDescription(std::move(description)) {}

void CException::AddDetail(const std::string& paragraph) { m_strDescription += "\n\n" + paragraph; }

} // namespace markhaul
