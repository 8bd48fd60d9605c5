// Benchmark of the record road. Each line measures one way of writing the same records (ten
// fields and three history lines each), one transaction per record:
// - recintake_import: the importer, AdImporter::Import over packets of 100 records; it writes each
//   record with its history in one whole transaction, its id reserved before.
// - recintake_store_interface: the importer's way of writing, without packets: the record-store
//   interface called as the importer calls it (the id reserved, then ImportEntity, the field
//   values, Validate, Commit, ImportHistoryData and CommitImportHistory in one whole transaction
//   per record). It is not the way the desktop client and the mail handler write a record (each
//   commit a transaction of its own, with no reservation): store_commit_bench measures that.
// Both are compared with plain SQLite writing exactly the rows the import writes for the same
// records (the same tables, columns and indexes, WAL, synchronous=NORMAL, one transaction per
// transaction of the store: see WrittenRows.h), and with the first baseline of this benchmark, one
// flat row and three history rows per record in tables of its own shape (what the layout costs).
//
// The watched import and both measured loops write the same records; after the rounds, the rows
// each measured loop wrote are read back from the store's file and compared with the baseline's,
// row for row (only the numbers and ids the store gives each record may differ). When they differ
// no figure is printed.
//
// Everything runs in one process in a private home; the loops take turns, round after round
// (Turns), each time the median of the rounds and each ratio the median of the rounds' own
// ratios. The last two lines are
// "result recintake_store_interface <plain same rows / interface time per record> >=0.85" and
// "result recintake_import <plain same rows / import time per record> >=0.8".
#include "AdImporter.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"

#include "BenchSupport.h"
#include "SampleSession.h"
#include "WrittenRows.h"

#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdSession.h>
#include <AdUserDataFunctions.h>

#include <lumarc/text.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kPerRound = 2000;
constexpr int kPerPacket = 100;

// The columns in which the store numbers each record it writes: the only values in which the
// measured loops' rows may differ from the baseline's.
const std::set<std::string> kRenumbered = {"dbid", "id", "entity_dbid"};

struct Row {
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::vector<std::string>> history;
};

Row MakeRow(int i) {
    Row row;
    std::string n = std::to_string(i);
    row.fields = {{"headline", "BENCH-" + n},
                  {"description", "Description of record " + n + "\nsecond line"},
                  {"problem_description", "Problem " + n},
                  {"severity", i % 2 ? "2-Major" : "3-Average"},
                  {"priority", std::to_string(1 + i % 5)},
                  {"resolution", "none"},
                  {"platform", "Linux"},
                  {"due_date", "2024-01-" + std::string(i % 28 < 9 ? "0" : "") +
                                   std::to_string(1 + i % 28) + " 10:00:00"},
                  {"owner", "bob"},
                  {"customer", "Acme Corp"}};
    for (int h = 0; h < 3; ++h)
        row.history.push_back({std::to_string(h + 1),
                               "2019-02-0" + std::to_string(h + 1) + " 08:00:00", "olduser",
                               "Step" + std::to_string(h), "A", "B", "bench"});
    return row;
}

std::string Packet(int first) {
    std::string out = "<records>";
    for (int i = first; i < first + kPerPacket; ++i) {
        Row row = MakeRow(i);
        out += "<record>";
        for (const auto &field : row.fields) {
            std::string value;
            for (char c : field.second)
                value += c == '\n' ? std::string("&#xA;") : std::string(1, c);
            out += "<f name=\"" + field.first + "\">" + value + "</f>";
        }
        out += "<f name=\"history\">";
        for (const auto &line : row.history) {
            for (size_t k = 0; k < line.size(); ++k)
                out += (k ? "&#x9;" : "") + line[k];
            out += "&#xA;";
        }
        out += "</f></record>";
    }
    return out + "</records>";
}

// The first baseline of this benchmark: one flat row and three history rows per record, in
// tables of its own shape, one transaction per record.
class FlatRows {
public:
    explicit FlatRows(const std::filesystem::path &file) {
        sqlite3_open(file.c_str(), &db_);
        sqlite3_exec(
            db_,
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
            "CREATE TABLE rec (dbid INTEGER PRIMARY KEY, headline TEXT, description TEXT,"
            " problem TEXT, severity TEXT, priority INTEGER, resolution TEXT, platform TEXT,"
            " due TEXT, owner TEXT, customer TEXT);"
            "CREATE TABLE hist (dbid INTEGER, seq INTEGER, at TEXT, user TEXT, action TEXT,"
            " old TEXT, new TEXT, comments TEXT);",
            nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "INSERT INTO rec VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)", -1,
                           &insert_, nullptr);
        sqlite3_prepare_v2(db_, "INSERT INTO hist VALUES (?1,?2,?3,?4,?5,?6,?7,?8)", -1, &history_,
                           nullptr);
    }
    ~FlatRows() {
        sqlite3_finalize(insert_);
        sqlite3_finalize(history_);
        sqlite3_close(db_);
    }
    FlatRows(const FlatRows &) = delete;
    FlatRows &operator=(const FlatRows &) = delete;

