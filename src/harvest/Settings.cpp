// CHarvestDlg::LoadSettings.
#include "harvest/CHarvestDlg.h"
#include "platform/CFileException.h"
#include "platform/CStdioFile.h"
#include "platform/FailureText.h"

namespace markhaul {

void CHarvestDlg::LoadSettings()
{
    m_strDataDir = kDefaultDataDir;
    // Kept only to tell the user, when nothing is found, where the directory came from.
    const IFileSystem::Location settings = m_fs.Locate(kSettingsFile);
    m_settingsOrigin = {SettingsOrigin::FileUnreadable, settings.path, ""};

    CStdioFile file(m_fs);
    CFileException failure;
    if (!file.Open(kSettingsFile, CStdioFile::modeRead | CStdioFile::typeText, &failure)) {
        m_settingsOrigin.cause = FailureText(failure);
        if (settings.kind == IFileSystem::Location::Missing)
            m_settingsOrigin.kind = SettingsOrigin::FileMissing;
        return;
    }
    std::string line;
    bool read;
    try {
        read = file.ReadString(line);
    } catch (const CFileException& e) {
        m_settingsOrigin.cause = FailureText(e);
        throw;
    }
    if (read) {
        m_strDataDir = line.substr(0, line.find('\0')); // a NUL ends the value
        m_settingsOrigin.kind = SettingsOrigin::FromFile;
    } else {
        m_settingsOrigin.kind = SettingsOrigin::FileEmpty;
    }
}

} // namespace markhaul
