#include "support/CMemoryFileSystem.h"

#include "platform/CStdioFile.h"

#include <algorithm>
#include <tuple>
#include <cerrno>
#include <cstring>

namespace markhaul::test {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A leading separator, or a drive letter as on Windows.
bool IsAbsolute(std::string_view text)
{
    return (!text.empty() && IsSeparator(text.front())) || (text.size() >= 2 && text[1] == ':');
}

void AppendElements(std::string& path, std::string_view text)
{
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), IsSeparator);
        const std::size_t stop = static_cast<std::size_t>(end - text.begin());
        if (stop > start)
            path.append("/").append(text.substr(start, stop - start));
        start = stop + 1;
    }
}

} // namespace

std::string CMemoryFileSystem::FullPath(std::string_view text) const
{
    std::string path;
    if (!IsAbsolute(text)) {
        // Split as an absolute text is, so that a relative and an absolute name agree.
        if (IsAbsolute(m_strWorkingDirectory))
            AppendElements(path, m_strWorkingDirectory);
        else
            path = m_strWorkingDirectory;
    }
    AppendElements(path, text);
    return path;
}

// ASCII only, as the newsreader's platform matches names; in place, since every lookup makes one.
std::string CMemoryFileSystem::KeyOf(std::string fullPath)
{
    std::ranges::transform(fullPath, fullPath.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return fullPath;
}

void CMemoryFileSystem::WriteFile(std::string_view path, std::string bytes)
{
    std::string full = FullPath(path);
    std::string key = KeyOf(full);
    const std::size_t slash = full.rfind('/');
    std::string directory = key.substr(0, slash);
    std::string upperName = key.substr(slash + 1);
    std::string name = full.substr(slash + 1);
    File& file = m_files[std::move(key)];
    file = {std::move(directory), std::move(name), std::move(upperName), std::move(full), std::move(bytes)};
}

bool CMemoryFileSystem::Exists(std::string_view path) const { return Content(path) != nullptr; }

const std::string* CMemoryFileSystem::Content(std::string_view path) const
{
    const auto it = m_files.find(KeyOf(FullPath(path)));
    return it != m_files.end() ? &it->second.bytes : nullptr;
}

void CMemoryFileSystem::Clear()
{
    m_files.clear();
    m_open.clear();
}

CMemoryFileSystem::File* CMemoryFileSystem::Find(std::string_view path)
{
    const auto it = m_files.find(KeyOf(FullPath(path)));
    return it != m_files.end() ? &it->second : nullptr;
}

CMemoryFileSystem::OpenFile* CMemoryFileSystem::Opened(Handle file)
{
    const auto it = m_open.find(file);
    return it != m_open.end() ? &it->second : nullptr;
}

IFileSystem::Location CMemoryFileSystem::Locate(std::string_view name)
{
    if (const File* file = Find(name))
        return {file->path, Location::File};
    return {FullPath(name), Location::Directory};
}

IFileSystem::Handle CMemoryFileSystem::OpenBinary(const std::string& name, unsigned /*flags*/, Failure& failure)
{
    File* found = Find(name);
    if (found == nullptr) {
        failure = {CFileException::fileNotFound, ENOENT};
        return invalidHandle;
    }
    m_open[m_nextHandle] = {found};
    return m_nextHandle++;
}

IFileSystem::Result CMemoryFileSystem::ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer,
                                              std::uint32_t& delivered)
{
    delivered = 0;
    const OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::generic, EBADF};
    const std::string& bytes = open->file->bytes;
    if (position < bytes.size()) {
        delivered = static_cast<std::uint32_t>(std::min<std::uint64_t>(buffer.size(), bytes.size() - position));
        std::memcpy(buffer.data(), bytes.data() + position, delivered);
    }
    return std::nullopt;
}

IFileSystem::Result CMemoryFileSystem::GetLength(Handle file, std::uint64_t& length)
{
    const OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::generic, EBADF};
    length = open->file->bytes.size();
    return std::nullopt;
}

IFileSystem::TextOpening CMemoryFileSystem::OpenText(const std::string& name, unsigned flags)
{
    File* file = Find(name);
    if (file == nullptr) {
        if ((flags & CStdioFile::modeCreate) == 0)
            return {invalidHandle, {}, std::strerror(ENOENT)};
        WriteFile(name, {});
        file = Find(name);
    } else if ((flags & CStdioFile::modeCreate) != 0 && (flags & CStdioFile::modeNoTruncate) == 0) {
        file->bytes.clear();
    }
    m_open[m_nextHandle] = {file};
    return {m_nextHandle++, file->path, {}};
}

IFileSystem::Result CMemoryFileSystem::Read(Handle file, std::span<char> buffer, std::size_t& delivered)
{
    delivered = 0;
    OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::generic, EBADF};
    const std::string& bytes = open->file->bytes;
    if (open->position < bytes.size()) {
        delivered = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes.size() - open->position));
        std::memcpy(buffer.data(), bytes.data() + open->position, delivered);
        open->position += delivered;
    }
    return std::nullopt;
}

IFileSystem::Result CMemoryFileSystem::Write(Handle file, std::string_view bytes)
{
    OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::diskFull, EBADF};
    std::string& content = open->file->bytes;
    const auto position = static_cast<std::size_t>(open->position);
    if (content.size() < position + bytes.size())
        content.resize(position + bytes.size());
    content.replace(position, bytes.size(), bytes);
    open->position += bytes.size();
    return std::nullopt;
}

IFileSystem::Result CMemoryFileSystem::SeekToEnd(Handle file)
{
    OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::badSeek, EBADF};
    open->position = open->file->bytes.size();
    return std::nullopt;
}

IFileSystem::Result CMemoryFileSystem::Close(Handle file)
{
    if (m_open.erase(file) == 0)
        return Failure{CFileException::generic, EBADF};
    return std::nullopt;
}

std::vector<std::string> CMemoryFileSystem::ListBySuffix(std::string_view directory, std::string_view suffix)
{
    const std::string directoryKey = KeyOf(FullPath(directory));
    const std::string upperSuffix = KeyOf(std::string(suffix));
    std::vector<const File*> entries;
    for (const auto& [key, file] : m_files)
        if (file.directory == directoryKey && file.upperName.ends_with(upperSuffix))
            entries.push_back(&file);
    std::ranges::sort(entries, [](const File* a, const File* b) {
        return std::tie(a->upperName, a->name) < std::tie(b->upperName, b->name);
    });
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const File* entry : entries)
        names.push_back(entry->name);
    return names;
}

} // namespace markhaul::test
