// User database files: creation, record-type tables, replicas and id reservation.
#include "lumarc/store/UserDatabase.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/FileOps.h"
#include "lumarc/store/MetadataTables.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/Workspace.h"

#include "lumarc/text.h"

#include <sqlite3.h>

#include <algorithm>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

// Builds and opens SQLite user database files and keeps their stored schema, record tables,
// replica list and record numbers in step. Creating a file writes the fixed tables, the model and
// the record tables in one transaction; applying another model later runs the same table step,
// which then adds only what is absent. The db_info table holds the settings that the opening
// check, the model lookup and the lock flag read back. A record id joins a site number and an
// object number, and dbid_counters holds a site's next object number, so sites can number records
// without asking each other.
constexpr long kSiteShift = 24;
// The low 24 bits, so object numbers end at 16777215. With site 127 in front of that, the largest
// id is 2147483647.
constexpr long kMaxObject = (1L << kSiteShift) - 1;
constexpr int kMaxSite = 127; // keeps every dbid below 2^31

// Run once, on a new file: these statements have no IF NOT EXISTS, so a second run would fail. A
// table added here does not reach files that already exist; kLaterTables does that.
constexpr char kDataSchema[] = R"sql(
CREATE TABLE db_info (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE replicas (
    dbid INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    uuid TEXT NOT NULL,
    site_number INTEGER NOT NULL UNIQUE,
    is_local INTEGER NOT NULL DEFAULT 0,
    is_working_master INTEGER NOT NULL DEFAULT 0);
CREATE TABLE dbid_counters (site_number INTEGER PRIMARY KEY, next_object INTEGER NOT NULL);
CREATE TABLE multiline_text (
    entity_fielddef_id INTEGER NOT NULL, entity_dbid INTEGER NOT NULL, text TEXT NOT NULL,
    PRIMARY KEY (entity_dbid, entity_fielddef_id)) WITHOUT ROWID;
CREATE TABLE ref_list (
    entity_dbid INTEGER NOT NULL, fielddef_id INTEGER NOT NULL, seq INTEGER NOT NULL,
    target_dbid INTEGER NOT NULL,
    PRIMARY KEY (entity_dbid, fielddef_id, seq)) WITHOUT ROWID;
CREATE INDEX ref_list_target ON ref_list (target_dbid);
CREATE TABLE history (
    entity_dbid INTEGER NOT NULL, history_id INTEGER NOT NULL, entitydef_id INTEGER NOT NULL,
    action_timestamp TEXT NOT NULL, expired_timestamp TEXT NOT NULL DEFAULT '',
    user_name TEXT NOT NULL DEFAULT '', action_name TEXT NOT NULL DEFAULT '',
    old_state TEXT NOT NULL DEFAULT '', new_state TEXT NOT NULL DEFAULT '',
    comments TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (entity_dbid, history_id)) WITHOUT ROWID;
CREATE TABLE attachments (
    dbid INTEGER PRIMARY KEY, entity_dbid INTEGER NOT NULL, fielddef_id INTEGER NOT NULL,
    filename TEXT NOT NULL, filesize INTEGER NOT NULL, description TEXT NOT NULL DEFAULT '',
    content BLOB NOT NULL);
CREATE INDEX attachments_entity ON attachments (entity_dbid, fielddef_id);
CREATE TABLE parent_child_links (
    link_type_enum INTEGER NOT NULL, parent_dbid INTEGER NOT NULL,
    parent_entitydef_id INTEGER NOT NULL, child_dbid INTEGER NOT NULL,
    child_entitydef_id INTEGER NOT NULL,
    PRIMARY KEY (link_type_enum, parent_dbid, child_dbid)) WITHOUT ROWID;
CREATE INDEX parent_child_links_child ON parent_child_links (child_dbid, link_type_enum);
CREATE TABLE list_member (
    listdef_id INTEGER NOT NULL, seq INTEGER NOT NULL, member TEXT NOT NULL,
    PRIMARY KEY (listdef_id, seq)) WITHOUT ROWID;
)sql";

