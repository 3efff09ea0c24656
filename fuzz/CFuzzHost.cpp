#include "CFuzzHost.h"

namespace markhaul::fuzz {

void CFuzzHost::PublishClipboardText(std::string_view text)
{
    ++m_nPublications;
    if (m_urls == nullptr || text != m_urls->GetText())
        m_bOnlyTheList = false;
}

void CFuzzHost::EndDialog(int result)
{
    ++m_nEnds;
    m_nEndResult = result;
}

} // namespace markhaul::fuzz
