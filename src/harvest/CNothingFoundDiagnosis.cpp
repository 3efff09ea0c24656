/*
 * Builds the message for a run that found nothing, out of the facts the run counted and fresh
 * looks at the data directory. GetText joins the headline, the directory with its origin and a
 * single cause. Cause tests from the outside inwards, directory, catalogue, index files, groups,
 * articles, and returns at the first condition that holds, so each later test relies on the
 * earlier ones being ruled out and their order matters.
 */
#include "harvest/CNothingFoundDiagnosis.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "harvest/CHarvestDlg.h"
#include "store/CGroupCatalog.h"

namespace markhaul {
namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A file of the data directory, spelt as the readers spell it.
std::string InDirectory(const std::string& dir, const char* name)
{
    // An empty directory means the working directory, so the name stays bare: a backslash in front
    // would make it a path from the root.
    if (dir.empty() || dir.back() == '\\')
        return dir + name;
    return dir + "\\" + name;
}

std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

} // namespace

CNothingFoundDiagnosis::CNothingFoundDiagnosis(IFileSystem& fileSystem, std::string dataDir, SettingsOrigin origin,
                                               RunFacts facts)
    : m_fs(fileSystem), m_strDataDir(std::move(dataDir)), m_origin(std::move(origin)), m_facts(facts)
{
}

std::string CNothingFoundDiagnosis::GetText() const
{
    std::string text = std::string(CHarvestDlg::kNothingFound) + "\n\n";
    text += "Data directory: " + Quoted(m_strDataDir) + (m_strDataDir.empty() ? " (the working directory)" : "") +
            Origin() + "\n";
#ifndef _WIN32
    // Off Windows the path as written is not the one the host opens, so the located one is shown
    // as well.
    text += "On this system: " + m_fs.Locate(m_strDataDir).path + "\n";
#endif
    text += Cause();
    return text;
}

std::string CNothingFoundDiagnosis::Origin() const
{
    switch (m_origin.kind) {
    case SettingsOrigin::FromFile:
        return ", from the first line of " + m_origin.filePath;
    case SettingsOrigin::FileMissing:
        return ", the default, as " + m_origin.filePath + " is missing";
    case SettingsOrigin::FileUnreadable:
        return ", the default, as " + m_origin.filePath + " cannot be read (" + m_origin.cause + ")";
    case SettingsOrigin::FileEmpty:
        return ", the default, as " + m_origin.filePath + " is empty";
    case SettingsOrigin::NotLoaded:
        break;
    }
    return "";
}

std::string CNothingFoundDiagnosis::Cause() const
{
    const IFileSystem::Location directory = m_fs.Locate(m_strDataDir);
    if (directory.kind == IFileSystem::Location::Missing)
        return "The directory does not exist.";
    if (directory.kind == IFileSystem::Location::File)
        return "It is a file, not a directory.";

    // The run's own result decides here; the files are looked up only to word the reason. If both
    // are there by now, the last sentence of this block applies.
    if (!m_facts.catalogOpened) {
        std::vector<std::string> missing;
        for (const char* name : {"groups.idx", "groups.dat"})
            if (m_fs.Locate(InDirectory(m_strDataDir, name)).kind == IFileSystem::Location::Missing)
                missing.push_back(Quoted(name));
        if (missing.size() == 2)
            return "It holds no group catalogue: " + missing[0] + " and " + missing[1] + " are missing.";
        if (missing.size() == 1)
            return "It holds no group catalogue: " + missing[0] + " is missing.";
        return "Its group catalogue (\"groups.idx\" and \"groups.dat\") cannot be opened.";
    }

    const std::vector<std::string> entries = m_fs.ListBySuffix(m_strDataDir, ".IDX");
    const auto indexFiles = std::count_if(entries.begin(), entries.end(), [](const std::string& entry) {
        // Only names whose part before the last dot parses as a hex id count, so other files with
        // the same suffix do not pass for group indexes.
        return CGroupCatalog::ParseHexId(entry.substr(0, entry.rfind('.'))) != -1;
    });
    if (indexFiles == 0)
        return "It holds no group index files (named like 0000002A.idx).";
    if (m_facts.groups == 0)
        return "None of its " + Count(static_cast<int>(indexFiles), "group index file", "group index files") +
               " belongs to a group of the catalogue.";
    // A skipped group was not read: the notice after this names it and why.
    const int read = m_facts.groups - m_facts.skippedGroups;
    // With 3 groups discovered and 3 skipped, nothing was read, and saying that no article is
    // marked would be unfounded.
    if (read == 0)
        return "None of its " + Count(m_facts.groups, "group", "groups") + " could be opened.";
    if (m_facts.markedArticles == 0)
        return Count(read, "group was", "groups were") + " read and none has a marked article.";
    // What remains is groups read and articles marked, yet nothing listed: 2 and 5 give "2 groups
    // were read; none of their 5 marked articles has an article number".
    return Count(read, "group was", "groups were") + " read; none of their " +
           Count(m_facts.markedArticles, "marked article", "marked articles") +
           " has an article number (each reads as -1).";
}

} // namespace markhaul