// Tables that came after the first files were made: created with every new file and on opening
// an older one.
constexpr char kLaterTables[] = R"sql(
CREATE TABLE IF NOT EXISTS list_owner (
    listdef_id INTEGER PRIMARY KEY, owner_dbid INTEGER NOT NULL);
)sql";

// Replaces the value of a key that is already there, so callers need not know whether it was
// written before.
void PutInfo(Connection &db, const char *key, const std::wstring &value) {
    Statement write = db.Prepare("INSERT OR REPLACE INTO db_info (key, value) VALUES (?1, ?2)");
    write.BindUtf8(1, key).Bind(2, value);
    write.Run();
}

// A missing key and an empty value both come back as an empty string; callers cannot tell them
// apart.
std::wstring InfoValue(Connection &db, const char *key) {
    auto read = db.Cached("SELECT value FROM db_info WHERE key = ?1");
    read->BindUtf8(1, key);
    return read->Step() ? read->Text(0) : std::wstring();
}

// The fallback covers only a missing or empty value. Text that does not start with a number makes
// std::stol throw a standard exception, not a StoreError.
long InfoNumber(Connection &db, const char *key, long fallback) {
    std::wstring value = InfoValue(db, key);
    return value.empty() ? fallback : std::stol(value);
}

// A field type not listed here, including one added to FieldType later, is stored as TEXT.
const char *ColumnType(FieldType type) {
    switch (type) {
    case FieldType::Integer:
    case FieldType::Reference:
    case FieldType::State:
    case FieldType::Mastership:
        return "INTEGER";
    default:
        return "TEXT";
    }
}

// SQLite assigns the dbid, as the insert names none. A second replica with the same name or site
// number breaks a UNIQUE constraint and fails. The site range and the transaction are left to the
// caller.
void WriteReplica(Connection &db, const ReplicaEntry &replica) {
    Statement insert =
        db.Prepare("INSERT INTO replicas (name, display_name, uuid, site_number, is_local, "
                   "is_working_master) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert.Bind(1, replica.name)
        .Bind(2, replica.displayName.empty() ? replica.name : replica.displayName)
        .Bind(3, replica.uuid.empty() ? NewUuid() : replica.uuid)
        .Bind(4, replica.siteNumber)
        .Bind(5, replica.local ? 1 : 0)
        .Bind(6, replica.workingMaster ? 1 : 0);
    insert.Run();
    // OR IGNORE keeps a counter that is already there; putting it back to 1 would hand out the
    // site's old numbers again.
    Statement counter =
        db.Prepare("INSERT OR IGNORE INTO dbid_counters (site_number, next_object) VALUES (?1, 1)");
    counter.Bind(1, replica.siteNumber);
    counter.Run();
}

} // namespace

// Site 2 with object 5 gives 2 * 16777216 + 5 = 33554437, which the two functions below take apart
// again. An object number above kMaxObject would lose its high bits here, so the reservation
// functions stop at that limit.
long MakeDbId(int siteNumber, long objectNumber) {
    return (static_cast<long>(siteNumber) << kSiteShift) | (objectNumber & kMaxObject);
}

int SiteOfDbId(long dbid) { return static_cast<int>(dbid >> kSiteShift); }

long ObjectOfDbId(long dbid) { return dbid & kMaxObject; }

