// The builders are reused by the fuzz targets, one input after another: a cleared builder must
// write what a new one does, whatever was set on it before.
#include "support/FixtureBuilder.h"

#include <gtest/gtest.h>

namespace markhaul::test {
namespace {

TEST(FixtureBuilder, AClearedGroupWritesWhatANewOneDoes)
{
    GroupBuilder used;
    used.AddArticle(1, "an old summary, longer than one block: " + std::string(600, 's'))
        .AddRawArticle(7, 2)
        .MarkedBitmap("\xFF\xFF")
        .BitmapLength(99)
        .TrailerSlot(5)
        .TrailerLead(9)
        .TrailerStrings({"a", "b"})
        .FirstSection("first")
        .RawTrailer("raw")
        .TruncateIndexTo(3);
    used.Clear();
    GroupBuilder fresh;
    for (GroupBuilder* group : {&used, &fresh})
        group->AddArticle(4711, "Hello\tBob").AddArticle(4712, "Unmarked", false);

    EXPECT_EQ(used.IndexBytes(), fresh.IndexBytes());
    EXPECT_EQ(used.DataBytes(), fresh.DataBytes());
    std::string reused = "bytes of another file";
    used.IndexBytesInto(reused);
    EXPECT_EQ(reused, fresh.IndexBytes());
}

TEST(FixtureBuilder, AClearedCatalogueWritesWhatANewOneDoes)
{
    CatalogBuilder used;
    used.AddGroup(1, "old.group").AddRecord(0xFF000000, 2).AppendIndexBytes("tail");
    used.Clear();
    CatalogBuilder fresh;
    for (CatalogBuilder* catalog : {&used, &fresh})
        catalog->AddGroup(0x2A, "alt.test");

    EXPECT_EQ(used.IndexBytes(), fresh.IndexBytes());
    EXPECT_EQ(used.NameBytes(), fresh.NameBytes());
}

} // namespace
} // namespace markhaul::test
