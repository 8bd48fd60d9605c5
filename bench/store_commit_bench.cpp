// Committing records the way the desktop client and the mail handler write them (AdEntity: build,
// set fields, commit, which validates and writes the record with its history in a transaction of
// its own) against plain SQLite writing exactly the rows the store writes for the same records:
// the same tables, columns and indexes (copied from the store's file), WAL, synchronous=NORMAL,
// one transaction per record (see WrittenRows.h). A second plain figure inserts one flat row per
// record, as this benchmark's first baseline did: the gap between the two plain figures is what
// the layout costs, the gap between the store and the first is what our code costs.
//
// The measured commits write the same records as the watched ones; after the rounds, their rows,
// read back from the store's file, are compared with the baseline's row for row (only the numbers
// and ids the store gives each record may differ), and no figure is printed when they differ.
//
// Everything runs in one process in a private home; the three loops take turns, round after
// round (Turns), each time the median of the rounds and each ratio the median of the rounds' own
// ratios. The last line is
// "result store_commit <plain/store time per record> >=0.8".
#include "lmmetadata.h"
#include "lmuserdata.h"

#include "BenchSupport.h"
#include "SampleSession.h"
#include "WrittenRows.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kPerRound = 2000;

// The columns in which the store numbers each record it writes, and the one that holds the time of
// the commit: the only values in which the measured commits' rows may differ from the baseline's.
const std::set<std::string> kRenumbered = {"dbid", "id", "entity_dbid"};
const std::set<std::string> kStamped = {"action_timestamp"};

// One record as every loop of this benchmark writes it. Fails the program on a refused commit:
// a benchmark of failing commits measures nothing.
[[gnu::noinline]] void CommitOne(AdSessionPtr session, AdEntityDef *defects) {
    AdEntityPtr record = BuildEntity(session, defects);
    record->SetFieldValue(L"headline", L"A benchmark record");
    record->SetFieldValue(L"priority", L"2");
    CString error = record->Commit();
    if (!error.IsEmpty()) {
        std::fprintf(stderr, "commit failed: %ls\n", error.GetString());
        std::exit(1);
    }
}

// Commits `count` records while `written` watches them: its own function, so that a profile tells
// these commits from the measured ones.
[[gnu::noinline]] void CommitWatched(lumarc::bench::WrittenRows &written, AdSessionPtr session,
                                     AdEntityDef *defects, int count) {
    written.Start();
    for (int i = 0; i < count; ++i)
        CommitOne(session, defects);
    written.Stop();
}

// One flat row per record, one transaction each: the first baseline of this benchmark.
class FlatRows {
public:
    explicit FlatRows(const std::filesystem::path &file) {
        sqlite3_open(file.c_str(), &db_);
        sqlite3_exec(db_,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE defect (dbid INTEGER PRIMARY KEY, row_version INTEGER, id TEXT,"
                     " state INTEGER, vlmr_mastership INTEGER, headline TEXT, severity TEXT,"
                     " priority INTEGER)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "BEGIN IMMEDIATE", -1, &begin_, nullptr);
        sqlite3_prepare_v2(db_,
                           "INSERT INTO defect (row_version, id, state, vlmr_mastership, headline,"
                           " severity, priority) VALUES (1, ?1, 1, 1, ?2, ?3, ?4)",
                           -1, &insert_, nullptr);
        sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr);
    }
    ~FlatRows() {
        sqlite3_finalize(begin_);
        sqlite3_finalize(insert_);
        sqlite3_finalize(commit_);
        sqlite3_close(db_);
    }
    FlatRows(const FlatRows &) = delete;
    FlatRows &operator=(const FlatRows &) = delete;

    [[gnu::noinline]] void Write() {
        const std::string id = "PLAIN" + std::to_string(++number_);
        Step(begin_);
        sqlite3_bind_text(insert_, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert_, 2, "A benchmark record", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 3, "3-Average", -1, SQLITE_STATIC);
        sqlite3_bind_int(insert_, 4, 2);
        Step(insert_);
        Step(commit_);
    }

private:
    static void Step(sqlite3_stmt *statement) {
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *begin_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    sqlite3_stmt *commit_ = nullptr;
    long number_ = 0;
};

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    lumarc::bench::WrittenRows written;
    AdSessionPtr session = lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without);
    AdEntityDef *defects = GetEntityDef(session, L"Defect");

    // What the store writes for the records the rounds commit, watched on records of their own
    // (watching costs time of its own), then written again by the plain baseline.
    CommitWatched(written, session, defects, kRounds * kPerRound);
    written.Describe("store");
    lumarc::bench::PlainReplay plain(written, home.Scratch());
    FlatRows flat(home.Scratch() / "flat.db");

    lumarc::bench::LoopRows committed(written);
    lumarc::bench::Turns turns;
    const size_t store = turns.Add(
        kPerRound,
        [&](int) {
            for (int i = 0; i < kPerRound; ++i)
                CommitOne(session, defects);
        },
        [&](int) { committed.Begin(); }, [&](int) { committed.End(); });
    const size_t same = turns.Add(kPerRound, [&](int round) { plain.WritePart(round, kRounds); });
    const size_t one = turns.Add(kPerRound, [&](int) {
        for (int i = 0; i < kPerRound; ++i)
            flat.Write();
    });
    turns.Run(kRounds);
    const std::string difference = lumarc::bench::FirstDifference(
        written, plain.Rows(), committed.Read(), kRenumbered, kStamped);
    if (!difference.empty())
        lumarc::bench::Refuse("store_commit_bench", {{"store_commit", ">=0.8"}},
                              "the measured commits did not write the baseline's rows: " +
                                  difference);
    std::printf("the measured commits wrote the baseline's rows, row for row\n");
    std::printf("median of %d rounds of %d records, one transaction per record:\n", kRounds,
                kPerRound);
    turns.Times(store).Print("store (AdEntity build, set, commit)");
    turns.Times(same).Print("plain SQLite, the same rows in the same tables");
    turns.Times(one).Print("plain SQLite, one flat row per record");
    const double ours = turns.Ratio(same, store);
    std::printf("one flat row / the store's rows (what the layout costs): %.3f\n",
                turns.Ratio(one, same));
    std::printf("one flat row / store: %.3f\n", turns.Ratio(one, store));
    std::printf("processor time, plain same rows / store: %.3f\n", turns.CpuRatio(same, store));
    std::printf("(ratios: the medians of the rounds' own)\n");
    lumarc::bench::PrintResult("store_commit", ours, ">=0.8");
    return std::isnan(ours) ? 1 : 0;
}
