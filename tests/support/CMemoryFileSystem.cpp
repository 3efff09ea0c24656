#include "support/CMemoryFileSystem.h"

#include "platform/CStdioFile.h"
#include "platform/PathText.h"

#include <algorithm>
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

std::string CMemoryFileSystem::KeyOf(const std::string& fullPath) { return AsciiUpper(fullPath); }

void CMemoryFileSystem::WriteFile(std::string_view path, std::string bytes)
{
    const std::string full = FullPath(path);
    const std::size_t slash = full.rfind('/');
    File& file = m_files[KeyOf(full)];
    file = {KeyOf(full.substr(0, slash)), full.substr(slash + 1), full, std::move(bytes)};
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
    return it != m_open.end() && m_files.count(it->second.key) != 0 ? &it->second : nullptr;
}

IFileSystem::Location CMemoryFileSystem::Locate(std::string_view name)
{
    if (const File* file = Find(name))
        return {file->path, Location::File};
    return {FullPath(name), Location::Directory};
}

IFileSystem::Handle CMemoryFileSystem::OpenBinary(const std::string& name, unsigned /*flags*/, Failure& failure)
{
    if (Find(name) == nullptr) {
        failure = {CFileException::fileNotFound, ENOENT};
        return invalidHandle;
    }
    m_open[m_nextHandle] = {KeyOf(FullPath(name))};
    return m_nextHandle++;
}

IFileSystem::Result CMemoryFileSystem::ReadAt(Handle file, std::uint64_t position, std::span<std::uint8_t> buffer,
                                              std::uint32_t& delivered)
{
    delivered = 0;
    const OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::generic, EBADF};
    const std::string& bytes = m_files[open->key].bytes;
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
    length = m_files[open->key].bytes.size();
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
    m_open[m_nextHandle] = {KeyOf(file->path)};
    return {m_nextHandle++, file->path, {}};
}

IFileSystem::Result CMemoryFileSystem::Read(Handle file, std::span<char> buffer, std::size_t& delivered)
{
    delivered = 0;
    OpenFile* open = Opened(file);
    if (open == nullptr)
        return Failure{CFileException::generic, EBADF};
    const std::string& bytes = m_files[open->key].bytes;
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
    std::string& content = m_files[open->key].bytes;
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
    open->position = m_files[open->key].bytes.size();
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
    const std::string upperSuffix = AsciiUpper(suffix);
    std::vector<std::pair<std::string, std::string>> entries; // upper-cased name, name
    for (const auto& [key, file] : m_files) {
        std::string upper = AsciiUpper(file.name);
        if (file.directory == directoryKey && upper.ends_with(upperSuffix))
            entries.emplace_back(std::move(upper), file.name);
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> names;
    for (auto& entry : entries)
        names.push_back(std::move(entry.second));
    return names;
}

} // namespace markhaul::test
