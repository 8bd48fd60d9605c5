// Benchmark of the record road: imports records (ten fields and three history lines each) through
// AdImporter in packets of 100, against plain SQLite writing exactly the rows the import writes
// for the same records (the same tables, columns and indexes, WAL, synchronous=NORMAL, one
// transaction per record: see WrittenRows.h), and against the first baseline of this benchmark,
// one flat row and three history rows per record in tables of its own shape (what the layout
// costs). The records written straight through the record-store interface (the record and its
// history in one transaction, as the import writes them) show what the importer's own work costs
// on top of the platform.
//
// Everything runs in one process in a private home; the loops take turns, round after round, and
// each figure is the median of the rounds. The last two lines are
// "result recintake_store_interface <plain same rows / interface time per record> >=0.85" and
// "result recintake_import <plain same rows / import time per record> >=0.8".
#include "AdImporter.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"

#include "BenchSupport.h"
#include "WrittenRows.h"

#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdSession.h>
#include <AdUserDataFunctions.h>

#include <lumarc/text.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kPerRound = 2000;
constexpr int kPerPacket = 100;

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

// A record's field names and values as the record-store interface takes them (wide text): made
// before the clock starts, as the packets are.
using WideFields = std::vector<std::pair<std::wstring, std::wstring>>;

WideFields WideRow(int i) {
    WideFields wide;
    for (const auto &field : MakeRow(i).fields)
        wide.emplace_back(lumarc::text::FromUtf8(field.first),
                          lumarc::text::FromUtf8(field.second));
    return wide;
}

// A record written straight through the record-store interface, without packets: what the
// importer's own work costs on top of the platform. The record and its three history lines are
// made permanent in one transaction, as the import makes them (and as the plain baseline writes
// them): its id is reserved first, then the transaction holds the record's making, its fields
// and its history, whole or not at all.
[[gnu::noinline]] void PlatformAlone(AdSessionPtr session, AdEntityDef *defects,
                                     const WideFields &fields) {
    lumarc::store::Session &engine = lumarc::metadata::EngineOf(session.get());
    engine.HoldRecordDbId();
    lumarc::store::Transaction together(engine.DataDb(), lumarc::store::Transaction::Whole);
    AdEntityPtr record = ImportEntity(session, defects, L"", nullptr);
    for (const auto &field : fields)
        record->SetFieldValue(field.first.c_str(), field.second.c_str(), 1);
    KeMessage validation, commit;
    record->Validate(validation);
    record->Commit(commit);
    AdHistory entries[3];
    std::memset(static_cast<void *>(entries), 0, sizeof entries);
    for (int h = 0; h < 3; ++h) {
        entries[h].m_recordDbId = static_cast<int32_t>(record->GetDbId());
        entries[h].m_entityDefDbId = static_cast<int32_t>(defects->GetDbId());
        std::u16string name = u"Defect", when = u"2019-02-01 08:00:00", text = u"olduser";
        std::memcpy(entries[h].m_entityDefName, name.data(), name.size() * 2);
        std::memcpy(entries[h].m_actionTimestamp, when.data(), when.size() * 2);
        for (char16_t *field : {entries[h].m_userName, entries[h].m_actionName,
                                entries[h].m_oldState, entries[h].m_newState})
            std::memcpy(field, text.data(), text.size() * 2);
    }
    CArray<int, int> results;
    CString error;
    ImportHistoryData(session, entries, 3, -1, results, error, nullptr, nullptr);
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
    namespace sample = lumarc::store::sample;
    lumarc::bench::PrivateHome home;
    lumarc::bench::WrittenRows written;
    sample::SampleOptions options;
    options.connectionSet = L"BENCH";
    sample::BuildSampleInstallation(options);
    AdSessionPtr session =
        AdSessionMgr::UserLogon(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                                sample::kDatabase, 1, L"BENCH", 3, 0);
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

    // The packets are text the importer is handed: made before the clock starts.
    std::vector<std::wstring> packets;
    for (int first = total; first < 2 * total; first += kPerPacket)
        packets.push_back(lumarc::text::FromUtf8(Packet(first)));
    std::vector<WideFields> direct;
    for (int i = 0; i < total; ++i)
        direct.push_back(WideRow(2 * total + i));
    lumarc::bench::RoundTimes imported, same, one, alone;
    const int packetsPerRound = kPerRound / kPerPacket;
    for (int round = 0; round < kRounds; ++round) {
        imported.Measure(kPerRound, [&] {
            for (int p = 0; p < packetsPerRound; ++p)
                ImportOrFail(importer, packets[round * packetsPerRound + p]);
        });
        same.Measure(kPerRound, [&] { plain.WritePart(round, kRounds); });
        one.Measure(kPerRound, [&] {
            for (int i = 0; i < kPerRound; ++i)
                flat.Write(round * kPerRound + i);
        });
        alone.Measure(kPerRound, [&] {
            for (int i = 0; i < kPerRound; ++i)
                PlatformAlone(session, defects, direct[round * kPerRound + i]);
        });
    }
    std::printf("median of %d rounds of %d records (3 history lines each), one transaction per "
                "record:\n",
                kRounds, kPerRound);
    imported.Print("recintake, packets of 100");
    same.Print("plain SQLite, the same rows in the same tables");
    one.Print("plain SQLite, one flat row + 3 history rows");
    alone.Print("record-store interface alone, no packets");
    std::printf("flat rows / the import's rows (what the layout costs): %.3f\n",
                one.Wall() / same.Wall());
    std::printf("flat rows / recintake: %.3f\n", one.Wall() / imported.Wall());
    std::printf("processor time, plain same rows / recintake: %.3f\n", same.Cpu() / imported.Cpu());
    std::printf("processor time, plain same rows / record-store interface: %.3f\n",
                same.Cpu() / alone.Cpu());
    lumarc::bench::PrintResult("recintake_store_interface", same.Wall() / alone.Wall(), ">=0.85");
    lumarc::bench::PrintResult("recintake_import", same.Wall() / imported.Wall(), ">=0.8");
    return 0;
}
