// A sorted query made from a definition as the grid runs it: id, headline, description (a
// multi-line text, kept in a side table) and severity, sorted by the headline, over 100,000
// records. Four stores, one a shape: headlines that arrive in scattered order (as a team's do:
// 'Made record ' and (i * 7919) mod 1000003) and headlines that arrive in order ('Loaded ' and
// the record's number, zero-padded), each with descriptions of 100 and of 1,500 characters.
// Each round takes turns between
//   - the first screen (execute, 50 rows read as the grid reads them) of the sorted query,
//   - the first screen of the same sort without the description (the records' keys only),
//   - the sorted query read to its end,
//   - the same query unsorted read to its end,
// so that what the description costs a sort shows against the sort itself and against reading
// the same rows unsorted. Before the rounds, the sorted query's rows must be the rows of its
// statement run by plain SQLite (the made text, its values bound) and their headlines in order.
//
//   sorted_query_bench [records] [rounds]
//
// The result lines are the worst shape's medians of the rounds' ratios: first screen with the
// description / without (goal at most 3), and sorted full read / unsorted full read (goal at most
// 1.5). Absolute times are printed for each shape, for comparing builds run in turn.
#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/store/testing/BulkLoad.h"
#include "lumarc/store/testing/StoreFiles.h"
#include "lumarc/text.h"

#include "BenchSupport.h"
#include "ResultRows.h"
#include "SampleSession.h"
#include "SortedDefects.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "sorted_query_bench";
const char kFirstScreen[] = "sorted_query_first_screen_vs_keys_only";
const char kFirstScreenGoal[] = "<=3";
const char kFullRead[] = "sorted_query_full_read_vs_unsorted";
const char kFullReadGoal[] = "<=1.5";
constexpr long kScreenRows = 50;

[[noreturn]] void Refuse(const std::string &why) {
    lumarc::bench::Refuse(kProgram, {{kFirstScreen, kFirstScreenGoal}, {kFullRead, kFullReadGoal}},
                          why);
}

struct Shape {
    const char *name;
    bool scattered;
    int description;
};
const Shape kShapes[] = {
    {"scattered headlines, 100-character descriptions", true, 100},
    {"scattered headlines, 1,500-character descriptions", true, 1500},
    {"headlines in order, 100-character descriptions", false, 100},
    {"headlines in order, 1,500-character descriptions", false, 1500},
};

std::wstring Headline(const Shape &shape, long i) {
    if (shape.scattered)
        return lumarc::bench::ScatteredHeadline(i);
    wchar_t text[32];
    std::swprintf(text, 32, L"Loaded %07ld", i);
    return text;
}

// Runs `query` and reads `rows` rows of it (0: all) as the grid does; the rows read.
long Read(const AdSessionPtr &session, const AdQueryDefPtr &query, long rows) {
    AdResultSetPtr results = BuildResultSet(session, query);
    results->Execute();
    return lumarc::bench::ReadRows(results, rows);
}

// Each row's cells as the grid reads them, joined.
std::vector<std::string> RowsOf(const AdSessionPtr &session, const AdQueryDefPtr &query) {
    AdResultSetPtr results = BuildResultSet(session, query);
    results->Execute();
    std::vector<std::string> rows;
    int status = 0;
    CString text;
    for (results->MoveNext(status); status == 1; results->MoveNext(status)) {
        std::string row;
        for (long column = 1; column <= results->GetColumnCount(); ++column) {
            results->GetColumnText(column, text, 0);
            row += lumarc::text::ToUtf8(std::wstring(text.GetString())) + "|";
        }
        rows.push_back(row);
    }
    return rows;
}

