#pragma once

#include <string>

#include "harvest/SettingsOrigin.h"
#include "platform/IFileSystem.h"

namespace markhaul {

// Says where a run that found nothing searched and why nothing came of it: the data directory as
// written and where it came from, the host path it stands for here, and the first of these that
// holds: the directory does not exist; it holds no group catalogue; it holds no group index
// files; none of them belongs to a group of the catalogue; no group has a marked article.
class CNothingFoundDiagnosis {
public:
    // What the run itself saw.
    struct RunFacts {
        bool catalogOpened = false;
        int groups = 0;         // discovered
        int skippedGroups = 0;  // of those, named as skipped: their files are there but did not open
        int markedArticles = 0; // marked in the groups read, whatever their numbers
    };

    // Looks at the data directory through the run's file system, as the run saw it.
    CNothingFoundDiagnosis(IFileSystem& fileSystem, std::string dataDir, SettingsOrigin origin, RunFacts facts);

    // The whole message; its first line is the run's own "nothing found" text.
    std::string GetText() const;

private:
    std::string Origin() const;
    std::string Cause() const;

    IFileSystem& m_fs;
    std::string m_strDataDir;
    SettingsOrigin m_origin;
    RunFacts m_facts;
};

} // namespace markhaul
