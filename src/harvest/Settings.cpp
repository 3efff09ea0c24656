#include "harvest/CHarvestDlg.h"

#include "platform/CStdioFile.h"

#include <cstring>

namespace markhaul {

void CHarvestDlg::LoadSettings()
{
    m_strDataDir = DEFAULT_DATA_DIR;

    CStdioFile file(m_fs);
    if (!file.Open(SETTINGS_FILE, CStdioFile::modeRead | CStdioFile::typeText))
        return;
    std::string line;
    if (file.ReadString(line))
        m_strDataDir = line.substr(0, line.find('\0')); // a NUL ends the value
}

} // namespace markhaul
