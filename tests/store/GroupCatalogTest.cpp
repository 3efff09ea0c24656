/*
 * Checks how CGroupCatalog reads group ids and names from groups.idx and groups.dat, and how it
 * matches them with the .idx files lying in the data directory. CatalogBuilder writes the pair,
 * and OpenCatalog() then sets the directory and opens the catalog. ReadRecord() and FindById()
 * make a record current, and GetGroupId() and GetGroupName() answer from it, so the order of calls
 * matters in the tests. Discovery parses each file's stem as a hexadecimal id and looks up its
 * name.
 */
#include <gtest/gtest.h>

#include "store/CGroupCatalog.h"
#include "support/FixtureBuilder.h"
#include "support/PlatformFileSystem.h"
#include "support/TempDir.h"

namespace markhaul {
namespace {

using test::CatalogBuilder;
using test::TempDir;

class GroupCatalogTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and
    // the calling test goes on with a closed catalog.
    void OpenCatalog(const CatalogBuilder& builder)
    {
        builder.Write(dir.Path());
        catalog.SetDirectory(dir.Path().string());
        ASSERT_TRUE(catalog.Open());
    }

    void Touch(const std::string& name) { test::WriteBytes(dir / name, ""); }

    std::vector<std::string> Discover()
    {
        std::vector<std::string> names;
        std::vector<std::uint32_t> ids;
        const std::int32_t count = catalog.DiscoverGroups(names, ids);
        EXPECT_EQ(static_cast<std::size_t>(count), names.size());
        EXPECT_EQ(names.size(), ids.size());
        // Joins each name with its id, as in "alt.test=42", so one comparison covers names, ids
        // and their order.
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] += "=" + std::to_string(ids[i]);
        return names;
    }

    TempDir dir;
    test::PlatformFileSystem fileSystem;
    CGroupCatalog catalog{fileSystem};
};

TEST(GroupCatalogDirectory, AppendsOneBackslashUnlessEmptyOrPresent)
{
    // The separator is a backslash on every platform, even after a path written with slashes.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\data", "C:\\data\\"},
        {"C:\\data\\", "C:\\data\\"},
        {"", ""},
        {"/tmp/x", "/tmp/x\\"},
    };
    test::PlatformFileSystem fileSystem;
    for (const auto& [given, stored] : cases) {
        CGroupCatalog catalog(fileSystem);
        catalog.SetDirectory(given);
        EXPECT_EQ(catalog.GetDirectory(), stored) << given;
    }
}

TEST(GroupCatalogParseHexId, FollowsTheLastEightDigits)
{
    // Of nine digits the first is dropped: "10000001F" gives 0x1F = 31. An empty stem is 0, not an
    // error. "FFFFFFFF" gives -1, the same value as a stem that is not hexadecimal.
    const std::pair<std::string, std::int32_t> cases[] = {
        {"0000001F", 31}, {"1f", 31},  {"0000001f", 31},  {"", 0},          {"1G", -1},
        {"0x1F", -1},     {" 1F", -1}, {"10000001F", 31}, {"FFFFFFFF", -1}, {"7FFFFFFF", 0x7FFFFFFF},
        {"\xC1", -1},     {"a.b", -1},
    };
    for (const auto& [stem, id] : cases)
        EXPECT_EQ(CGroupCatalog::ParseHexId(stem), id) << stem;
}

TEST_F(GroupCatalogTest, CountIgnoresATrailingPieceAndTopBytesAreMasked)
{
    CatalogBuilder builder;
    const std::uint32_t name = builder.AddNameBytes("alt.test\r");
    // Only the low 24 bits of both values count: 0x12000005 is id 5, and the 0x77 on the name
    // offset is ignored. With 16 bytes a record, the 8 extra bytes make no third one.
    builder.AddRecord(0x77000000u | name, 0x12000005u).AddRecord(name, 6).AppendIndexBytes("12345678");
    OpenCatalog(builder);

    EXPECT_EQ(catalog.GetCount(), 2); // 40 bytes: two records, the last 8 ignored
    catalog.ReadRecord(0);
    EXPECT_EQ(catalog.GetGroupId(), 5);
    EXPECT_EQ(catalog.GetGroupName(), "alt.test");
    catalog.ReadRecord(2);
    EXPECT_EQ(catalog.GetGroupId(), 0xFFFFFF); // the empty record, whose name offset is 0
    // The name offset 0 of the empty record is where the only stored name begins, hence a real
    // name for a record that doesn't exist.
    EXPECT_EQ(catalog.GetGroupName(), "alt.test");
}

TEST_F(GroupCatalogTest, NameReadingRules)
{
    CatalogBuilder builder;
    const std::string longName(140, 'n');
    struct Case {
        std::string stored;
        std::string name;
    };
    // A name ends at a carriage return or after 128 characters. NULs are dropped without ending
    // it, and a line feed is kept.
    const Case cases[] = {
        {std::string("a\0b\r", 4), "ab"},
        {"a\nb\r", "a\nb"},
        {longName, std::string(128, 'n')},
        {"\rrest", ""},
        {std::string("x\0\0y", 4) + std::string(200, '\0'), "xy"},
    };
    std::vector<std::uint32_t> offsets;
    for (const Case& c : cases)
        offsets.push_back(builder.AddNameBytes(c.stored));
    for (std::uint32_t i = 0; i < offsets.size(); ++i)
        builder.AddRecord(offsets[i], i + 1);
    builder.AddRecord(0x00FFFFF0, 99); // offset past the end of groups.dat
    OpenCatalog(builder);

    for (std::uint32_t i = 0; i < offsets.size(); ++i) {
        catalog.ReadRecord(static_cast<std::int32_t>(i));
        EXPECT_EQ(catalog.GetGroupName(), cases[i].name) << i;
    }
    EXPECT_EQ(catalog.GetNameById(99), "");
}

