// Benchmark of the record road: imports 10,000 records (ten fields and three history lines each)
// through AdImporter in packets of 100, then inserts the same rows into a plain SQLite file with
// one transaction per record, and prints both rates and their ratio (import rate / plain rate).
#include "AdImporter.h"

#include "lumarc/store/SampleInstallation.h"

#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdSession.h>
#include <AdUserDataFunctions.h>

#include <lumarc/text.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kRecords = 10000;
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

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of the process: on a loaded machine the wall clock mostly measures waiting for
// the disk and the scheduler, this the work done.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
double g_plainCpu = 0;
double g_platformCpu = 0;

double PlainSqlite(const std::filesystem::path &file) {
    sqlite3 *db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE rec (dbid INTEGER PRIMARY KEY, headline TEXT, description TEXT,"
                 " problem TEXT, severity TEXT, priority INTEGER, resolution TEXT, platform TEXT,"
                 " due TEXT, owner TEXT, customer TEXT);"
                 "CREATE TABLE hist (dbid INTEGER, seq INTEGER, at TEXT, user TEXT, action TEXT,"
                 " old TEXT, new TEXT, comments TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr, *history = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO rec VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)", -1,
                       &insert, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO hist VALUES (?1,?2,?3,?4,?5,?6,?7,?8)", -1, &history,
                       nullptr);
    double cpu = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRecords; ++i) {
        Row row = MakeRow(i);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int(insert, 1, i + 1);
        for (int f = 0; f < 10; ++f)
            sqlite3_bind_text(insert, f + 2, row.fields[f].second.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        for (const auto &line : row.history) {
            sqlite3_bind_int(history, 1, i + 1);
            for (int k = 0; k < 7; ++k)
                sqlite3_bind_text(history, k + 2, line[k].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(history);
            sqlite3_reset(history);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    double seconds = Seconds(start);
    g_plainCpu = CpuSeconds() - cpu;
    sqlite3_finalize(insert);
    sqlite3_finalize(history);
    sqlite3_close(db);
    return seconds;
}

// The same records written straight through the record-store interface, without packets: what
// the importer's own work costs on top of the platform.
double PlatformAlone(AdSessionPtr session, int count) {
    AdEntityDef *defects = GetEntityDef(session, L"Defect");
    double cpu = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        Row row = MakeRow(kRecords + i);
        AdEntityPtr record = ImportEntity(session, defects, L"", nullptr);
        for (const auto &field : row.fields)
            record->SetFieldValue(lumarc::text::FromUtf8(field.first).c_str(),
                                  lumarc::text::FromUtf8(field.second).c_str(), 1);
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
    }
    double seconds = Seconds(start);
    g_platformCpu = CpuSeconds() - cpu;
    return seconds;
}

} // namespace

int main() {
    namespace sample = lumarc::store::sample;
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("recintake-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("LUMARC_HOME", home.c_str(), 1);
    setenv("LUMARC_PWHASH_LIMITS", "minimum", 1);
    sample::SampleOptions options;
    options.connectionSet = L"BENCH";
    sample::BuildSampleInstallation(options);
    AdSessionPtr session =
        AdSessionMgr::UserLogon(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                                sample::kDatabase, 1, L"BENCH", 3, 0);
    AdImporter importer;
    importer.SetSession(session);
    std::wstring config = lumarc::text::FromUtf8(
        "<configuration><record_type name=\"Defect\"/><original_id name=\"headline\"/>"
        "<import_data name=\"record\"/></configuration>");
    importer.Import(config.c_str());

    std::vector<std::wstring> packets;
    for (int first = 0; first < kRecords; first += kPerPacket)
        packets.push_back(lumarc::text::FromUtf8(Packet(first)));
    double importCpu = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    for (const std::wstring &packet : packets) {
        CString answer = importer.Import(packet.c_str());
        if (!answer.IsEmpty()) {
            std::fprintf(stderr, "import refused: %s\n",
                         lumarc::text::ToUtf8(answer.GetString()).c_str());
            return 1;
        }
    }
    double imported = Seconds(start);
    importCpu = CpuSeconds() - importCpu;
    double plain = PlainSqlite(home / "plain.db");
    double platform = PlatformAlone(session, kRecords);
    std::printf("recintake: %d records with 3 history lines each in %.2f s (%.0f records/s)\n",
                kRecords, imported, kRecords / imported);
    std::printf("plain SQLite, one transaction per record: %.2f s (%.0f records/s)\n", plain,
                kRecords / plain);
    std::printf("record-store interface alone, same records without packets: %.2f s (%.0f "
                "records/s)\n",
                platform, kRecords / platform);
    std::printf("ratio (recintake rate / plain rate): %.2f (goal >= 0.5)\n", plain / imported);
    std::printf("processor time: recintake %.2f s, plain %.2f s, interface alone %.2f s; ratio "
                "%.2f\n",
                importCpu, g_plainCpu, g_platformCpu, g_plainCpu / importCpu);
    std::filesystem::remove_all(home);
    return 0;
}
