/*
 * Judges each clipboard text against the expected list during the call and keeps counts for the
 * target to check.
 */
#include "CFuzzHost.h"

#include "support/RecordingHost.h"

namespace markhaul::fuzz {

void CFuzzHost::PublishClipboardText(std::span<const std::string_view> pieces)
{
    ++m_nPublications;
    // Without Expect() first, whatever is published counts as wrong.
    if (m_urls == nullptr) {
        m_bOnlyTheList = false;
        return;
    }
    if (test::Joined(pieces) != test::Joined(m_urls->GetTextPieces(0, m_urls->GetSize())))
        m_bOnlyTheList = false;
}

void CFuzzHost::EndDialog(DialogResult result)
{
    ++m_nEnds;
    m_endResult = result;
}

} // namespace markhaul::fuzz
