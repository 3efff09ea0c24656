#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CFile.h"
#include "store/CReadWindow.h"
#include "store/LittleEndian.h"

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
    ulittle32_t summaryBlock; // the ".dat" block at which the article's summary record begins
    std::uint8_t reserved1[4];
    little32_t articleNumber; // the number the download address ends in
    std::uint8_t reserved2[20];
};
static_assert(sizeof(ArticleIndexRecord) == 32);

// Reads one group's pair of files at a time: the marked bitmap from the index file's trailer,
// and for a selected article its number and the first two fields of its summary.
class CArticleStore {
public:
    // The layout is described in docs/data-format.md, whose names these are.
    static constexpr std::uint32_t kSlotSize = 32;       // ".idx": header, records and trailer start on slots
    static constexpr std::uint32_t kBlockSize = 512;     // ".dat": summary records start on blocks
    static constexpr std::uint32_t kSummaryHeadSize = 8; // text length, then 4 bytes not read
    static constexpr std::int32_t kLongestInlineText = kBlockSize - kSummaryHeadSize; // 504
    // A text beginning with these two bytes carries a prefix of this size before its fields.
    static constexpr std::uint8_t kPrefixMark[2] = {0x00, 0x19};
    static constexpr std::uint32_t kPrefixSize = 32;
    // Where TABs separate fields: from the fields' start, as long as the longest inline text
    // leaves after a prefix (472).
    static constexpr std::uint32_t kTabWindow = kLongestInlineText - kPrefixSize;
    static constexpr int kTrailerStrings = 14;        // NUL-ended strings at the start of the trailer's body
    static constexpr std::size_t kTrailerSlack = 100; // allocated past the request; never read

    explicit CArticleStore(IFileSystem& fileSystem);
    ~CArticleStore();
    CArticleStore(const CArticleStore&) = delete;
    CArticleStore& operator=(const CArticleStore&) = delete;

    void SetDirectory(const std::string& directory);
    const std::string& GetDirectory() const { return m_strDir; }

    // Why an OpenGroup gave false: the file that did not open, named as the user finds it, and
    // the system's reason.
    struct OpenFailure {
        std::string file;
        Failure failure;

        // Nothing of that name is there, which is no fault of the group's.
        bool IsMissing() const
        {
            return failure.cause == CFileException::fileNotFound || failure.cause == CFileException::badPath;
        }
    };

    bool OpenGroup(std::uint32_t groupId);
    void CloseGroup();
    bool IsOpen() const { return m_bOpen; }
    // How the last OpenGroup came out: nothing to say, or why it gave false.
    const Expected<void, OpenFailure>& GetOpenOutcome() const { return m_openOutcome; }

    // The indexes of the set bits of the marked bitmap, ascending; returns how many.
    int GetMarkedArticles(std::vector<std::uint16_t>& marked) const;
    void SelectArticle(int index);
    int GetArticleNumber() const; // -1 when closed
    // The selected summary's text up to its window's first TAB (or first NUL), and from just
    // after that TAB up to the next NUL ("" without one); "" when closed. Bytes unchanged, not
    // copied: valid until the next selection, open or close.
    std::string_view GetFirstField();
    std::string_view GetSecondField();

    // "%08X" of the id: the stem of the group's two files.
    static std::string FileStem(std::uint32_t groupId);

private:
    enum class Field { First, Second };

    void LoadTrailer();
    void ParseTrailer(std::uint32_t held);
    void FindFields();
    std::string_view ReadField(Field field);

    IFileSystem& m_fs;
    bool m_bOpen = false;                       // both files of a group are open
    Expected<void, OpenFailure> m_openOutcome;  // of the last OpenGroup
    std::string m_strDir;                       // empty or ending in a backslash
    std::unique_ptr<std::uint8_t[]> m_pTrailer; // the trailer's body as read; null when none is held
    const std::uint8_t* m_pMarked = nullptr;    // the marked bitmap, inside m_pTrailer
    std::int16_t m_nMarkedBytes = 0;            // its length; 0 when no trailer is held
    CFile m_fileIndex;                          // the group's ".idx"
    ArticleIndexHeader m_header{};              // slot 0 as last loaded
    ArticleIndexRecord m_record{};              // the selected article's slot; kept across open and close
    CFile m_fileData;                           // the group's ".dat"

    // The selected article's two fields, found by the first field read and reused by the
    // second; any selection, open or close forgets them. They point into m_dataWindow, which
    // no other read touches in between.
    std::string_view m_first;
    std::string_view m_second;
    bool m_bFieldsFound = false;

    // Buffers of the open group's two files; dropped with the group.
    CReadWindow m_indexWindow;
    CReadWindow m_dataWindow;
};

} // namespace markhaul
