// CHarvestDlg::PublishToClipboard.
#include "harvest/CHarvestDlg.h"

namespace markhaul {

void CHarvestDlg::PublishToClipboard()
{
    // The list is kept as the clipboard text: every address followed by CR LF, an LF inside an
    // address left bare.
    m_host.PublishClipboardText(m_astrUrls.JoinText());
}

} // namespace markhaul
