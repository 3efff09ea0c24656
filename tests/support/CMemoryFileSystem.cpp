/*
 * Keeps whole files as strings in a map, so tests can run file code without a disk. Names become a
 * full path with single slashes, and its upper-case form is the map key, which makes lookups
 * ignore ASCII case while File keeps the spelling. Open files are entries in m_open that pair a
 * handle number with a pointer to the stored File, so handles on one file share its content.
 * Lookups write the scratch members m_full and m_key, so a key returned by KeyOf holds only until
 * the next lookup.
 */
#include "support/CMemoryFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>

#include "platform/CStdioFile.h"

namespace markhaul::test {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// ASCII only, as the newsreader's platform matches names.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// A leading separator, or a drive letter as on Windows.
bool IsAbsolute(std::string_view text)
{
    // The second test looks only at the colon, so "C:x" counts as absolute as well as "C:\x".
    return (!text.empty() && IsSeparator(text.front())) || (text.size() >= 2 && text[1] == ':');
}

// Each element of text after one slash: runs of separators, and one at either end, count once.
// Written in place, as every lookup makes one: an element takes at most its bytes and the
// separator before it, and only the first may lack one.
void AppendElements(std::string& path, std::string_view text)
{
    const std::size_t start = path.size();
    // One byte more than the text, for the slash an element may need in front of the first
    // character. "a//b/" reserves 6 bytes, writes "/a/b" and is cut back to those 4 at the end.
    path.resize(start + text.size() + 1);
    char* out = path.data() + start;
    // Starts true so that the first element gets its slash even if the text has none: "C:\x"
    // becomes "/C:/x".
    bool separated = true;
    for (const char c : text) {
        if (IsSeparator(c)) {
            separated = true;
            continue;
        }
        if (separated)
            *out++ = '/';
        separated = false;
        *out++ = c;
    }
    path.resize(static_cast<std::size_t>(out - path.data()));
}

} // namespace

void CMemoryFileSystem::FullPath(std::string_view text, std::string& path) const
{
    // With the working directory "/work", the name "a.txt" gives "/work/a.txt". Elements such as
    // ".." are copied as they stand, not resolved.
    path.clear();
    if (!IsAbsolute(text)) {
        // Split as an absolute text is, so that a relative and an absolute name agree.
        if (IsAbsolute(m_strWorkingDirectory))
            AppendElements(path, m_strWorkingDirectory);
        else
            path = m_strWorkingDirectory;
    }
    AppendElements(path, text);
}

const std::string& CMemoryFileSystem::KeyOf(std::string_view path) const
{
    FullPath(path, m_full);
    // m_key has the same length as m_full, character for character, so a position found in one
    // fits the other. WriteFile relies on that for the last slash.
    m_key.resize(m_full.size());
    for (std::size_t i = 0; i < m_full.size(); ++i)
        m_key[i] = UpperAscii(m_full[i]);
    return m_key;
}

void CMemoryFileSystem::WriteFile(std::string_view path, std::string_view bytes)
{
    // key refers to m_key, so no other lookup may run in this method while it is in use.
    const std::string& key = KeyOf(path);
    auto it = m_files.find(key);
    if (it == m_files.end()) {
        if (m_spare.empty()) {
            it = m_files.try_emplace(key).first;
        } else {
            // Takes over a node that Clear set aside, along with the memory its strings already
            // own. A key can be changed only while its node is outside the map.
            Files::node_type node = std::move(m_spare.back());
            m_spare.pop_back();
            node.key() = key;
            it = m_files.insert(std::move(node)).position;
        }
    }
    // For "/work/A.txt" the slash is at 5, which gives the directory "/WORK", the upperName
    // "A.TXT" and the name "A.txt".
    const std::size_t slash = m_full.rfind('/');
    File& file = it->second;
    file.directory.assign(key, 0, slash);
    file.upperName.assign(key, slash + 1);
    file.name.assign(m_full, slash + 1);
    // Set on each write, so an existing file takes on the spelling of the latest one.
    file.path = m_full;
    file.bytes = bytes;
}

bool CMemoryFileSystem::Exists(std::string_view path) const { return Content(path) != nullptr; }

const std::string* CMemoryFileSystem::Content(std::string_view path) const
{
    const File* file = Find(path);
    return file != nullptr ? &file->bytes : nullptr;
}

void CMemoryFileSystem::Clear()
{
    // The nodes are kept for WriteFile to reuse rather than freed.
    while (!m_files.empty())
        m_spare.push_back(m_files.extract(m_files.begin()));
    // The entries point to files that are no longer in the map. m_nextHandle is not reset, so an
    // old handle stays unknown and fails with EBADF instead of reaching a newer file.
    m_open.clear();
}

const CMemoryFileSystem::File* CMemoryFileSystem::Find(std::string_view path) const
{
    const auto it = m_files.find(KeyOf(path));
    return it != m_files.end() ? &it->second : nullptr;
}

CMemoryFileSystem::File* CMemoryFileSystem::Find(std::string_view path)
{
    // The cast is sound because this overload is called on a non-const object, which owns the
    // file.
    return const_cast<File*>(std::as_const(*this).Find(path));
}

CMemoryFileSystem::OpenFile* CMemoryFileSystem::Opened(Handle file)
{
    const auto it = std::ranges::find(m_open, file, &OpenFile::handle);
    return it != m_open.end() ? &*it : nullptr;
}

