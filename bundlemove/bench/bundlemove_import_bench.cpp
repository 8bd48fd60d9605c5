// Benchmark of the workspace import: a document of 1,000 and one of 4,000 new folders side by side
// in one folder, imported into alice's tree, each round into a folder of its own, the two sizes
// taking turns. Beside it, in the same run, a plain SQLite writer makes the same folders in a table
// of the store's shape (its indexes, one write transaction per folder after looking the name up,
// as the store does): the linear reference.
//
// Everything takes turns, round after round (Turns). Printed, as medians of the rounds: the time
// per folder of each way at each size, and the median of the rounds' ratios of the whole import
// of 4,000 folders to that of 1,000 (linear time gives 4). The last line is that ratio, goal at
// most 5.
#include "AdTransport.h"

#include "BenchSupport.h"
#include "SampleSession.h"
#include "XmlBenchMain.h"

#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Session.h"
#include <lumarc/text.h>

#include <sqlite3.h>
#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <tuple>

namespace {

constexpr int kSmall = 1000;
constexpr int kLarge = 4000;
constexpr int kRounds = 3;

std::wstring FolderName(int i) {
    wchar_t name[32];
    std::swprintf(name, 32, L"Folder %05d", i);
    return name;
}

// The document of `count` folders inside "Personal Queries/<place>".
CString Document(const std::wstring &place, int count) {
    std::wstring text =
        L"<workspace><folder name=\"Personal Queries\"><folder name=\"" + place + L"\">";
    for (int i = 0; i < count; ++i)
        text += L"<folder name=\"" + FolderName(i) + L"\"/>";
    return CString((text + L"</folder></folder></workspace>").c_str());
}

// The plain writer's file: the store's item table, its indexes, its pragmas.
class PlainStore {
public:
    explicit PlainStore(const std::string &path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
             "CREATE TABLE buckets (seq INTEGER PRIMARY KEY, dbid INTEGER NOT NULL UNIQUE, "
             "type INTEGER NOT NULL, subtype INTEGER NOT NULL DEFAULT 0, owner_dbid INTEGER NOT "
             "NULL DEFAULT 0, parent_dbid INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, "
             "entitydef_id INTEGER NOT NULL DEFAULT 0, data BLOB, text TEXT NOT NULL DEFAULT '', "
             "master_replica_dbid INTEGER NOT NULL DEFAULT 0, package_owner INTEGER NOT NULL "
             "DEFAULT 0, name_key TEXT);"
             "CREATE INDEX buckets_parent ON buckets (parent_dbid, owner_dbid);"
             "CREATE INDEX buckets_name_key ON buckets (parent_dbid, name_key);");
        Prepare("SELECT dbid FROM buckets WHERE parent_dbid = ?1 AND name_key = ?2", &find_);
        Prepare("INSERT INTO buckets (dbid, type, owner_dbid, parent_dbid, name, name_key) "
                "VALUES (?1, 4, 1, ?2, ?3, ?4)",
                &insert_);
    }
    ~PlainStore() {
        sqlite3_finalize(find_);
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    PlainStore(const PlainStore &) = delete;
    PlainStore &operator=(const PlainStore &) = delete;

    // Makes `count` folders below a new parent; gives the number made.
    int Import(int count) {
        const long parent = ++m_nextId;
        int made = 0;
        for (int i = 0; i < count; ++i) {
            const std::string name = lumarc::text::ToUtf8(FolderName(i));
            const std::string key = lumarc::text::ToUtf8(lumarc::text::FoldCase(FolderName(i)));
            Exec("BEGIN IMMEDIATE");
            sqlite3_reset(find_);
            sqlite3_bind_int64(find_, 1, parent);
            sqlite3_bind_text(find_, 2, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(find_) != SQLITE_ROW) {
                sqlite3_reset(insert_);
                sqlite3_bind_int64(insert_, 1, ++m_nextId);
                sqlite3_bind_int64(insert_, 2, parent);
                sqlite3_bind_text(insert_, 3, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert_, 4, key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(insert_) != SQLITE_DONE)
                    throw std::runtime_error(sqlite3_errmsg(db_));
                ++made;
            }
            Exec("COMMIT");
        }
        return made;
    }

private:
    void Exec(const char *sql) {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text);
        }
    }
    void Prepare(const char *sql, sqlite3_stmt **statement) {
        if (sqlite3_prepare_v2(db_, sql, -1, statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *find_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    long m_nextId = 0;
};

// The number of folders the store holds directly below "Personal Queries/<place>" of the user.
int StoredBelow(AdSessionPtr session, const std::wstring &place) {
    lumarc::store::Connection &db = lumarc::metadata::EngineOf(session.get()).DataDb();
    lumarc::store::Statement count =
        db.Prepare("SELECT count(*) FROM buckets WHERE type = 4 AND parent_dbid = (SELECT dbid "
                   "FROM buckets WHERE type = 4 AND name = ?1 AND owner_dbid = ?2)");
    count.Bind(1, place).Bind(2, static_cast<int64_t>(session->GetSessionUserId()));
    return count.Step() ? static_cast<int>(count.Int(0)) : 0;
}

// One size's import of a round: its document made before the clock, and every folder checked after
// it, by each way.
class Size {
public:
    Size(AdSessionPtr session, AdImporterBasePtr importer, PlainStore &plain, int count)
        : m_session(session), m_importer(importer), m_plain(plain), m_count(count) {}

    size_t AddImport(lumarc::bench::Turns &turns) {
        return turns.Add(
            1, [this](int) { m_importer->Import(m_document); },
            [this](int round) {
                m_place = L"Round " + std::to_wstring(round) + L" of " + std::to_wstring(m_count);
                m_document = Document(m_place, m_count);
            },
            [this](int) {
                if (StoredBelow(m_session, m_place) != m_count)
                    throw std::runtime_error("an import did not make every folder");
            });
    }

    size_t AddPlain(lumarc::bench::Turns &turns) {
        return turns.Add(1, [this](int) {
            if (m_plain.Import(m_count) != m_count)
                throw std::runtime_error("the plain writer did not make every folder");
        });
    }

private:
    AdSessionPtr m_session;
    AdImporterBasePtr m_importer;
    PlainStore &m_plain;
    int m_count;
    std::wstring m_place;
    CString m_document;
};

int Run() {
    lumarc::bench::PrivateHome home;
    AdSessionPtr session =
        lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without, L"IMPORTBENCH");
    PlainStore plain((home.Scratch() / "plain.db").string());
    AdImporterBasePtr importer = AdImporterBase::BuildAdImporter(
        L"<configuration><workspace><path>x</path></workspace></configuration>", session);

    // The first import of the run pays for what every later one finds ready: a warm-up.
    importer->Import(Document(L"Warm-up", 100));

    Size small(session, importer, plain, kSmall), large(session, importer, plain, kLarge);
    lumarc::bench::Turns turns;
    const size_t smallImport = small.AddImport(turns);
    const size_t smallPlain = small.AddPlain(turns);
    const size_t largeImport = large.AddImport(turns);
    const size_t largePlain = large.AddPlain(turns);
    turns.Run(kRounds);
    for (const auto &[count, ours, theirs] :
         {std::tuple<int, size_t, size_t>{kSmall, smallImport, smallPlain},
          std::tuple<int, size_t, size_t>{kLarge, largeImport, largePlain}})
        std::printf("%5d folders: import %8.1f us/folder, plain %6.1f us/folder, "
                    "import/plain %.1f\n",
                    count, turns.Times(ours).Wall() / count, turns.Times(theirs).Wall() / count,
                    turns.Ratio(ours, theirs));
    const double growth = turns.Ratio(largeImport, smallImport);
    std::printf("whole import, 4,000 / 1,000 folders: %.2f (linear: 4; plain: %.2f)\n", growth,
                turns.Ratio(largePlain, smallPlain));
    std::printf("medians of %d rounds; ratios the medians of the rounds' own\n", kRounds);
    lumarc::bench::PrintResult("bundlemove_import_growth", growth, "<=5");
    return std::isnan(growth) ? 1 : 0;
}

} // namespace

int main() {
    return lumarc::bench::RunXmlBenchmark("bundlemove_import_bench", "bundlemove_import_growth",
                                          "<=5", Run);
}