    [[gnu::noinline]] void Write(int i) {
        Row row = MakeRow(i);
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int(insert_, 1, i + 1);
        for (int f = 0; f < 10; ++f)
            sqlite3_bind_text(insert_, f + 2, row.fields[f].second.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert_);
        sqlite3_reset(insert_);
        for (const auto &line : row.history) {
            sqlite3_bind_int(history_, 1, i + 1);
            for (int k = 0; k < 7; ++k)
                sqlite3_bind_text(history_, k + 2, line[k].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(history_);
            sqlite3_reset(history_);
        }
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    sqlite3_stmt *history_ = nullptr;
};

// A record as the record-store interface takes it: its field names and values (wide text) and its
// history lines as the store's blocks, the record's number left to fill in. Made before the clock
// starts, as the packets are.
struct DirectRecord {
    std::vector<std::pair<std::wstring, std::wstring>> fields;
    std::vector<AdHistory> history;
};

void CopyText(char16_t *to, size_t room, const std::string &text) {
    const std::u16string units = lumarc::text::Utf8ToUtf16(text);
    std::memcpy(to, units.data(), std::min(units.size(), room - 1) * sizeof(char16_t));
}

DirectRecord MakeDirect(int i, long typeDbId) {
    const Row row = MakeRow(i);
    DirectRecord direct;
    for (const auto &field : row.fields)
        direct.fields.emplace_back(lumarc::text::FromUtf8(field.first),
                                   lumarc::text::FromUtf8(field.second));
    for (const auto &line : row.history) {
        AdHistory &entry = direct.history.emplace_back();
        std::memset(static_cast<void *>(&entry), 0, sizeof entry);
        entry.m_entityDefDbId = static_cast<int32_t>(typeDbId);
        CopyText(entry.m_entityDefName, std::size(entry.m_entityDefName), "Defect");
        CopyText(entry.m_actionTimestamp, std::size(entry.m_actionTimestamp), line[1]);
        CopyText(entry.m_userName, std::size(entry.m_userName), line[2]);
        CopyText(entry.m_actionName, std::size(entry.m_actionName), line[3]);
        CopyText(entry.m_oldState, std::size(entry.m_oldState), line[4]);
        CopyText(entry.m_newState, std::size(entry.m_newState), line[5]);
        CopyText(entry.m_comments, std::size(entry.m_comments), line[6]);
    }
    return direct;
}

// A record written straight through the record-store interface, without packets: what the
// importer's own work costs on top of the platform. The record and its history lines are made
// permanent in one transaction, as the import makes them (and as the plain baseline writes them):
// its id is reserved first, then the transaction holds the record's making, its fields and its
// history, whole or not at all.
[[gnu::noinline]] void PlatformAlone(AdSessionPtr session, AdEntityDef *defects,
                                     DirectRecord &direct) {
    lumarc::store::Session &engine = lumarc::metadata::EngineOf(session.get());
    engine.HoldRecordDbId();
    lumarc::store::Transaction together(engine.DataDb(), lumarc::store::Transaction::Whole);
    AdEntityPtr record = ImportEntity(session, defects, L"", nullptr);
    for (const auto &field : direct.fields)
        record->SetFieldValue(field.first.c_str(), field.second.c_str(), 1);
    KeMessage validation, commit;
    record->Validate(validation);
    record->Commit(commit);
    for (AdHistory &entry : direct.history)
        entry.m_recordDbId = static_cast<int32_t>(record->GetDbId());
    CArray<int, int> results;
    CString error;
    ImportHistoryData(session, direct.history.data(), static_cast<int>(direct.history.size()), -1,
                      results, error, nullptr, nullptr);
    CommitImportHistory(session);
    together.Commit();
}

// Imports one packet; fails the program on a refusal.
void ImportOrFail(AdImporter &importer, const std::wstring &packet) {
    CString answer = importer.Import(packet.c_str());
    if (!answer.IsEmpty()) {
        std::fprintf(stderr, "import refused: %s\n",
                     lumarc::text::ToUtf8(answer.GetString()).c_str());
        std::exit(1);
    }
}

// Imports the packets of records [first, first + count); fails the program on a refusal. Only
// the watched import runs here, so that a profile tells it from the measured one.
[[gnu::noinline]] void ImportPackets(AdImporter &importer, int first, int count) {
    for (int at = first; at < first + count; at += kPerPacket)
        ImportOrFail(importer, lumarc::text::FromUtf8(Packet(at)));
}

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    lumarc::bench::WrittenRows written;
    AdSessionPtr session =
        lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::With, L"BENCH");
    AdEntityDef *defects = GetEntityDef(session, L"Defect");
    AdImporter importer;
    importer.SetSession(session);
    std::wstring config = lumarc::text::FromUtf8(
        "<configuration><record_type name=\"Defect\"/><original_id name=\"headline\"/>"
        "<import_data name=\"record\"/></configuration>");
    if (!importer.Import(config.c_str()).IsEmpty()) {
        std::fprintf(stderr, "the configuration packet was refused\n");
        return 1;
    }

