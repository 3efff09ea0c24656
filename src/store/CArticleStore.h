#pragma once

#include "platform/CFile.h"
#include "store/CReadWindow.h"
#include "store/LittleEndian.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace markhaul {

// Slot 0 of a group's ".idx".
struct ArticleIndexHeader {
    std::uint8_t reserved1[8];
    little32_t trailerSlot; // N: the slot at which the trailer begins
    std::uint8_t reserved2[20];
};
static_assert(sizeof(ArticleIndexHeader) == 32);

// The slot of one article: article index i lies in slot i + 1.
struct ArticleIndexRecord {
    ulittle32_t summaryBlock; // the ".dat" block at which the summary begins
    std::uint8_t reserved1[4];
    little32_t articleNumber;
    std::uint8_t reserved2[20];
};
static_assert(sizeof(ArticleIndexRecord) == 32);

// Reads one group's pair of files at a time: the marked bitmap from the index file's trailer,
// and for a selected article its number and the first two fields of its summary.
class CArticleStore {
public:
    static constexpr std::uint32_t kSlotSize = 32;
    static constexpr std::uint32_t kBlockSize = 512;
    static constexpr std::int32_t kLongestInlineText = 504;
    static constexpr std::uint32_t kWorkingCopySize = 522;
    static constexpr std::uint32_t kTabWindow = 472;
    static constexpr int kTrailerStrings = 14;

    explicit CArticleStore(IFileSystem& fileSystem);
    ~CArticleStore();
    CArticleStore(const CArticleStore&) = delete;
    CArticleStore& operator=(const CArticleStore&) = delete;

    void SetDirectory(const std::string& directory);
    const std::string& GetDirectory() const { return m_strDir; }

    // Why the last OpenGroup gave false: the file that did not open, named as the user finds
    // it, and the system's reason.
    struct OpenFailure {
        std::string file;
        IFileSystem::Failure failure;

        // Nothing of that name is there, which is no fault of the group's.
        bool IsMissing() const
        {
            return failure.cause == CFileException::fileNotFound || failure.cause == CFileException::badPath;
        }
    };

    bool OpenGroup(std::uint32_t groupId);
    void CloseGroup();
    bool IsOpen() const { return m_bOpen; }
    // nullopt unless the last OpenGroup failed.
    const std::optional<OpenFailure>& GetOpenFailure() const { return m_openFailure; }

    int GetMarkedArticles(std::vector<std::uint16_t>& marked) const;
    void SelectArticle(int index);
    int GetArticleNumber() const;
    std::string GetFirstField();
    std::string GetSecondField();

    // "%08X" of the id: the stem of the group's two files.
    static std::string FileStem(std::uint32_t groupId);

private:
    enum class Field { First, Second };

    bool OpenFile(CFile& file, const std::string& name, unsigned flags);
    void LoadTrailer();
    void ParseTrailer(std::uint32_t held);
    void PrepareWorkingCopy();
    std::string ReadField(Field field);

    IFileSystem& m_fs;
    bool m_bOpen = false;
    std::optional<OpenFailure> m_openFailure;
    std::string m_strDir;
    std::unique_ptr<std::uint8_t[]> m_pTrailer;
    const std::uint8_t* m_pMarked = nullptr;
    std::int16_t m_nMarkedBytes = 0;
    CFile m_fileIndex;
    ArticleIndexHeader m_header{};
    ArticleIndexRecord m_record{};
    CFile m_fileData;
    std::uint8_t m_block[kBlockSize]{};

    // The selected article's summary with its TABs cut to NULs, made by the first field read
    // and reused by the second; any selection, open or close forgets it.
    std::uint8_t m_text[kWorkingCopySize]{};
    std::size_t m_textStart = 0;
    std::size_t m_firstTab = 0;
    bool m_bTabFound = false;
    bool m_bTextReady = false;

    // Buffers of the open group's two files; dropped with the group.
    CReadWindow m_indexWindow;
    CReadWindow m_dataWindow;
};

} // namespace markhaul
