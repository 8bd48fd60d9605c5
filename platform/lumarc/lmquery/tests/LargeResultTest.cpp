// Result sets over 100,000 records loaded in bulk: what the loader wrote (read back with the
// sqlite3 shell), and what moving the cursor costs, counted in rows read.
#include "QueryFixture.h"

#include "lumarc/store/testing/BulkLoad.h"

#include <cstdio>
#include <stdexcept>

namespace lumarc::query::testing {
namespace {

using store::testing::BulkHistory;
using store::testing::BulkLoad;
using store::testing::BulkRecord;

constexpr long kRecords = 100'000;

std::wstring Number(const wchar_t *format, long value) {
    wchar_t text[64];
    std::swprintf(text, 64, format, value);
    return text;
}

// What the i-th loaded record holds: each value can be told from the index alone, so a row read
// anywhere in the result can be checked.
std::wstring Headline(long i) { return Number(L"Loaded %06ld", i); }
std::wstring Priority(long i) { return i % 10 == 0 ? L"" : std::to_wstring(i % 97); }
std::wstring DueDate(long i) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%04ld-%02ld-%02ld 00:00:00", 2020 + i % 5, 1 + i % 12, 1 + i % 28);
    return text;
}
const wchar_t *StateOf(long i) {
    static const wchar_t *const states[] = {L"Submitted", L"Opened", L"Resolved", L"Closed"};
    return states[i % 4];
}
bool HasHistory(long i) { return i % 1000 == 7; }
std::vector<BulkHistory> HistoryOf(long i) {
    std::wstring day = Number(L"2024-01-%02ld", 1 + i % 28);
    return {{day + L" 09:00:00", L"Submit", L"", L"Submitted", L"alice"},
            {day + L" 17:30:05", L"Open", L"Submitted", L"Opened", L"bob"}};
}

void Fill(long i, BulkRecord &record) {
    record.values = {{L"headline", Headline(i)},
                     {L"severity", L"3-Average"},
                     {L"due_date", DueDate(i).substr(0, 10)}};
    if (!Priority(i).empty())
        record.values.emplace_back(L"priority", Priority(i));
    if (i % 100 == 0)
        record.values.emplace_back(L"description", L"First line of " + Headline(i) + L"\nsecond");
    if (HasHistory(i))
        record.history = HistoryOf(i);
    else
        record.state = StateOf(i);
}

class LargeResultTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        dbids_ = BulkLoad(L"Defect", kRecords, Fill);
        ASSERT_EQ(dbids_.size(), static_cast<size_t>(kRecords));
    }

    std::string Shell(const std::string &sql) {
        return store::testing::Sqlite3(store::testing::DatabaseFile(sample::kDatabase), sql);
    }

    // The loaded records only, in dbid order (the sample's own four come first otherwise).
    AdQueryDefPtr LoadedQuery(std::initializer_list<const wchar_t *> fields) {
        AdQueryDefPtr query = DefectQuery(fields);
        query->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"Loaded ");
        return query;
    }

    std::vector<long> dbids_;
};

