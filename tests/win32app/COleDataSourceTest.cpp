// The clipboard's data source: copies for every paste while the program runs, the block itself for
// the flush at its end, and nothing after that.
#include "win32app/COleDataSource.h"

#include <cstring>
#include <string>

#include <windows.h>
#include <gtest/gtest.h>
#include <ole2.h>

#include "win32app/CHarvestApp.h"
#include "win32app/CMarkhaulProcess.h"

namespace markhaul {
namespace {

constexpr FORMATETC kText{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

// Lines enough that a copy cut short or taken from the wrong block shows.
std::string SampleText()
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "http://decode.example.net/alt.test/" + std::to_string(4711 + i) + "\r\n";
    return text;
}

HGLOBAL BlockOf(const std::string& text)
{
    const HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
    if (block == nullptr)
        return nullptr;
    std::memcpy(::GlobalLock(block), text.data(), text.size());
    ::GlobalUnlock(block);
    return block;
}

std::string TextOf(HGLOBAL block)
{
    const auto* bytes = static_cast<const char*>(::GlobalLock(block));
    if (bytes == nullptr)
        return "(no memory behind the handle)";
    std::string text(bytes, ::strnlen(bytes, ::GlobalSize(block)));
    ::GlobalUnlock(block);
    return text;
}

// One reference of a source, let go at the end of the scope.
struct SourceRef {
    COleDataSource* source = new COleDataSource;
    ~SourceRef() { source->Release(); }
    COleDataSource* operator->() const { return source; }
};

TEST(Win32DataSource, EveryRequestGetsItsOwnCopyUntilTheHandOver)
{
    const std::string text = SampleText();
    const HGLOBAL block = BlockOf(text);
    ASSERT_NE(block, nullptr);
    {
        SourceRef source;
        source->CacheGlobalData(CF_TEXT, block);

        FORMATETC format = kText;
        for (int paste = 0; paste < 2; ++paste) {
            STGMEDIUM medium{};
            ASSERT_EQ(source->GetData(&format, &medium), S_OK) << "paste " << paste;
            EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
            EXPECT_NE(medium.hGlobal, block) << "paste " << paste << " took the cached block";
            EXPECT_EQ(medium.pUnkForRelease, nullptr);
            EXPECT_EQ(TextOf(medium.hGlobal), text);
            ::ReleaseStgMedium(&medium);
        }

        source->HandOverOnNextGetData();
        STGMEDIUM last{};
        ASSERT_EQ(source->GetData(&format, &last), S_OK);
        EXPECT_EQ(last.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
        EXPECT_EQ(last.hGlobal, block);
        EXPECT_EQ(last.pUnkForRelease, nullptr);

        // Given away: the source offers nothing more, and fails cleanly when asked.
        STGMEDIUM after{};
        EXPECT_EQ(source->GetData(&format, &after), DV_E_FORMATETC);
        EXPECT_EQ(after.hGlobal, nullptr);
        EXPECT_EQ(source->QueryGetData(&format), DV_E_FORMATETC);
        IEnumFORMATETC* formats = nullptr;
        ASSERT_EQ(source->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
        FORMATETC offered{};
        EXPECT_EQ(formats->Next(1, &offered, nullptr), S_FALSE);
        formats->Release();
    }
    // The receiver owns the block: it outlives the source, and freeing it once succeeds.
    EXPECT_EQ(TextOf(block), text);
    EXPECT_EQ(::GlobalFree(block), nullptr);
}

TEST(Win32DataSource, RefusedRequestLeavesTheHandOverForTheNextOne)
{
    const HGLOBAL block = BlockOf("one line\r\n");
    ASSERT_NE(block, nullptr);
    SourceRef source;
    source->CacheGlobalData(CF_TEXT, block);
    source->HandOverOnNextGetData();

    FORMATETC unicode{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    EXPECT_EQ(source->GetData(&unicode, &medium), DV_E_FORMATETC);
    FORMATETC format = kText;
    ASSERT_EQ(source->GetData(&format, &medium), S_OK);
    EXPECT_EQ(medium.hGlobal, block);
    ::ReleaseStgMedium(&medium);
}

// Through the system's clipboard: the application object's end flushes the source, the text stays
// whole on the clipboard, and the block went over rather than a copy of it.
TEST(Win32DataSource, TextOutlivesTheApplicationObject)
{
    if (::GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0)
        GTEST_SKIP() << "DISPLAY is not set: the clipboard needs an X server (e.g. Xvfb)";
    const std::string text = SampleText();
    test::SetClipboardText("text from before");
    SourceRef source;
    {
        CHarvestApp app(::GetModuleHandleA(nullptr));
        app.OleInit();
        const HGLOBAL block = BlockOf(text);
        ASSERT_NE(block, nullptr);
        source->CacheGlobalData(CF_TEXT, block);
        ASSERT_EQ(source->SetClipboard(), S_OK);
        app.SetClipboardSource(source.source);
    }
    FORMATETC format = kText;
    EXPECT_EQ(source->QueryGetData(&format), DV_E_FORMATETC) << "the flush took a copy";
    const std::optional<std::string> block = test::ReadClipboardBlock();
    ASSERT_TRUE(block.has_value()) << "no text on the clipboard";
    EXPECT_EQ(block->substr(0, block->find('\0')), text);
}

} // namespace
} // namespace markhaul
