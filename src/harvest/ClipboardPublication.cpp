#include "harvest/CHarvestDlg.h"

#include <new>

namespace markhaul {

void CHarvestDlg::PublishToClipboard()
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < m_astrUrls.GetSize(); ++i)
        size += m_astrUrls[i].size() + 2;

    std::string text;
    try {
        text.reserve(size);
    } catch (const std::bad_alloc&) {
        m_astrUnwritten.push_back("clipboard: not enough memory for the address list");
        return;
    }
    // No translation here: an LF inside an address stays bare on the clipboard.
    for (std::size_t i = 0; i < m_astrUrls.GetSize(); ++i) {
        text += m_astrUrls[i];
        text += "\r\n";
    }
    m_host.PublishClipboardText(text);
}

} // namespace markhaul