TEST_F(LargeResultTest, TheLoaderWritesWhatItWasGiven) {
    // Consecutive ids from the local site's counter, which has moved past them.
    for (size_t i = 1; i < dbids_.size(); ++i)
        ASSERT_EQ(dbids_[i], dbids_[i - 1] + 1);
    EXPECT_EQ(Shell("SELECT next_object - 1 FROM dbid_counters WHERE site_number = "
                    "(SELECT site_number FROM replicas WHERE is_local = 1);"),
              std::to_string(dbids_.back() & 0xFFFFFF) + "\n");
    EXPECT_EQ(Shell("SELECT count(*) FROM Defect WHERE headline LIKE 'Loaded %';"), "100000\n");

    for (long i : {0L, 7L, 1007L, 54321L, kRecords - 1}) {
        long dbid = dbids_[static_cast<size_t>(i)];
        std::string expected =
            std::to_string(dbid) + "|" + Narrow(Number(L"SAMPL%08ld", dbid & 0xFFFFFF)) + "|";
        std::wstring rest = Headline(i) + L"|" + Priority(i) + L"|" + DueDate(i) + L"|" +
                            (HasHistory(i) ? L"Opened" : StateOf(i)) + L"|SAMPL\n";
        EXPECT_EQ(Shell("SELECT d.dbid, d.id, d.headline, d.priority, d.due_date, "
                        "(SELECT name FROM statedef WHERE id = d.state LIMIT 1), "
                        "(SELECT name FROM replicas WHERE dbid = d.vlmr_mastership) "
                        "FROM Defect d WHERE d.dbid = " +
                        std::to_string(dbid) + ";"),
                  expected + Narrow(rest))
            << i;
        EXPECT_EQ(Shell("SELECT text FROM multiline_text WHERE entity_dbid = " +
                        std::to_string(dbid) + ";"),
                  i % 100 == 0 ? Narrow(L"First line of " + Headline(i) + L"\nsecond\n") : "")
            << i;
    }
    // History lines in time order, each expiring when the next begins.
    EXPECT_EQ(Shell("SELECT history_id, action_timestamp, expired_timestamp, user_name, "
                    "action_name, old_state, new_state FROM history WHERE entity_dbid = " +
                    std::to_string(dbids_[1007]) + " ORDER BY history_id;"),
              "1|2024-01-28 09:00:00|2024-01-28 17:30:05|alice|Submit||Submitted\n"
              "2|2024-01-28 17:30:05||bob|Open|Submitted|Opened\n");
    EXPECT_EQ(Shell("SELECT count(*) FROM history h JOIN Defect d ON d.dbid = h.entity_dbid "
                    "WHERE d.headline LIKE 'Loaded %';"),
              "200\n");

    // A record the loader cannot write leaves nothing behind, not even used ids.
    struct Refused {
        const char *name;
        std::function<void(long, BulkRecord &)> fill;
    };
    const Refused refused[] = {
        {"unknown field",
         [](long, BulkRecord &r) {
             r.values = {{L"nonesuch", L"x"}};
         }},
        {"not a number",
         [](long, BulkRecord &r) {
             r.values = {{L"priority", L"high"}};
         }},
        {"not a date",
         [](long, BulkRecord &r) {
             r.values = {{L"due_date", L"2024-02-30"}};
         }},
        {"a list field",
         [](long, BulkRecord &r) {
             r.values = {{L"related", L"1"}};
         }},
        {"a system field",
         [](long, BulkRecord &r) {
             r.values = {{L"id", L"X"}};
         }},
        {"unknown state", [](long, BulkRecord &r) { r.state = L"Lost"; }},
        {"bad history date",
         [](long, BulkRecord &r) {
             r.history = {{L"yesterday", L"Submit", L"", L"Submitted"}};
         }},
    };
    std::string before = Shell("SELECT count(*), (SELECT next_object FROM dbid_counters WHERE "
                               "site_number = 1) FROM Defect;");
    for (const Refused &r : refused) {
        // The bad record comes after good ones, so a partial write would show.
        EXPECT_THROW(BulkLoad(L"Defect", 3,
                              [&](long i, BulkRecord &record) {
                                  if (i == 2)
                                      r.fill(i, record);
                                  else
                                      Fill(i, record);
                              }),
                     std::invalid_argument)
            << r.name;
    }
    EXPECT_THROW(BulkLoad(L"NoSuchType", 1, Fill), std::invalid_argument);
    EXPECT_EQ(Shell("SELECT count(*), (SELECT next_object FROM dbid_counters WHERE "
                    "site_number = 1) FROM Defect;"),
              before);
}

TEST_F(LargeResultTest, RowsReadCountEveryRowSteppedOutOfTheQuery) {
    AdResultSetPtr results = BuildResultSet(session_, LoadedQuery({L"headline"}));
    EXPECT_EQ(results->GetRowsRead(), 0);
    results->Execute();
    long first = results->GetRowsRead();
    // The first buffer, and at most the one row that tells whether there are more.
    EXPECT_GE(first, results->GetBufferSize());
    EXPECT_LE(first, results->GetBufferSize() + 1);

    int status = 0;
    results->MoveTo(kRecords, status);
    ASSERT_EQ(status, AD_ROW_OK);
    CString text;
    results->GetColumnText(1, text, 0);
    EXPECT_EQ(std::wstring(text), Headline(kRecords - 1));
    EXPECT_GE(results->GetRowsRead(), kRecords);
    EXPECT_LE(results->GetRowsRead(), kRecords + 1);

    // A second run counts on from the first.
    long before = results->GetRowsRead();
    results->Execute();
    EXPECT_GE(results->GetRowsRead() - before, results->GetBufferSize());
    EXPECT_LE(results->GetRowsRead() - before, results->GetBufferSize() + 1);
}

} // namespace
} // namespace lumarc::query::testing
