// The write benchmarks' row comparison (WrittenRows.h) on a small store of its own: what a
// watched loop wrote is replayed by the plain baseline, the same records are written again as a
// measured loop would, and the comparison must accept exactly the same rows and refuse any other
// (one value changed, a row missing or extra, record numbers that do not map one to one). A
// benchmark that skipped or weakened it would print a ratio over work it never compared; Refuse
// then ends the program with no figure.
#include "BenchSupport.h"
#include "WrittenRows.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// One record of the little store: its row and its history lines.
struct SmallRecord {
    std::string headline;
    int severity = 0;
    std::vector<std::string> history;
    std::string owner;
};

const std::vector<SmallRecord> kRecords = {
    {"First", 1, {"Submit", "Open"}, "alice"},
    {"Second", 2, {"Submit"}, "bob"},
    {"Third", 3, {"Submit", "Open", "Resolve"}, "carol"},
};
// A record another loop writes between two sections of the measured one.
const SmallRecord kOtherLoopsRecord = {"Elsewhere", 4, {"Submit"}, "dave"};

// A file laid out as the store's are: records numbered by the store (dbid, and the id it shows),
// the time each was written, history lines in the order written and field values in the order of
// their record's number (a table without rowid).
class SmallStore {
public:
    explicit SmallStore(const std::string &file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
             "CREATE TABLE records(dbid INTEGER PRIMARY KEY, id TEXT, headline TEXT,"
             " severity INTEGER, written TEXT);"
             "CREATE TABLE history(entity_dbid INTEGER REFERENCES records(dbid), action TEXT);"
             "CREATE TABLE field_values(entity_dbid INTEGER, field TEXT, value TEXT,"
             " PRIMARY KEY (entity_dbid, field)) WITHOUT ROWID;"
             "CREATE INDEX history_record ON history(entity_dbid);");
    }
    ~SmallStore() { sqlite3_close(db_); }
    SmallStore(const SmallStore &) = delete;
    SmallStore &operator=(const SmallStore &) = delete;

    // Writes `record` in one transaction under the next record number; `shownAs` is the number
    // its id shows and `historyOf` the number its history lines are filed under (0: its own).
    void Write(const SmallRecord &record, const std::string &written, long shownAs = 0,
               long historyOf = 0) {
        const long dbid = ++lastNumber_;
        Exec("BEGIN IMMEDIATE");
        Exec("INSERT INTO records VALUES (" + std::to_string(dbid) + ", 'SAMPL" +
             std::to_string(shownAs ? shownAs : dbid) + "', '" + record.headline + "', " +
             std::to_string(record.severity) + ", " + written + ")");
        for (const std::string &action : record.history)
            Exec("INSERT INTO history VALUES (" + std::to_string(historyOf ? historyOf : dbid) +
                 ", '" + action + "')");
        Exec("INSERT INTO field_values VALUES (" + std::to_string(dbid) + ", 'owner', '" +
             record.owner + "')");
        Exec("COMMIT");
    }
    long LastNumber() const { return lastNumber_; }

private:
    void Exec(const std::string &sql) {
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }

    sqlite3 *db_ = nullptr;
    long lastNumber_ = 0;
};

const std::set<std::string> kRenumbered = {"dbid", "id", "entity_dbid"};
const std::set<std::string> kStamped = {"written"};

// How the measured loop departs from what was watched.
enum class Departure {
    None,
    ChangedValue,
    ChangedFieldValue,
    MissingRow,
    ExtraRow,
    OneRecordTwoNumbers, // one of the baseline's numbers standing for two measured ones
    TwoRecordsOneId,     // one measured id standing for two of the baseline's
    OtherStamp
};

struct ComparisonCase {
    const char *name;
    Departure departure;
    const char *refusal; // part of the difference named, "" when the rows must be accepted
};

void PrintTo(const ComparisonCase &param, std::ostream *out) { *out << param.name; }

class RowComparison : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(RowComparison, AcceptsTheSameRowsAndRefusesAnyOther) {
    const ComparisonCase &param = GetParam();
    const std::string folder = lumarc::testing::MakeScratchDir("rows");
    lumarc::bench::WrittenRows written;
    SmallStore store(folder + "/store.db");

