// A request mail names one stored item: finding it reads the names and places of the items and
// the definitions it runs, each once, whatever the other items hold; the answer, read with
// Python's email parser, is the named query's.
#include "mail_road_fixture.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/Workspace.h"

#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <algorithm>
#include <string>
#include <vector>

namespace postrider_test {
namespace {

namespace sample = lumarc::store::sample;

// Four public declared queries of a few hundred KB each, in a folder of their own that goes
// with them when the case ends.
class LargeDefinitions {
public:
    LargeDefinitions() : admin_(lumarc::metadata::testing::LogOn(sample::kAdmin)) {
        AdEntityDef *defects = GetEntityDef(admin_, L"Defect");
        folder_ = BuildBucket(admin_, 0, L"Large Definitions", AD_BUCKET_TYPE_FOLDER, 0,
                              GetPublicTopFolder(admin_), nullptr, nullptr, 0);
        for (int i = 1; i <= 4; ++i) {
            AdQueryDefPtr query = BuildQueryDef(admin_, defects);
            query->SetDeclaredSQL((L"SELECT headline FROM Defect -- " +
                                   std::wstring(static_cast<size_t>(i) * 100000, L'x'))
                                      .c_str());
            BuildBucket(admin_, 0, (L"Large " + std::to_wstring(i)).c_str(), AD_BUCKET_TYPE_QUERY,
                        0, folder_, defects, query);
        }
    }
    ~LargeDefinitions() { UnbuildBucket(admin_, folder_); }

private:
    AdSessionPtr admin_;
    AdBucketPtr folder_;
};

TEST_F(MailRoad, ARequestReadsTheDefinitionsItRunsOnceAndNoOtherItemsDefinition) {
    LargeDefinitions large;
    // The items each request runs, and what the sqlite3 shell says their definitions hold.
    const struct {
        const char *subject;
        std::vector<const char *> items;
    } cases[] = {{"runquery public queries/fifty", {"Fifty"}},
                 {"runchart Public Queries/Severity Chart", {"Severity Chart"}},
                 {"runreport Public Queries/Weekly", {"Weekly", "Weekly Format", "All Defects"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subject);
        std::string names;
        for (const char *item : c.items)
            names += std::string(names.empty() ? "'" : ", '") + item + "'";
        const std::string stored =
            Stored("SELECT sum(length(data)) FROM buckets WHERE owner_dbid = 0 AND name IN (" +
                   names + ");");
        const uint64_t before = lumarc::store::BucketDataBytesRead();
        const lumarc::mailhost::HandledMail handled = Send({c.subject, ""});
        const uint64_t read = lumarc::store::BucketDataBytesRead() - before;
        EXPECT_EQ(handled.result, L"");
        EXPECT_EQ(std::to_string(read) + "\n", stored);
    }

    // The answer is the named query's rows.
    const lumarc::mailhost::HandledMail fifty = Send({"runquery Public Queries/Fifty", ""});
    ASSERT_EQ(fifty.result, L"");
    std::string expected = "Running query: Public Queries/Fifty\nx\t\n";
    for (int row = 1; row <= 50; ++row)
        expected += std::to_string(row) + "\t\n";
    std::string body = OnlyAnswer(fifty).body;
    body.erase(std::remove(body.begin(), body.end(), '\r'), body.end());
    EXPECT_EQ(body, expected);
}

} // namespace
} // namespace postrider_test
