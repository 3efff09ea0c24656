// CHarvestDlg::PublishToClipboard.
#include "harvest/CHarvestDlg.h"

namespace markhaul {

void CHarvestDlg::PublishToClipboard()
{
    // The list is kept as the clipboard text: every address followed by CR LF, an LF inside an
    // address left bare. It goes in the blocks it lies in, never joined into one.
    const std::vector<std::string_view> pieces = m_astrUrls.GetTextPieces(0, m_astrUrls.GetSize());
    m_host.PublishClipboardText(pieces);
}

} // namespace markhaul
