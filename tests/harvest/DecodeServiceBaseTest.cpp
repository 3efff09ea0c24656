/*
 * Checks the rule for the address of the decode service and how a run obeys it. The first tests
 * call the rule alone, on a table of values, on the built-in base and on the value that replaces
 * it. The fixture tests then lay out one group with one marked article and drive a whole run with
 * the environment variable set, once to a base that is accepted and once to one that is refused.
 */
#include "harvest/DecodeServiceBase.h"

#include <fstream>

#include "DecodeService.h"
#include "harvest/HarvestFixture.h"
#include "platform/CException.h"
#include "support/ScopedEnv.h"

namespace markhaul {
namespace {

// The rule's cases; the build checks its configured base with the same function.
TEST(DecodeServiceBase, RunTimeRuleFollowsTheTable)
{
    std::ifstream table(MARKHAUL_DECODE_BASE_TABLE);
    ASSERT_TRUE(table) << MARKHAUL_DECODE_BASE_TABLE;
    bool anyRow = false;
    for (std::string line; std::getline(table, line);) {
        const bool accept = line.starts_with("accept ");
        if (!accept && !line.starts_with("refuse "))
            continue;
        anyRow = true;
        // Both keywords with their space are 7 characters long, so the rest is the value as it
        // stands; a line of just "accept " gives the empty value, not an error.
        const std::string value = line.substr(7);
        EXPECT_EQ(IsValidDecodeServiceBase(value), accept) << "'" << value << "'";
    }
    // Without this a table that opens but holds no rows would pass with nothing checked.
    EXPECT_TRUE(anyRow);
}

TEST(DecodeServiceBase, TheBuiltInBaseFollowsTheRule) { EXPECT_TRUE(IsValidDecodeServiceBase(DECODE_SERVICE_BASE)); }

TEST(DecodeServiceBase, TheEnvironmentReplacesTheBuiltInBase)
{
    // A null pointer means no replacement, while the empty string below counts as a value and is
    // refused.
    EXPECT_EQ(DecodeServiceBaseForRun(nullptr), DECODE_SERVICE_BASE);
    EXPECT_EQ(DecodeServiceBaseForRun("https://[::1]:8443"), "https://[::1]:8443");
    for (const char* refused : {"", "ftp://decoder.example.org", "http://decoder.example.org/"}) {
        try {
            DecodeServiceBaseForRun(refused);
            ADD_FAILURE() << "accepted '" << refused << "'";
        } catch (const CException& e) {
            EXPECT_EQ(e.GetErrorMessage(), std::string("MARKHAUL_DECODE_SERVICE_BASE is set to \"") + refused +
                                               "\", which is not a decoder base address. It must be " +
                                               kDecodeServiceBaseRule + ". Nothing was written.");
        }
    }
}

class DecodeServiceBaseRun : public test::HarvestFixture {
protected:
    void SetUp() override
    {
        HarvestFixture::SetUp();
        test::DataDirBuilder data;
        data.AddGroup(1, "alt.test").AddArticle(4711, "Hello\tBob");
        data.Write(dir / "data");
    }
};

TEST_F(DecodeServiceBaseRun, AnAcceptedBaseLeadsEveryAddress)
{
    test::ScopedEnv base("MARKHAUL_DECODE_SERVICE_BASE", "https://10.1.2.3:8443");
    dlg.RunHarvest();
    EXPECT_EQ(List(), "https://10.1.2.3:8443/news-bin/wwwdecode?alt.test/4711\r\n");
    EXPECT_EQ(host.clipboard, List());
}

TEST_F(DecodeServiceBaseRun, ARefusedBaseStopsTheRunBeforeAnythingIsTouched)
{
    test::WriteBytes(dir / "processed.txt", "journal before\r\n");
    test::ScopedEnv base("MARKHAUL_DECODE_SERVICE_BASE", "https://decoder.example.org/news");
    EXPECT_THROW(dlg.RunHarvest(), CException);
    // No call at all reached the host, not even the progress range that opens a run.
    EXPECT_EQ(host.calls, std::vector<std::string>{});
    EXPECT_EQ(Journal(), "journal before\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "actuallist.txt"));
}

} // namespace
} // namespace markhaul
