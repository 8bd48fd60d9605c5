// A request mail names one stored item: finding it reads the names and places of the items and
// the definitions it runs, each once, whatever the other items hold; the answer, read with
// Python's email parser, is the named query's.
#include "mail_road_fixture.h"

#include "lumarc/store/Workspace.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace postrider_test {
namespace {

TEST_F(MailRoad, ARequestReadsTheDefinitionsItRunsOnceAndNoOtherItemsDefinition) {
    // Four public declared queries of a few hundred KB each.
    std::vector<std::pair<std::wstring, std::wstring>> queries;
    for (int i = 1; i <= 4; ++i)
        queries.emplace_back(L"Large " + std::to_wstring(i),
                             L"SELECT headline FROM Defect -- " +
                                 std::wstring(static_cast<size_t>(i) * 100000, L'x'));
    PublicQueries large(L"Large Definitions", queries);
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
