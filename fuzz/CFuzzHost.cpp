#include "CFuzzHost.h"

namespace markhaul::fuzz {

void CFuzzHost::PublishClipboardText(std::string_view text)
{
    ++m_nPublications;
    if (m_urls == nullptr) {
        m_bOnlyTheList = false;
        return;
    }
    std::string list;
    for (std::string_view piece : m_urls->GetTextPieces(0, m_urls->GetSize()))
        list += piece;
    if (text != list)
        m_bOnlyTheList = false;
}

void CFuzzHost::EndDialog(DialogResult result)
{
    ++m_nEnds;
    m_endResult = result;
}

} // namespace markhaul::fuzz