// Creates a missing record table whole and adds missing columns to an existing one. It drops
// nothing and changes no column's type, so a column the model no longer names keeps its data, and
// a second run with the same model changes nothing. Create and ApplyModel call it inside their
// transactions, so the table changes are committed together with the model.
void SyncRecordTables(Connection &db, const SchemaModel &model) {
    for (const RecordTypeDef &type : model.types) {
        if (type.family)
            continue;
        std::string table = QuoteIdentifier(type.TableName());
        if (!db.TableExists(type.TableName())) {
            std::string ddl = "CREATE TABLE " + table +
                              " (dbid INTEGER PRIMARY KEY, row_version INTEGER NOT NULL DEFAULT 1";
            for (const FieldDef &field : type.fields) {
                // The table already has dbid as its fixed primary key, so a DbId field must not
                // add a column.
                if (!field.HasColumn() || field.type == FieldType::DbId)
                    continue;
                ddl += ", " + QuoteIdentifier(field.dbName) + " " + ColumnType(field.type);
            }
            ddl += ")";
            db.Exec(ddl);
            // Records of a stateless type are found by their key text; those of a state-based
            // type by the number inside their display id, which is their dbid.
            if (type.kind == RecordKind::Stateless)
                db.Exec("CREATE INDEX " + QuoteIdentifier(type.TableName() + L"_id") + " ON " +
                        table + " (id)");
            continue;
        }
        std::vector<std::wstring> columns = db.ColumnsOf(type.TableName());
        // SQLite matches column names without regard to ASCII case: "Owner" and "owner" are one
        // column. Without folding, such a pair would lead to an ALTER TABLE that fails on a
        // duplicate name.
        for (std::wstring &column : columns)
            column = text::FoldCase(column);
        for (const FieldDef &field : type.fields) {
            if (!field.HasColumn() || field.type == FieldType::DbId)
                continue;
            if (std::find(columns.begin(), columns.end(), text::FoldCase(field.dbName)) !=
                columns.end())
                continue;
            // The new column has no default, so rows already in the table read NULL there.
            db.Exec("ALTER TABLE " + table + " ADD COLUMN " + QuoteIdentifier(field.dbName) + " " +
                    ColumnType(field.type));
        }
    }
}

// Each entry is a table name, a dot and the comma-separated columns that identify a row. The fixed
// entries repeat columns from the CREATE TABLE texts, so a key changed there must be changed here
// too. The buckets table is listed by its unique dbid, not by its primary key, seq.
std::vector<std::wstring> UserDatabaseTableKeys(const SchemaModel &model) {
    std::vector<std::wstring> keys;
    for (const RecordTypeDef &type : model.types) {
        if (!type.family)
            keys.push_back(type.TableName() + L".dbid");
    }
    for (const wchar_t *key : {
             L"multiline_text.entity_dbid,entity_fielddef_id",
             L"ref_list.entity_dbid,fielddef_id,seq",
             L"history.entity_dbid,history_id",
             L"attachments.dbid",
             L"parent_child_links.link_type_enum,parent_dbid,child_dbid",
             L"list_member.listdef_id,seq",
             L"list_owner.listdef_id",
             L"buckets.dbid",
             L"folder_permissions.folder_dbid,group_dbid,kind",
             L"replicas.dbid",
             L"dbid_counters.site_number",
             L"db_info.key",
         })
        keys.push_back(key);
    for (const std::wstring &key : MetadataTableKeys())
        keys.push_back(key);
    return keys;
}

void UserDatabase::Create(const fs::path &path, const DatabaseInfo &info, const SchemaModel &model,
                          const std::vector<ReplicaEntry> &replicas) {
    if (fs::exists(path))
        FailFileExists(text::FromUtf8(path.string()));
    // The connection is local to the callback, so it is gone before BuildFileAtomically carries on
    // with the finished temporary file.
    BuildFileAtomically(path, [&](const fs::path &temporary) {
        Connection db(temporary, Connection::Mode::Create);
        Transaction transaction(db);
        db.Exec(kDataSchema);
        db.Exec(kLaterTables);
        CreateWorkspaceTables(db);
        CreateMetadataTables(db);
        PutInfo(db, "format", L"1");
        PutInfo(db, "name", info.name);
        PutInfo(db, "description", info.description);
        PutInfo(db, "schema_id", std::to_wstring(model.schemaId));
        PutInfo(db, "schema_rev", std::to_wstring(model.rev));
        PutInfo(db, "schema_name", model.schemaName);
        PutInfo(db, "data_code_page", std::to_wstring(info.dataCodePage));
        PutInfo(db, "feature_level", std::to_wstring(info.featureLevel));
        SaveSchemaModel(db, model);
        SyncRecordTables(db, model);
        for (const ReplicaEntry &replica : replicas) {
            // Sites 1 to 127 pass, 0 and 128 do not. The check comes before the commit, so a bad
            // replica stops the whole creation.
            if (replica.siteNumber < 1 || replica.siteNumber > kMaxSite)
                Fail(msg::kUnknownReplica, {{L"replica", replica.name}});
            WriteReplica(db, replica);
        }
        transaction.Commit();
    });
}