    // What the import writes, watched on records of their own (watching costs time of its
    // own), then written again by the plain baseline. The records of the rounds come after them.
    const int total = kRounds * kPerRound;
    written.Start();
    ImportPackets(importer, 0, total);
    written.Stop();
    written.Describe("import");
    lumarc::bench::PlainReplay plain(written, home.Scratch());
    FlatRows flat(home.Scratch() / "flat.db");

    // The packets are text the importer is handed: made before the clock starts. Both measured
    // loops write the watched records again, so that their rows can be compared with the
    // baseline's.
    std::vector<std::wstring> packets;
    for (int first = 0; first < total; first += kPerPacket)
        packets.push_back(lumarc::text::FromUtf8(Packet(first)));
    std::vector<DirectRecord> direct;
    for (int i = 0; i < total; ++i)
        direct.push_back(MakeDirect(i, defects->GetDbId()));
    lumarc::bench::LoopRows importRows(written), aloneRows(written);
    const int packetsPerRound = kPerRound / kPerPacket;
    lumarc::bench::Turns turns;
    const size_t imported = turns.Add(
        kPerRound,
        [&](int round) {
            for (int p = 0; p < packetsPerRound; ++p)
                ImportOrFail(importer, packets[round * packetsPerRound + p]);
        },
        [&](int) { importRows.Begin(); }, [&](int) { importRows.End(); });
    const size_t same = turns.Add(kPerRound, [&](int round) { plain.WritePart(round, kRounds); });
    const size_t one = turns.Add(kPerRound, [&](int round) {
        for (int i = 0; i < kPerRound; ++i)
            flat.Write(round * kPerRound + i);
    });
    const size_t alone = turns.Add(
        kPerRound,
        [&](int round) {
            for (int i = 0; i < kPerRound; ++i)
                PlatformAlone(session, defects, direct[round * kPerRound + i]);
        },
        [&](int) { aloneRows.Begin(); }, [&](int) { aloneRows.End(); });
    turns.Run(kRounds);
    const std::vector<lumarc::bench::StoredTable> baseline = plain.Rows();
    const struct {
        const char *what;
        const lumarc::bench::LoopRows &rows;
    } loops[] = {{"the measured import", importRows}, {"the record-store interface", aloneRows}};
    for (const auto &loop : loops) {
        const std::string difference =
            lumarc::bench::FirstDifference(written, baseline, loop.rows.Read(), kRenumbered);
        if (!difference.empty())
            lumarc::bench::Refuse(
                "recintake_bench",
                {{"recintake_store_interface", ">=0.85"}, {"recintake_import", ">=0.8"}},
                std::string(loop.what) + " did not write the baseline's rows: " + difference);
        std::printf("%s wrote the baseline's rows, row for row\n", loop.what);
    }
    std::printf("median of %d rounds of %d records (3 history lines each), one transaction per "
                "record:\n",
                kRounds, kPerRound);
    turns.Times(imported).Print("recintake, packets of 100");
    turns.Times(same).Print("plain SQLite, the same rows in the same tables");
    turns.Times(one).Print("plain SQLite, one flat row + 3 history rows");
    turns.Times(alone).Print("record-store interface alone, no packets");
    std::printf("flat rows / the import's rows (what the layout costs): %.3f\n",
                turns.Ratio(one, same));
    std::printf("flat rows / recintake: %.3f\n", turns.Ratio(one, imported));
    std::printf("processor time, plain same rows / recintake: %.3f\n",
                turns.CpuRatio(same, imported));
    std::printf("processor time, plain same rows / record-store interface: %.3f\n",
                turns.CpuRatio(same, alone));
    std::printf("(ratios: the medians of the rounds' own)\n");
    const double interfaceRatio = turns.Ratio(same, alone);
    const double importRatio = turns.Ratio(same, imported);
    lumarc::bench::PrintResult("recintake_store_interface", interfaceRatio, ">=0.85");
    lumarc::bench::PrintResult("recintake_import", importRatio, ">=0.8");
    if (std::isnan(interfaceRatio) || std::isnan(importRatio))
        return 1;
    return 0;
}
