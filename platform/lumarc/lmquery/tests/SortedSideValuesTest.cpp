// Sorted queries made from a definition that show values of side tables (a multi-line text, the
// history, a reference list, the attachments): the rows, in the grid's road and in a mail's, are
// the sqlite3 shell's for the statement that sorts each record with all its values; the sort of
// the first screens holds only the records' keys (it fits in SQLite's memory where the values
// would not), and a grid read on past them reads the rest from the sort carrying the values.
#include "QueryFixture.h"

#include "lumarc/store/RunBounds.h"
#include "lumarc/store/testing/BulkLoad.h"
#include "lumarc/store/testing/StoreFiles.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace lumarc::query::testing {
namespace {

using store::testing::BulkLoad;
using store::testing::BulkRecord;

// Enough records whose descriptions together pass SQLite's sort memory (2 MB at its default
// cache size) several times, while their keys fit in it.
constexpr long kRecords = 3000;
constexpr size_t kDescription = 3000;

// Headlines of 400 values in an order of their own, so that the sort moves the records and
// equal headlines fall back on the records' order; a history on every seventh record.
void Fill(long i, BulkRecord &record) {
    wchar_t headline[32];
    std::swprintf(headline, 32, L"Sorted %03ld", (i * 7919) % 400);
    static const wchar_t *const severities[] = {L"1-Critical", L"2-Major", L"3-Average",
                                                L"4-Minor"};
    record.values = {{L"headline", headline},
                     {L"severity", severities[i % 4]},
                     {L"description", std::to_wstring(i) + L" " +
                                          std::wstring(kDescription, wchar_t(L'a' + i % 26))}};
    if (i % 7 == 0)
        record.history = {{L"2024-01-02 09:00:00", L"Submit", L"", L"Submitted", L"alice"},
                          {L"2024-01-03 10:00:00", L"Open", L"Submitted", L"Opened", L"bob"}};
}

class SortedSideValuesTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        BulkLoad(L"Defect", kRecords, Fill);
        file_ = store::testing::DatabaseFile(sample::kDatabase);
    }

    // The shell's rows of `sql` in its ASCII mode: cells between unit separators.
    std::vector<std::string> ShellRows(const std::string &sql) {
        const std::string listed = store::testing::Sqlite3(file_, ".mode ascii\n" + sql + ";");
        std::vector<std::string> rows;
        for (size_t start = 0; start < listed.size();) {
            size_t end = listed.find('\x1e', start);
            if (end == std::string::npos)
                end = listed.size();
            rows.push_back(listed.substr(start, end - start));
            start = end + 1;
        }
        return rows;
    }

    // The id of the Defect field `name`, as the made statement binds it.
    std::string FieldId(const char *name) {
        std::string id =
            Shell("SELECT f.id FROM fielddef f JOIN entitydef e ON e.id = f.entitydef_id WHERE "
                  "e.name = 'Defect' AND f.name = '" +
                  std::string(name) + "' ORDER BY f.schema_rev DESC LIMIT 1;");
        if (!id.empty())
            id.pop_back();
        return id;
    }
    std::string Shell(const std::string &sql) { return store::testing::Sqlite3(file_, sql); }

    // A row as the shell lists it in its ASCII mode: the shown cells, the record's dbid and type.
    static std::string Listed(AdResultSetPtr &results) {
        std::string row;
        for (long column = 1; column <= results->GetColumnCount(); ++column) {
            CString text;
            EXPECT_TRUE(results->GetColumnText(column, text, 0));
            row += Narrow(text.GetString()) + "\x1f";
        }
        return row + std::to_string(results->GetRowDbId()) +
               "\x1f"
               "Defect";
    }

    std::filesystem::path file_;
};