UserDatabase::UserDatabase(const fs::path &path) : db_(path, Connection::Mode::ReadWrite) {
    // The table test goes first because InfoValue would otherwise query a table that another kind
    // of SQLite file lacks. Any non-empty format passes; its value is not compared.
    if (!db_.TableExists(L"db_info") || InfoValue(db_, "format").empty())
        Fail(msg::kNotAUserDatabase, {{L"path", text::FromUtf8(path.string())}});
    // Files made before the workspace tables (or the later ones) existed get them on first use.
    db_.Exec(kLaterTables);
    CreateWorkspaceTables(db_);
}

DatabaseInfo UserDatabase::Info() {
    DatabaseInfo info;
    info.name = InfoValue(db_, "name");
    info.description = InfoValue(db_, "description");
    info.schemaId = InfoNumber(db_, "schema_id", 0);
    info.schemaRev = InfoNumber(db_, "schema_rev", 0);
    // A file without these two keys reads as code page 1252 and feature level 1.
    info.dataCodePage = static_cast<int>(InfoNumber(db_, "data_code_page", 1252));
    info.featureLevel = static_cast<int>(InfoNumber(db_, "feature_level", 1));
    return info;
}

void UserDatabase::SetDataCodePage(int codePage) {
    PutInfo(db_, "data_code_page", std::to_wstring(codePage));
}

// Create writes no "locked" key, so a new file reads as unlocked; only the text "1" means locked.
bool UserDatabase::Locked() { return InfoValue(db_, "locked") == L"1"; }

void UserDatabase::SetLocked(bool locked) { PutInfo(db_, "locked", locked ? L"1" : L"0"); }

// The id and revision in db_info select the stored model, and the schema name is taken from there
// as well. All three must therefore change together with the model, as they do in ApplyModel.
SchemaModel UserDatabase::LoadModel() {
    DatabaseInfo info = Info();
    SchemaModel model = LoadSchemaModel(db_, info.schemaId, info.schemaRev);
    model.schemaName = InfoValue(db_, "schema_name");
    return model;
}

void UserDatabase::ApplyModel(const SchemaModel &model) {
    Transaction transaction(db_);
    // Read before the PutInfo calls below overwrite them, as the old id and revision say which
    // stored model to delete. The delete comes before the save, so applying the same revision
    // again does not remove what was just saved.
    DatabaseInfo info = Info();
    DeleteSchemaRevision(db_, info.schemaId, info.schemaRev);
    SaveSchemaModel(db_, model);
    SyncRecordTables(db_, model);
    PutInfo(db_, "schema_id", std::to_wstring(model.schemaId));
    PutInfo(db_, "schema_rev", std::to_wstring(model.rev));
    PutInfo(db_, "schema_name", model.schemaName);
    // A fault raised here comes after the last write and before the commit, when the whole upgrade
    // is still uncommitted.
    FaultPoint("Upgrade");
    transaction.Commit();
}

std::vector<ReplicaEntry> UserDatabase::Replicas() { return ReadReplicas(db_); }

void UserDatabase::AddReplica(const ReplicaEntry &replica) {
    // WriteReplica does not check the range itself, and a site number of 128 would push ids up to
    // 2^31.
    if (replica.siteNumber < 1 || replica.siteNumber > kMaxSite)
        Fail(msg::kUnknownReplica, {{L"replica", replica.name}});
    Transaction transaction(db_);
    WriteReplica(db_, replica);
    transaction.Commit();
}

void UserDatabase::SetLocalReplica(const std::wstring &name) {
    Transaction transaction(db_);
    Statement find = db_.Prepare("SELECT dbid FROM replicas WHERE name = ?1");
    find.Bind(1, name);
    // Without this check an unknown name would match no row, and the update below would leave no
    // replica marked as local.
    if (!find.Step())
        Fail(msg::kUnknownReplica, {{L"replica", name}});
    // The comparison yields 1 or 0, so one statement marks the named replica and unmarks the
    // others. ReserveLocalObjectNumbers finds its site by this mark.
    Statement update = db_.Prepare("UPDATE replicas SET is_local = (name = ?1)");
    update.Bind(1, name);
    update.Run();
    transaction.Commit();
}

