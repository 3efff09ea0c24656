#include <cstdlib>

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
    ScopedEnv home("HOME", "/home/someone");
    const char* old = std::getenv("WINEPREFIX");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::unsetenv("WINEPREFIX");
    EXPECT_EQ(resolver.Translate("c:\\a"), "/home/someone/.wine/dosdevices/c:/a");
    if (saved)
        ::setenv("WINEPREFIX", saved->c_str(), 1);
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

TEST_F(PathResolverTest, ForCreateResolvesTheParentAndKeepsTheNewName)
{
    std::filesystem::create_directory(dir / "Out");
    EXPECT_EQ(resolver.ResolveForCreate(dir.Path().string() + "\\out\\new.txt"), (dir / "Out/new.txt").string());
}

} // namespace
} // namespace markhaul