IFileSystem::Location CMemoryFileSystem::Locate(std::string_view name)
{
    // A stored file is reported in its stored spelling; a name that matches none is taken for a
    // directory and returned as its full path.
    if (const File* file = Find(name))
        return {file->path, Location::File};
    std::string path;
    FullPath(name, path);
    return {std::move(path), Location::Directory};
}

Expected<IFileSystem::Handle> CMemoryFileSystem::OpenBinary(const std::string& name, unsigned /*flags*/)
{
    File* found = Find(name);
    if (found == nullptr)
        return Failure{CFileException::fileNotFound, ENOENT};
    // The pointer survives writes to other names, as map nodes do not move.
    m_open.push_back({m_nextHandle, found});
    return m_nextHandle++;
}

Expected<std::uint32_t> CMemoryFileSystem::ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer)
{
    std::uint32_t delivered = 0;
    const OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::generic, EBADF};
    const std::string& bytes = open->file->bytes;
    // Reading at or past the end delivers 0 bytes and is no failure. In a file of 10 bytes,
    // position 8 with a buffer of 4 delivers 2.
    if (position < bytes.size()) {
        delivered = static_cast<std::uint32_t>(std::min<std::uint64_t>(buffer.size(), bytes.size() - position));
        std::memcpy(buffer.data(), bytes.data() + position, delivered);
    }
    return delivered;
}

Expected<std::uint64_t> CMemoryFileSystem::GetLength(Handle file)
{
    const OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::generic, EBADF};
    return std::uint64_t{open->file->bytes.size()};
}

Expected<IFileSystem::TextFile> CMemoryFileSystem::OpenText(const std::string& name, unsigned flags)
{
    File* file = Find(name);
    if (file == nullptr) {
        if ((flags & CStdioFile::modeCreate) == 0)
            return Failure{CFileException::fileNotFound, ENOENT};
        WriteFile(name, {});
        // Looked up again because WriteFile returns nothing; it has just stored the name, so this
        // finds it.
        file = Find(name);
    } else if ((flags & CStdioFile::modeCreate) != 0 && (flags & CStdioFile::modeNoTruncate) == 0) {
        // Only modeCreate without modeNoTruncate empties an existing file. It is emptied in place,
        // so other handles on it see it empty too.
        file->bytes.clear();
    }
    m_open.push_back({m_nextHandle, file});
    // Hands back the stored path, which may differ in case from the name asked for.
    return TextFile{m_nextHandle++, file->path};
}

Expected<std::size_t> CMemoryFileSystem::Read(Handle file, std::span<char> buffer)
{
    std::size_t delivered = 0;
    OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::generic, EBADF};
    const std::string& bytes = open->file->bytes;
    if (open->position < bytes.size()) {
        delivered = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes.size() - open->position));
        std::memcpy(buffer.data(), bytes.data() + open->position, delivered);
        // Unlike ReadAt, this moves the handle's own position, which Write and SeekToEnd share.
        open->position += delivered;
    }
    return delivered;
}

Expected<void> CMemoryFileSystem::Write(Handle file, std::string_view bytes)
{
    OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::diskFull, EBADF};
    std::string& content = open->file->bytes;
    const auto position = static_cast<std::size_t>(open->position);
    // Growing first gives replace enough bytes to overwrite. Writing "XYZ" at position 4 of
    // "abcdef" resizes to 7 and gives "abcdXYZ". If the file was emptied through another handle,
    // the gap up to position fills with zero bytes.
    if (content.size() < position + bytes.size())
        content.resize(position + bytes.size());
    content.replace(position, bytes.size(), bytes);
    open->position += bytes.size();
    return {};
}

Expected<void> CMemoryFileSystem::SeekToEnd(Handle file)
{
    OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::badSeek, EBADF};
    open->position = open->file->bytes.size();
    return {};
}

Expected<void> CMemoryFileSystem::Close(Handle file)
{
    OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::generic, EBADF};
    *open = m_open.back();
    // The last entry has just been copied over the closed one, so dropping the tail removes the
    // right handle. The order of m_open does not matter, since Opened searches by handle.
    m_open.pop_back();
    return {};
}

std::vector<std::string> CMemoryFileSystem::ListBySuffix(std::string_view directory, std::string_view suffix)
{
    // Stays valid through the loop because nothing in it calls KeyOf.
    const std::string& directoryKey = KeyOf(directory);
    m_listed.clear();
    // The directory must match in full, so files in subdirectories are not listed. The suffix is
    // compared in upper case, so ".txt" finds "A.TXT"; the length test keeps the substr start from
    // wrapping below zero.
    for (const auto& [key, file] : m_files)
        if (file.directory == directoryKey && file.upperName.size() >= suffix.size() &&
            std::ranges::equal(std::string_view(file.upperName).substr(file.upperName.size() - suffix.size()), suffix,
                               {}, {}, UpperAscii))
            m_listed.push_back(&file);
    // Sorting by name makes the result independent of the order in which files were written.
    std::ranges::sort(m_listed, [](const File* a, const File* b) {
        return std::tie(a->upperName, a->name) < std::tie(b->upperName, b->name);
    });
    std::vector<std::string> names;
    names.reserve(m_listed.size());
    for (const File* entry : m_listed)
        names.push_back(entry->name);
    return names;
}

} // namespace markhaul::test