TEST_F(GroupCatalogTest, ANameCutByTheEndOfTheFileEndsThere)
{
    CatalogBuilder builder;
    builder.AddRecord(builder.AddNameBytes("alt.short"), 1);
    OpenCatalog(builder);
    EXPECT_EQ(catalog.GetNameById(1), "alt.short");
}

TEST_F(GroupCatalogTest, FindByIdTakesTheFirstMatchAcrossManyChunks)
{
    CatalogBuilder builder;
    const std::uint32_t other = builder.AddNameBytes("other\r");
    // These 40000 records take 640000 bytes and have ids from 0x100000 up, so none is 7 and the
    // first match has index 40000.
    for (std::uint32_t i = 0; i < 40000; ++i)
        builder.AddRecord(other, 0x100000 + i);
    builder.AddGroup(7, "first.seven").AddGroup(7, "second.seven");
    OpenCatalog(builder);

    EXPECT_EQ(catalog.FindById(7), 40000);
    EXPECT_EQ(catalog.GetGroupName(), "first.seven");
    EXPECT_EQ(catalog.GetNameById(7), "first.seven");
    EXPECT_EQ(catalog.FindById(0x100000 + 39999), 39999);
    // The first two values cannot occur as 24-bit ids. 8 could, but no record has it, so that
    // search runs to the end of the index.
    for (std::int32_t never : {-1, 0x1000000, 8})
        EXPECT_EQ(catalog.FindById(never), -1) << never;
    // After a failed search the last record read stays current.
    EXPECT_EQ(catalog.GetGroupId(), 7);
    // Both last records have id 7, so it is the name that shows the current one to be the very
    // last, 40001.
    EXPECT_EQ(catalog.GetGroupName(), "second.seven");
}

TEST_F(GroupCatalogTest, AClosedCatalogAnswersNeutrally)
{
    CatalogBuilder builder;
    builder.AddGroup(5, "alt.five");
    builder.Write(dir.Path());
    std::filesystem::remove(dir / "groups.dat");
    catalog.SetDirectory(dir.Path().string());

    EXPECT_FALSE(catalog.Open());
    EXPECT_EQ(catalog.GetCount(), 0);
    catalog.ReadRecord(0);
    EXPECT_EQ(catalog.GetGroupId(), 0);
    EXPECT_EQ(catalog.GetGroupName(), "");
    EXPECT_EQ(catalog.FindById(5), -1);
    // Gives discovery a file whose id is in the index, so the empty result comes from the closed
    // catalog and not from an empty directory.
    Touch("00000005.idx");
    EXPECT_TRUE(Discover().empty());
}

TEST_F(GroupCatalogTest, DiscoveryTakesHexStemsInNameOrder)
{
    CatalogBuilder builder;
    builder.AddGroup(0, "zero").AddGroup(10, "ten").AddGroup(42, "alt.test").AddGroup(43, "");
    // The id comes out as 0, a second record with that id. The stem of ".IDX" is empty and also
    // means 0, and discovery must name it after the first record, "zero".
    builder.AddGroup(0x1000000 & 0xFFFFFF, "masked.zero.dup");
    OpenCatalog(builder);
    // Left out are "a.b" as no hexadecimal number, 0000002B for its empty name, and 10000000 and
    // 1000002A because ids from stems are not masked to 24 bits. Different spellings of one id
    // each stay in the list.
    for (const char* name : {"0000002A.IDX", "0000000a.idx", "A.IDX", ".IDX", "a.b.IDX", "0000002B.idx", "10000000.idx",
                             "0000002A.dat", "readme.txt", "1000002A.idx"})
        Touch(name);
        // A directory is taken like a file. A file system blind to case holds one spelling only.
#ifdef _WIN32
    std::filesystem::create_directory(dir / "0000000000A.Idx");
#else
    // Differs from "0000000a.idx" in case alone, so both give id 10 and appear as two entries.
    std::filesystem::create_directory(dir / "0000000A.Idx");
#endif

    // Ordered by upper-cased names: .IDX, 0000000A.Idx, 0000000a.idx, 0000002A.IDX, ..., A.IDX.
    EXPECT_EQ(Discover(), (std::vector<std::string>{"zero=0", "ten=10", "ten=10", "alt.test=42", "ten=10"}));
}

TEST_F(GroupCatalogTest, MissingDirectoryDiscoversNothing)
{
    catalog.SetDirectory((dir / "nowhere").string());
    EXPECT_FALSE(catalog.Open());
    EXPECT_TRUE(Discover().empty());
}

TEST_F(GroupCatalogTest, FileNamesMatchWithoutRegardToCase)
{
    CatalogBuilder builder;
    builder.AddGroup(42, "alt.test");
    // Both catalog files and the group file are spelled unlike the names used elsewhere, so
    // opening and discovery each have to ignore case.
    builder.Write(dir.Path(), "GROUPS.IDX", "Groups.Dat");
    Touch("0000002a.IdX");
    catalog.SetDirectory(dir.Path().string());
    ASSERT_TRUE(catalog.Open());
    EXPECT_EQ(Discover(), std::vector<std::string>{"alt.test=42"});
}

} // namespace
} // namespace markhaul