// Returns the first of `count` consecutive numbers, and the caller may use them up to first +
// count - 1. With next_object at 1, a count of 10 returns 1 and stores 11. A site without a
// counter row starts at 1, and the write below creates its row.
long UserDatabase::ReserveObjectNumbers(int siteNumber, long count) {
    FaultPoint("ReserveIds");
    // A reservation inside another transaction could be rolled back after its ids were handed
    // out, and another session would get them again.
    if (db_.InTransaction())
        Fail(msg::kDatabaseFailure, {{L"detail", L"record ids reserved inside a transaction"}});
    Transaction transaction(db_);
    long first = 1;
    {
        auto read = db_.Cached("SELECT next_object FROM dbid_counters WHERE site_number = ?1");
        read->Bind(1, siteNumber);
        if (read->Step())
            first = static_cast<long>(read->Int(0));
    }
    // The last number may be kMaxObject itself: at 16777215 a count of 1 passes and stores
    // 16777216, after which each request for this site fails.
    if (count < 1 || first + count - 1 > kMaxObject)
        Fail(msg::kDatabaseFailure, {{L"detail", L"the site has no record ids left"}});
    auto write = db_.Cached(
        "INSERT OR REPLACE INTO dbid_counters (site_number, next_object) VALUES (?1, ?2)");
    write->Bind(1, siteNumber).Bind(2, first + count);
    write->Run();
    // Committed before the numbers are returned, so numbers the caller then leaves unused stay as
    // gaps.
    transaction.Commit();
    return first;
}

// Does the same on a raw SQLite handle and finds the local site itself. Called inside an open
// transaction it uses a savepoint, because SQLite does not nest BEGIN. The result is the site and
// the first object number, the two parts MakeDbId joins.
std::pair<int, long> ReserveLocalObjectNumbers(sqlite3 *connection, long count) {
    FaultPoint("ReserveIds");
    if (count < 1)
        Fail(msg::kDatabaseFailure, {{L"detail", L"no record ids asked for"}});
    // SQLite reports autocommit as on when no transaction is open on the connection.
    bool ownTransaction = sqlite3_get_autocommit(connection) != 0;
    // IMMEDIATE takes the write lock before the counter is read, so two connections cannot read
    // the same next_object and both hand it out.
    ExecOn(connection, ownTransaction ? "BEGIN IMMEDIATE" : "SAVEPOINT reserve_ids");
    try {
        int site = 0;
        {
            Statement local(connection, "SELECT site_number FROM replicas WHERE is_local = 1");
            if (!local.Step())
                Fail(msg::kNotAUserDatabase, {{L"path", L""}});
            site = static_cast<int>(local.Int(0));
        }
        long first = 1;
        {
            Statement read(connection,
                           "SELECT next_object FROM dbid_counters WHERE site_number = ?1");
            read.Bind(1, site);
            if (read.Step())
                first = static_cast<long>(read.Int(0));
        }
        if (first + count - 1 > kMaxObject)
            Fail(msg::kDatabaseFailure, {{L"detail", L"the site has no record ids left"}});
        Statement write(connection, "INSERT OR REPLACE INTO dbid_counters (site_number, "
                                    "next_object) VALUES (?1, ?2)");
        write.Bind(1, site).Bind(2, first + count);
        write.Run();
        ExecOn(connection, ownTransaction ? "COMMIT" : "RELEASE reserve_ids");
        return {site, first};
    } catch (...) {
        // A StoreError from the rollback is dropped, so that the caller gets the failure that
        // caused it.
        try {
            // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE has to follow.
            ExecOn(connection,
                   ownTransaction ? "ROLLBACK" : "ROLLBACK TO reserve_ids; RELEASE reserve_ids");
        } catch (const StoreError &) {
        }
        throw;
    }
}

} // namespace lumarc::store
