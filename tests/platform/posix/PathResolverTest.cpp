#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

#include "platform/CFile.h"
#include "platform/posix/CPosixFileSystem.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace markhaul {
namespace {

using test::ScopedEnv;

class PathResolverTest : public ::testing::Test {
protected:
    CPosixFileSystem fileSystem;
    CPathResolver& resolver = fileSystem.Resolver();
    test::TempDir dir;
};

TEST_F(PathResolverTest, TranslatesSeparatorsAndWineDrives)
{
    ScopedEnv prefix("WINEPREFIX", "/home/u/.wine-news");
    EXPECT_EQ(resolver.Translate("d:\\program files\\agent\\data\\groups.idx"),
              "/home/u/.wine-news/dosdevices/d:/program files/agent/data/groups.idx");
    EXPECT_EQ(resolver.Translate("D:/x"), "/home/u/.wine-news/dosdevices/d:/x");
    EXPECT_EQ(resolver.Translate("/srv/news\\data\\"), "/srv/news/data");
    EXPECT_EQ(resolver.Translate("rel\\dir/file"), "rel/dir/file");
    EXPECT_EQ(resolver.Translate("groups.idx"), "groups.idx");
}

TEST_F(PathResolverTest, WithoutWinePrefixTheDefaultPrefixIsUsed)
{
    ScopedEnv env("HOME", "/home/someone");
    env.Set("WINEPREFIX", std::nullopt);
    EXPECT_EQ(resolver.Translate("c:\\a"), "/home/someone/.wine/dosdevices/c:/a");
}

TEST_F(PathResolverTest, FindsEveryElementWithoutRegardToCase)
{
    // A Wine prefix whose drive d: links to a tree spelled in other cases than the text.
    std::filesystem::create_directories(dir / "prefix/dosdevices");
    std::filesystem::create_directories(dir / "drive_d/Program Files/Agent/DATA");
    std::filesystem::create_directory_symlink(dir / "drive_d", dir / "prefix/dosdevices/d:");
    test::WriteBytes(dir / "drive_d/Program Files/Agent/DATA/Groups.IDX", "x");
    ScopedEnv prefix("WINEPREFIX", (dir / "prefix").string());

    const std::string text = "D:\\program files\\agent\\data\\groups.idx";
    const std::optional<std::string> found = resolver.Find(text);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (dir / "prefix/dosdevices/d:/Program Files/Agent/DATA/Groups.IDX").string());
    CFile file(fileSystem);
    EXPECT_TRUE(file.Open(text, CFile::modeRead | CFile::shareDenyNone));
    EXPECT_FALSE(resolver.Find("D:\\program files\\agent\\data\\missing.idx"));
    EXPECT_EQ(resolver.ListBySuffix("d:\\PROGRAM FILES\\agent\\data", ".idx"), std::vector<std::string>{"Groups.IDX"});
}

TEST_F(PathResolverTest, TheExactSpellingWinsAndSeveralSpellingsResolveAlike)
{
    for (const char* name : {"abc.idx", "ABC.idx", "Abc.IDX"})
        test::WriteBytes(dir / name, name);
    const std::string base = dir.Path().string() + "\\";
    EXPECT_EQ(*resolver.Find(base + "Abc.IDX"), (dir / "Abc.IDX").string());
    EXPECT_EQ(*resolver.Find(base + "aBC.Idx"), (dir / "ABC.idx").string()); // byte-wise first
    EXPECT_EQ(resolver.ListBySuffix(base, ".IDX"), (std::vector<std::string>{"ABC.idx", "Abc.IDX", "abc.idx"}));
}

TEST_F(PathResolverTest, ListingOrderIsByUpperCasedBytes)
{
    for (const char* name : {"b.idx", "A.IDX", "_x.idx", "a1.idx", "0.idx", "notes.txt", "idx", ".Idx"})
        test::WriteBytes(dir / name, "");
    EXPECT_EQ(resolver.ListBySuffix(dir.Path().string(), ".IDX"),
              (std::vector<std::string>{".Idx", "0.idx", "A.IDX", "a1.idx", "b.idx", "_x.idx"}));
    EXPECT_TRUE(resolver.ListBySuffix((dir / "missing").string(), ".IDX").empty());
}

// A name matches as the newsreader's own names match on Windows: the letters A to Z in either
// case. A byte above 0x7F matches only itself: Linux names are UTF-8, where such a byte is a
// piece of a character, and folding pieces as an 8-bit code page folds its letters would join
// different characters (U+010A is C4 8A and U+011A is C4 9A; Windows-1252 pairs 8A with 9A).
// Each run pairs count bytes from one and from other, each spelling looked up as the other.
TEST_F(PathResolverTest, OnlyTheLettersAToZMatchInEitherCase)
{
    struct FoldRun {
        unsigned char one;
        unsigned char other;
        int count;
        bool folds;
    };
    const FoldRun runs[] = {
        {'A', 'a', 26, true},
        // One case bit apart like the letters; the backslash separates.
        {'@', '`', 1, false},
        {'[', '{', 1, false},
        {']', '}', 3, false},
        // Every byte above 0x7F against the one a case bit away: among them Windows-1252's
        // letters 0xC0-0xDE and 0xE0-0xFE.
        {0x80, 0xA0, 32, false},
        {0xC0, 0xE0, 32, false},
        // Windows-1252's other pairs.
        {0x8A, 0x9A, 1, false},
        {0x8C, 0x9C, 1, false},
        {0x8E, 0x9E, 1, false},
        {0x9F, 0xFF, 1, false},
    };
    for (const FoldRun& run : runs) {
        for (int i = 0; i < run.count; ++i) {
            const auto one = static_cast<char>(run.one + i);
            const auto other = static_cast<char>(run.other + i);
            for (const auto& [onDisk, asked] : {std::pair(one, other), std::pair(other, one)}) {
                char label[24];
                std::snprintf(label, sizeof label, "0x%02X, asked as 0x%02X", static_cast<unsigned char>(onDisk),
                              static_cast<unsigned char>(asked));
                SCOPED_TRACE(label);
                // The byte names a directory and ends the name of a file in it.
                const std::filesystem::path directory = dir / label / std::string(1, onDisk);
                const std::string name{'n', onDisk};
                std::filesystem::create_directories(directory);
                test::WriteBytes(directory / name, "");

                const std::optional<std::string> found =
                    resolver.Find((dir / label).string() + "\\" + asked + "\\n" + asked);
                EXPECT_EQ(found, run.folds ? std::optional((directory / name).string()) : std::nullopt);
                const std::vector<std::string> listed =
                    resolver.ListBySuffix(directory.string(), std::string(1, asked));
                EXPECT_EQ(listed, run.folds ? std::vector{name} : std::vector<std::string>{});
            }
        }
    }
}

TEST_F(PathResolverTest, ForCreateResolvesTheParentAndKeepsTheNewName)
{
    std::filesystem::create_directory(dir / "Out");
    EXPECT_EQ(resolver.ResolveForCreate(dir.Path().string() + "\\out\\new.txt"), (dir / "Out/new.txt").string());
}

} // namespace
} // namespace markhaul