TEST_F(SortedSideValuesTest, RowsAreTheShellsOfTheStatementSortingEveryValueAndOnlyKeysAreSorted) {
    // The statement the definition made before: every shown value made with its record and
    // sorted with it, the values written in.
    const std::string description = "(SELECT m.text FROM multiline_text m WHERE m.entity_dbid = "
                                    "t0.dbid AND m.entity_fielddef_id = " +
                                    FieldId("description") + ")";
    const std::string history =
        "(SELECT group_concat(e.line, char(10)) FROM (SELECT h.history_id || char(9) || "
        "h.action_timestamp || char(9) || h.user_name || char(9) || h.action_name || char(9) || "
        "h.old_state || char(9) || h.new_state AS line FROM history h WHERE h.entity_dbid = "
        "t0.dbid ORDER BY h.history_id) e)";
    const std::string related = "(SELECT group_concat(r.id, char(10)) FROM ref_list l JOIN Defect "
                                "r ON r.dbid = l.target_dbid WHERE l.entity_dbid = t0.dbid AND "
                                "l.fielddef_id = " +
                                FieldId("related") + ")";
    const std::string attachments = "(SELECT group_concat(f.filename, char(10)) FROM attachments "
                                    "f WHERE f.entity_dbid = t0.dbid AND f.fielddef_id = " +
                                    FieldId("attachments") + ")";
    const std::string shown = "SELECT t0.id, t0.headline, " + description + ", " + history + ", " +
                              related + ", " + attachments +
                              ", t0.severity, t0.dbid, 'Defect' FROM Defect t0 ORDER BY ";
    struct Case {
        const char *what;
        std::vector<std::pair<int, AdSort_t>> sorts; // field position, in the order given
        std::string order;
        bool keysOnly; // whether no side table's value is a key
    };
    const Case cases[] = {
        {"by the headline", {{2, AD_SORT_ASC}}, "t0.headline ASC, t0.dbid", true},
        {"by the severity descending, then the headline",
         {{7, AD_SORT_DESC}, {2, AD_SORT_ASC}},
         "t0.severity DESC, t0.headline ASC, t0.dbid",
         true},
        {"by the description, a side table's value",
         {{3, AD_SORT_DESC}},
         description + " DESC, t0.dbid",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> expected = ShellRows(shown + c.order);
        ASSERT_EQ(expected.size(), static_cast<size_t>(kRecords + 4));
        AdQueryDefPtr query = DefectQuery({L"id", L"headline", L"description", L"history",
                                           L"related", L"attachments", L"severity"});
        for (size_t k = 0; k < c.sorts.size(); ++k) {
            query->GetField(c.sorts[k].first)->SetSortType(c.sorts[k].second);
            query->GetField(c.sorts[k].first)->SetSortOrder(static_cast<int>(k + 1));
        }

        // The grid's road, in this process: SQLite's sort of the keys alone stays in its memory.
        AdResultSetPtr results = BuildResultSet(session_, query);
        results->SetOption(AD_RESULT_FORWARD_ONLY);
        results->Execute();
        int status = 0;
        results->MoveNext(status);
        ASSERT_EQ(status, AD_ROW_OK);
        if (c.keysOnly) {
            EXPECT_EQ(OpenTemporaryFiles(), 0)
                << "the sort wrote temporary files: it carries more than the records' keys";
        }
        std::vector<std::string> read;
        for (; status == AD_ROW_OK; results->MoveNext(status)) {
            read.push_back(Listed(results));
            // Read on past the first screens, the rest comes from the sort that carries every
            // value (it outgrows SQLite's sort memory), on the same snapshot, not from a lookup
            // of the values for each row in the keys' order.
            if (read.size() == 2000 && c.keysOnly) {
                EXPECT_GT(OpenTemporaryFiles(), 0) << "past the first screens, the rows still "
                                                      "come from a lookup of each row's values";
            }
        }
        ASSERT_EQ(read.size(), expected.size());
        for (size_t row = 0; row < read.size(); ++row)
            ASSERT_EQ(read[row], expected[row]) << "row " << row;

        // A mail's road, in the query process: the shell's first rows that fit its answer.
        size_t fit = 0;
        int64_t used = 0;
        for (const std::string &row : expected) {
            const int64_t cells = std::count(row.begin(), row.end(), '\x1f') + 1;
            used += static_cast<int64_t>(row.size()) - (cells - 1) + store::kCellBytes * cells;
            if (used > store::QueryLimitsInForce().answerBytes)
                break;
            ++fit;
        }
        ASSERT_LT(fit, expected.size());
        AdResultSetPtr mailed = BuildResultSet(session_, query);
        store::MailQueryScope mail;
        std::vector<std::string> answered;
        const std::wstring failure = FailureOf([&] {
            mailed->Execute();
            for (mailed->MoveNext(status); status == AD_ROW_OK; mailed->MoveNext(status))
                answered.push_back(Listed(mailed));
        });
        ASSERT_EQ(failure, L"");
        EXPECT_TRUE(mail.ResultCut());
        ASSERT_EQ(answered.size(), fit);
        for (size_t row = 0; row < fit; ++row)
            ASSERT_EQ(answered[row], expected[row]) << "row " << row;
    }
}

// The sort is SQLite's merge sorter over the records' keys, not a b-tree of every row (as a
// LIMIT on the sorting subquery makes it: many times slower on keys in scattered order), and the
// made text names its columns as the flat statement does, so pasted as hand-written SQL it shows
// the same headers.
TEST_F(SortedSideValuesTest, TheSortIsSQLitesMergeSorterAndTheTextNamesColumnsAsTheFlatOneDoes) {
    auto made = [&](bool sorted, bool history) {
        std::vector<const wchar_t *> fields = {L"id",      L"headline",    L"description",
                                               L"related", L"attachments", L"severity"};
        if (history)
            fields.insert(fields.begin() + 3, L"history");
        AdQueryDefPtr query = DefectQuery({});
        for (const wchar_t *field : fields)
            query->BuildField(defects_->GetFieldPath(field, 0), 0);
        if (sorted) {
            query->GetField(2)->SetSortType(AD_SORT_ASC);
            query->GetField(2)->SetSortOrder(1);
        }
        return query;
    };

    // The shell's plan of the made text (the shell lacks the history's aggregate).
    const std::string text = Narrow(made(true, false)->GetSQL().GetString());
    const std::string plan = Shell("EXPLAIN " + text + ";");
    EXPECT_NE(plan.find("SorterOpen"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("OpenEphemeral"), std::string::npos)
        << "the records are sorted into a b-tree, not by the merge sorter:\n"
        << text;

    // Each text pasted as hand-written SQL, on the grid's road: the headers it shows.
    auto headers = [&](bool sorted) {
        AdQueryDefPtr declared = Declared(made(sorted, true)->GetSQL().GetString());
        AdResultSetPtr results = BuildResultSet(session_, declared);
        results->Execute();
        std::vector<std::string> names;
        for (long column = 1; column <= results->GetColumnCount(); ++column)
            names.push_back(Narrow(results->GetColumnLabel(column).GetString()));
        return names;
    };
    const std::vector<std::string> flat = headers(false);
    ASSERT_GE(flat.size(), 2u);
    EXPECT_EQ(flat[0], "id");
    EXPECT_EQ(flat[1], "headline");
    EXPECT_EQ(headers(true), flat);
}

} // namespace
} // namespace lumarc::query::testing