// The made statement run by plain SQLite on the store's file, its values bound as the query binds
// them: the description's field id and the record type's name. Each row's shown cells, joined.
std::vector<std::string> PlainRows(const std::filesystem::path &file, const std::string &sql,
                                   long descriptionId, int shown) {
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        Refuse("plain SQLite cannot run the made statement: " + std::string(sqlite3_errmsg(db)));
    if (sqlite3_bind_parameter_count(statement) != 2)
        Refuse("the made statement binds other values than the description's field and the type");
    sqlite3_bind_int64(statement, 1, descriptionId);
    sqlite3_bind_text(statement, 2, "Defect", -1, SQLITE_STATIC);
    std::vector<std::string> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < shown; ++i) {
            const auto *value = sqlite3_column_text(statement, i);
            row += (value ? reinterpret_cast<const char *>(value) : "") + std::string("|");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

long DescriptionId(const std::filesystem::path &file) {
    const long id = lumarc::bench::DescriptionFieldId(file);
    if (id < 0)
        Refuse("the store has no description field");
    return id;
}

struct Figures {
    double firstScreen = 0, keysOnly = 0, sortedRead = 0, unsortedRead = 0; // seconds, medians
    double screenRatio = 0, readRatio = 0;
};

Figures Measure(const Shape &shape, const wchar_t *set, long records, int rounds) {
    lumarc::bench::BuildSample(lumarc::bench::SampleRecords::Without, set);
    lumarc::store::testing::BulkLoadOptions options;
    options.connectionSet = set;
    lumarc::store::testing::BulkLoad(
        L"Defect", records,
        [&](long i, lumarc::store::testing::BulkRecord &record) {
            record.values = {
                {L"headline", Headline(shape, i)},
                {L"severity", L"3-Average"},
                {L"description", std::to_wstring(i) + L" " +
                                     std::wstring(static_cast<size_t>(shape.description),
                                                  static_cast<wchar_t>(L'a' + i % 26))}};
        },
        options);
    AdSessionPtr session = lumarc::bench::LogOnToSample(set);

    // The rows are plain SQLite's for the made statement, sorted by their headlines.
    const AdQueryDefPtr sorted = lumarc::bench::DefectsQuery(session, L"headline");
    const std::filesystem::path file =
        lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase, set);
    const std::string text = lumarc::text::ToUtf8(std::wstring(sorted->GetSQL().GetString()));
    const std::vector<std::string> ours = RowsOf(session, sorted);
    if (static_cast<long>(ours.size()) != records)
        Refuse(std::string(shape.name) + ": the sorted query read " + std::to_string(ours.size()) +
               " rows of " + std::to_string(records));
    if (ours != PlainRows(file, text, DescriptionId(file), 4))
        Refuse(std::string(shape.name) + ": the rows are not plain SQLite's for the made text");
    for (size_t row = 1; row < ours.size(); ++row) {
        const std::string before = ours[row - 1].substr(ours[row - 1].find('|') + 1);
        const std::string after = ours[row].substr(ours[row].find('|') + 1);
        if (before.substr(0, before.find('|')) > after.substr(0, after.find('|')))
            Refuse(std::string(shape.name) + ": row " + std::to_string(row) + " is out of order");
    }

    const AdQueryDefPtr keys =
        lumarc::bench::DefectsQuery(session, L"headline", lumarc::bench::Description::Left);
    const AdQueryDefPtr unsorted = lumarc::bench::DefectsQuery(session, nullptr);
    auto expect = [&](long read, long wanted, const char *what) {
        if (read != wanted)
            Refuse(std::string(shape.name) + ": " + what + " read " + std::to_string(read) +
                   " rows, not " + std::to_string(wanted));
    };
    lumarc::bench::Turns turns;
    const size_t screen = turns.Add(1, [&](int) {
        expect(Read(session, sorted, kScreenRows), kScreenRows, "the first screen");
    });
    const size_t keysScreen = turns.Add(1, [&](int) {
        expect(Read(session, keys, kScreenRows), kScreenRows, "the keys' first screen");
    });
    const size_t read =
        turns.Add(1, [&](int) { expect(Read(session, sorted, 0), records, "the sorted read"); });
    const size_t plain = turns.Add(
        1, [&](int) { expect(Read(session, unsorted, 0), records, "the unsorted read"); });
    turns.Run(rounds);

    Figures figures;
    figures.firstScreen = turns.Times(screen).Wall() / 1e6;
    figures.keysOnly = turns.Times(keysScreen).Wall() / 1e6;
    figures.sortedRead = turns.Times(read).Wall() / 1e6;
    figures.unsortedRead = turns.Times(plain).Wall() / 1e6;
    figures.screenRatio = turns.Ratio(screen, keysScreen);
    figures.readRatio = turns.Ratio(read, plain);
    std::printf("%s:\n  first screen %.3f s, keys only %.3f s (%.2fx); sorted full read %.3f s, "
                "unsorted %.3f s (%.2fx); processor time: first screen %.2fx, full read %.2fx\n",
                shape.name, figures.firstScreen, figures.keysOnly, figures.screenRatio,
                figures.sortedRead, figures.unsortedRead, figures.readRatio,
                turns.CpuRatio(screen, keysScreen), turns.CpuRatio(read, plain));
    std::fflush(stdout);
    return figures;
}

} // namespace

int main(int argc, char **argv) {
    const long records = argc > 1 ? std::max(1000L, std::atol(argv[1])) : 100'000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    lumarc::bench::PrivateHome home;
    double worstScreen = 0, worstRead = 0;
    int set = 0;
    for (const Shape &shape : kShapes) {
        const std::wstring name = L"shape" + std::to_wstring(++set);
        const Figures figures = Measure(shape, name.c_str(), records, rounds);
        worstScreen = std::max(worstScreen, figures.screenRatio);
        worstRead = std::max(worstRead, figures.readRatio);
    }
    lumarc::bench::PrintResult(kFirstScreen, worstScreen, kFirstScreenGoal);
    lumarc::bench::PrintResult(kFullRead, worstRead, kFullReadGoal);
    return std::isnan(worstScreen) || std::isnan(worstRead) ? 1 : 0;
}