    // The watched records, then the baseline's replay of their rows.
    written.Start();
    for (const SmallRecord &record : kRecords)
        store.Write(record, "'2026-01-02 03:04:05'");
    written.Stop();
    ASSERT_EQ(written.Groups().size(), kRecords.size());
    lumarc::bench::PlainReplay plain(written, folder);
    plain.WritePart(0, 1);

    // The same records written again by the "measured loop", under numbers of their own, in two
    // sections with another loop's record between them.
    lumarc::bench::LoopRows loop(written);
    for (size_t i = 0; i < kRecords.size(); ++i) {
        if (i != 1)
            loop.Begin();
        SmallRecord record = kRecords[i];
        std::string stamp = "'2026-12-31 23:59:58'";
        long shownAs = 0, historyOf = 0;
        if (i == 1) {
            switch (param.departure) {
            case Departure::ChangedValue:
                record.headline = "Secomd";
                break;
            case Departure::ChangedFieldValue:
                record.owner = "bobby";
                break;
            case Departure::MissingRow:
                record.history.pop_back();
                break;
            case Departure::ExtraRow:
                record.history.push_back("Open");
                break;
            case Departure::OneRecordTwoNumbers:
                historyOf = 99; // filed under a number of no record
                break;
            case Departure::TwoRecordsOneId:
                shownAs = store.LastNumber(); // shown as the first record
                break;
            case Departure::OtherStamp:
                stamp = "'20261231'";
                break;
            case Departure::None:
                break;
            }
        }
        store.Write(record, stamp, shownAs, historyOf);
        if (i != 0)
            loop.End();
        if (i == 1)
            store.Write(kOtherLoopsRecord, "'2026-12-31 23:59:59'");
    }

    const std::string difference =
        lumarc::bench::FirstDifference(written, plain.Rows(), loop.Read(), kRenumbered, kStamped);
    if (*param.refusal == '\0')
        EXPECT_EQ(difference, "");
    else
        EXPECT_NE(difference.find(param.refusal), std::string::npos)
            << "the difference named: '" << difference << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Loops, RowComparison,
    ::testing::Values(
        ComparisonCase{"SameRowsRenumbered", Departure::None, ""},
        ComparisonCase{"OneValueChanged", Departure::ChangedValue,
                       "records row 1 column headline: baseline 'tSecond', measured 'tSecomd'"},
        ComparisonCase{"OneFieldValueChanged", Departure::ChangedFieldValue,
                       "field_values row 1 column value: baseline 'tbob', measured 'tbobby'"},
        ComparisonCase{"OneRowMissing", Departure::MissingRow,
                       "history: 6 rows in the baseline, 5 measured"},
        ComparisonCase{"OneRowExtra", Departure::ExtraRow,
                       "history: 6 rows in the baseline, 7 measured"},
        ComparisonCase{"HistoryUnderAnotherNumber", Departure::OneRecordTwoNumbers,
                       "history row 2 column entity_dbid: baseline 'i2', measured 'i99' "
                       "(numbered inconsistently)"},
        ComparisonCase{"TwoRecordsShownAsOne", Departure::TwoRecordsOneId,
                       "records row 1 column id: baseline 'tSAMPL2', measured 'tSAMPL4' "
                       "(numbered inconsistently)"},
        ComparisonCase{"TimeOfAnotherForm", Departure::OtherStamp,
                       "column written: baseline 't2026-01-02 03:04:05', measured 't20261231' "
                       "(not a time of the same form)"}),
    [](const ::testing::TestParamInfo<ComparisonCase> &info) { return info.param.name; });

// What a benchmark does with a difference: no figure at all, every result line nan, the reason on
// standard error and a failing status, so that a script comparing runs cannot take it for one.
TEST(Refusal, PrintsEveryResultAsNanAndFails) {
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            lumarc::bench::Refuse("some_bench", {{"some_ratio", ">=0.8"}, {"other_ratio", "<=2"}},
                                  "the rows differ");
        },
        ::testing::ExitedWithCode(1),
        "some_bench: the rows differ\nresult some_ratio nan >=0.8\nresult other_ratio nan <=2\n");
}

} // namespace
