#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace markhaul {

// Maps the newsreader's Windows-style path text onto the host file system:
// backslash and slash both separate elements, a drive letter is looked up in the Wine prefix
// ($WINEPREFIX/dosdevices/x:, ~/.wine without WINEPREFIX), and every element is matched
// without regard to ASCII case, the exact spelling first.
//
// Directory listings are cached so that a run over thousands of files lists each directory
// once; Reset() drops them, and the file system calls it at the start of every run.
class CPathResolver {
public:
    // The host path for a Windows-style text, without touching the file system.
    std::string Translate(std::string_view text) const;

    // The host path of an existing entry named by text, matching case where needed.
    std::optional<std::string> Find(std::string_view text);

    // Where a file named by text is, or would be created: the existing entry when one matches,
    // otherwise its parent resolved and the last element as given.
    std::string ResolveForCreate(std::string_view text);

    // Names of the entries of a directory whose names end in suffix (ASCII case ignored),
    // ordered by their upper-cased bytes. Empty when the directory cannot be listed.
    std::vector<std::string> ListBySuffix(std::string_view directoryText, std::string_view suffix);

    void Reset();

private:
    struct Entry {
        std::string upper;
        std::string name;
    };
    using Listing = std::vector<Entry>;

    const Listing* ListingOf(const std::string& hostDirectory);
    std::optional<std::string> FindElement(const std::string& hostDirectory, const std::string& element);
    std::optional<std::string> FindDirectory(const std::vector<std::string>& elements, const std::string& root);

    std::map<std::string, std::optional<Listing>> m_listings;
    std::map<std::string, std::optional<std::string>> m_directories; // elements -> host directory
};

} // namespace markhaul
