/*
 * Turns Windows-style path text into host paths. Anchor splits the text into a root and elements;
 * for a lookup, FindDirectory walks all but the last element and Find matches the last, both
 * trying the exact spelling with stat before they search a sorted directory listing. Listings and
 * walked directories are cached, misses included, so a change on disk may go unnoticed until
 * Reset. Translate uses neither the disk nor the caches.
 */
#include "platform/posix/CPathResolver.h"

#include <algorithm>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PathText.h"

namespace markhaul {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDriveLetter(std::string_view text)
{
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// Runs of separators, and those at either end, give no empty elements: "\a\\b/" yields a and b.
std::vector<std::string> SplitElements(std::string_view text)
{
    std::vector<std::string> elements;
    std::string current;
    for (char c : text) {
        if (IsSeparator(c)) {
            if (!current.empty())
                elements.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it must be cleared before it is
            // filled again.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        elements.push_back(std::move(current));
    return elements;
}

std::string WinePrefix()
{
    // An empty WINEPREFIX counts as unset.
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0')
        return prefix;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.wine";
}

std::string Join(const std::string& directory, const std::string& element)
{
    if (directory.empty())
        return element;
    if (directory.back() == '/')
        return directory + element;
    return directory + "/" + element;
}

bool Exists(const std::string& hostPath)
{
    // stat follows symbolic links, so a dangling link counts as missing here, though FindElement
    // can still match it by name.
    struct stat st {};
    return ::stat(hostPath.empty() ? "." : hostPath.c_str(), &st) == 0;
}

// Where the elements of a text start on the host: the Wine drive, the root, or the working
// directory (an empty string, so relative names stay relative).
struct Anchored {
    std::string root;
    std::vector<std::string> elements;
};

Anchored Anchor(std::string_view text)
{
    if (HasDriveLetter(text)) {
        // Setting bit 0x20 lower-cases an ASCII letter, so "D:\x" gives the elements d: and x. The
        // separator after the colon makes no difference: "D:x" gives the same.
        std::string drive{static_cast<char>(text[0] | 0x20), ':'};
        Anchored a{WinePrefix() + "/dosdevices", SplitElements(text.substr(2))};
        a.elements.insert(a.elements.begin(), drive);
        return a;
    }
    if (!text.empty() && IsSeparator(text[0]))
        return {"/", SplitElements(text)};
    return {"", SplitElements(text)};
}

} // namespace

void CPathResolver::Reset()
{
    m_listings.clear();
    m_directories.clear();
}

std::string CPathResolver::Translate(std::string_view text) const
{
    Anchored a = Anchor(text);
    std::string path = a.root;
    for (const std::string& element : a.elements)
        path = Join(path, element);
    if (path.empty() && !text.empty())
        return std::string(1, '.');
    return path;
}

const CPathResolver::Listing* CPathResolver::ListingOf(const std::string& hostDirectory)
{
    // A new entry starts as nullopt and stays so when opendir fails, so a directory that cannot be
    // listed is not tried again before Reset.
    auto [it, inserted] = m_listings.try_emplace(hostDirectory);
    if (inserted) {
        DIR* dir = ::opendir(hostDirectory.empty() ? "." : hostDirectory.c_str());
        if (dir != nullptr) {
            Listing listing;
            while (const dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                // Braced initialisers are evaluated left to right, so the name is upper-cased
                // before it is moved from.
                if (name != "." && name != "..")
                    listing.push_back({AsciiUpper(name), std::move(name)});
            }
            ::closedir(dir);
            // Ordered by upper-cased bytes, then by the real name, so that several spellings of
            // one name resolve to the same entry in every run.
            std::sort(listing.begin(), listing.end(), [](const Entry& a, const Entry& b) {
                return a.upper != b.upper ? a.upper < b.upper : a.name < b.name;
            });
            it->second = std::move(listing);
        }
    }
    // Map nodes do not move when others are added, so the pointer stays good until Reset clears
    // the map.
    return it->second ? &*it->second : nullptr;
}

std::optional<std::string> CPathResolver::FindElement(const std::string& hostDirectory, const std::string& element)
{
    // Listings leave these two out, so they are passed on for the host to resolve.
    if (element == "." || element == "..")
        return Join(hostDirectory, element);
    const Listing* listing = ListingOf(hostDirectory);
    if (listing == nullptr)
        return std::nullopt;
    const std::string upper = AsciiUpper(element);
    // Lands on the first of several spellings: with Foo and FOO on disk, foo gives FOO, whose
    // bytes sort first.
    auto match = std::lower_bound(listing->begin(), listing->end(), upper,
                                  [](const Entry& entry, const std::string& key) { return entry.upper < key; });
    if (match == listing->end() || match->upper != upper)
        return std::nullopt;
    return Join(hostDirectory, match->name);
}

std::optional<std::string> CPathResolver::FindDirectory(const std::vector<std::string>& elements,
                                                        const std::string& root)
{
    // The root leads the key, so "\a" and "a" stay apart. No POSIX file name holds a NUL, so as a
    // separator it keeps the elements a, b distinct from ab.
    std::string key = root;
    for (const std::string& element : elements)
        key.append(1, '\0').append(element);
    if (auto known = m_directories.find(key); known != m_directories.end())
        return known->second;

    std::optional<std::string> path = root;
    // One stat for each element spares reading a listing where the case is already right. The
    // first element without a match ends the walk, and that nullopt is cached as well.
    for (const std::string& element : elements) {
        std::string exact = Join(*path, element);
        if (Exists(exact)) {
            path = std::move(exact);
            continue;
        }
        path = FindElement(*path, element);
        if (!path)
            break;
    }
    m_directories.emplace(std::move(key), path);
    return path;
}

std::optional<std::string> CPathResolver::Find(std::string_view text)
{
    Anchored a = Anchor(text);
    // The text named only a root or nothing: "\" gives "/", and empty text gives the working
    // directory.
    if (a.elements.empty())
        return a.root.empty() ? std::optional<std::string>(".") : a.root;
    const std::string name = a.elements.back();
    a.elements.pop_back();
    std::optional<std::string> directory = FindDirectory(a.elements, a.root);
    if (!directory)
        return std::nullopt;
    // This check goes to the disk each time, so in a known directory a file created after the
    // listing was read is still found by its exact spelling.
    std::string exact = Join(*directory, name);
    if (Exists(exact))
        return exact;
    return FindElement(*directory, name);
}

std::string CPathResolver::ResolveForCreate(std::string_view text)
{
    if (std::optional<std::string> existing = Find(text))
        return *existing;
    // When only the last element is missing, its parent keeps the case it has on disk:
    // "DATA\new.idx" beside a directory Data gives Data/new.idx. When the parent is missing too,
    // the text is translated as spelled.
    Anchored a = Anchor(text);
    if (a.elements.empty())
        return Translate(text);
    const std::string name = a.elements.back();
    a.elements.pop_back();
    std::optional<std::string> directory = FindDirectory(a.elements, a.root);
    return directory ? Join(*directory, name) : Translate(text);
}

std::vector<std::string> CPathResolver::ListBySuffix(std::string_view directoryText, std::string_view suffix)
{
    Anchored a = Anchor(directoryText);
    // All the elements name the directory here, so none is split off; empty text lists the working
    // directory.
    std::optional<std::string> directory = FindDirectory(a.elements, a.root);
    if (!directory)
        return {};
    const Listing* listing = ListingOf(*directory);
    if (listing == nullptr)
        return {};
    // The size test below must come before the subtraction, which would wrap for a name shorter
    // than the suffix and make compare throw. An empty suffix matches every entry.
    const std::string upperSuffix = AsciiUpper(suffix);
    std::vector<std::string> names;
    // The listing is keyed by the upper-cased name, so it already yields the run's order.
    for (const Entry& entry : *listing)
        if (entry.upper.size() >= upperSuffix.size() &&
            entry.upper.compare(entry.upper.size() - upperSuffix.size(), upperSuffix.size(), upperSuffix) == 0)
            names.push_back(entry.name);
    return names;
}

} // namespace markhaul
