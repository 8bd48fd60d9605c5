// The schema repository file: its tables, accounts, databases, schemas and revisions.
#include "lumarc/store/Repository.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/FileOps.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/MetadataTables.h"
#include "lumarc/store/Passwords.h"
#include "lumarc/store/SchemaDesign.h"
#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <sodium.h>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

// Names are kept twice: as typed, and in a `_key` column holding the `text::FoldCase` form. The
// UNIQUE sits on the key, so "Sales" and "SALES" cannot both be stored. No foreign keys are
// declared, so code that deletes a row must also delete the link rows that point at it. An
// `INTEGER PRIMARY KEY` is SQLite's rowid, which is why the Add methods can return
// `LastInsertRowId()` as the new id. In `schemas`, `checked_out_by` 0 means nobody holds the
// schema.
constexpr char kRepositorySchema[] = R"sql(
CREATE TABLE repo_info (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE users (
    dbid INTEGER PRIMARY KEY,
    login_name TEXT NOT NULL,
    login_key TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    fullname TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    is_active INTEGER NOT NULL DEFAULT 1,
    is_superuser INTEGER NOT NULL DEFAULT 0,
    is_security_admin INTEGER NOT NULL DEFAULT 0,
    is_public_folder_admin INTEGER NOT NULL DEFAULT 0);
CREATE TABLE groups (
    dbid INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    is_active INTEGER NOT NULL DEFAULT 1);
CREATE TABLE user_groups (
    user_dbid INTEGER NOT NULL, group_dbid INTEGER NOT NULL,
    PRIMARY KEY (user_dbid, group_dbid));
CREATE TABLE schemas (
    schema_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    checked_out_by INTEGER NOT NULL DEFAULT 0);
CREATE TABLE schema_revs (
    schema_id INTEGER NOT NULL, schema_rev INTEGER NOT NULL,
    comment TEXT NOT NULL DEFAULT '', author TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL, is_work_in_progress INTEGER NOT NULL DEFAULT 0,
    has_changes INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (schema_id, schema_rev));
CREATE TABLE databases (
    dbid INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL UNIQUE,
    description TEXT NOT NULL DEFAULT '',
    vendor INTEGER NOT NULL DEFAULT 2,
    server TEXT NOT NULL DEFAULT '',
    path TEXT NOT NULL,
    connect_options TEXT NOT NULL DEFAULT '',
    schema_id INTEGER NOT NULL,
    schema_rev INTEGER NOT NULL,
    is_locked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE database_users (
    database_dbid INTEGER NOT NULL, user_dbid INTEGER NOT NULL,
    PRIMARY KEY (database_dbid, user_dbid));
CREATE TABLE database_groups (
    database_dbid INTEGER NOT NULL, group_dbid INTEGER NOT NULL,
    PRIMARY KEY (database_dbid, group_dbid));
CREATE TABLE replicas (
    dbid INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    uuid TEXT NOT NULL,
    site_number INTEGER NOT NULL UNIQUE,
    is_local INTEGER NOT NULL DEFAULT 0,
    is_working_master INTEGER NOT NULL DEFAULT 0);
CREATE TABLE platform_script_languages (
    platform INTEGER PRIMARY KEY, language INTEGER NOT NULL);
)sql";

// The column order is a contract with `ReadUser`, which reads by position: a column added in the
// middle shifts every index after it. `password_hash` is left out on purpose of the shared list,
// so a `UserAccount` never carries it; `Authenticate` fetches it separately.
constexpr char kSelectUser[] =
    "SELECT dbid, login_name, fullname, email, phone, is_active, is_superuser, "
    "is_security_admin, is_public_folder_admin FROM users";

// Needs a row on which `Step()` has just returned true, selected through `kSelectUser`. Flags are
// stored as integers, and any non-zero value counts as true.
UserAccount ReadUser(const Statement &row) {
    UserAccount user;
    user.dbid = static_cast<long>(row.Int(0));
    user.login = row.Text(1);
    user.fullName = row.Text(2);
    user.email = row.Text(3);
    user.phone = row.Text(4);
    user.active = row.Int(5) != 0;
    user.superUser = row.Int(6) != 0;
    user.securityAdmin = row.Int(7) != 0;
    user.publicFolderAdmin = row.Int(8) != 0;
    return user;
}

// Must stay in step with the indexes in `ReadDatabase`. `FindDatabase` and `Databases` append
// their own WHERE or ORDER BY, so the text has to end at the table name.
constexpr char kSelectDatabase[] =
    "SELECT dbid, name, description, vendor, server, path, connect_options, schema_id, "
    "schema_rev, is_locked FROM databases";

DatabaseEntry ReadDatabase(const Statement &row) {
    DatabaseEntry entry;
    entry.dbid = static_cast<long>(row.Int(0));
    entry.name = row.Text(1);
    entry.description = row.Text(2);
    entry.vendor = static_cast<int>(row.Int(3));
    entry.server = row.Text(4);
    // The path goes in through `BindUtf8` from `path.string()` and comes back through `Utf8`, so
    // it is handled as a narrow string both ways, unlike the wide text columns around it.
    entry.path = fs::path(row.Utf8(5));
    entry.connectOptions = row.Text(6);
    entry.schemaId = static_cast<long>(row.Int(7));
    entry.schemaRev = static_cast<long>(row.Int(8));
    entry.locked = row.Int(9) != 0;
    return entry;
}

// Read by position in `ReadRevision`; change both together.
constexpr char kSelectRevision[] =
    "SELECT schema_id, schema_rev, comment, author, created_at, is_work_in_progress, "
    "has_changes FROM schema_revs";

SchemaRevEntry ReadRevision(const Statement &row) {
    SchemaRevEntry entry;
    entry.schemaId = static_cast<long>(row.Int(0));
    entry.rev = static_cast<long>(row.Int(1));
    entry.comment = row.Text(2);
    entry.author = row.Text(3);
    entry.createdAt = row.Text(4);
    entry.workInProgress = row.Int(5) != 0;
    entry.hasChanges = row.Int(6) != 0;
    return entry;
}

// `key` is the primary key of `repo_info`, so OR REPLACE makes this both the first write and every
// later overwrite of a setting.
void SetInfo(Connection &db, const char *key, const std::wstring &value) {
    Statement write = db.Prepare("INSERT OR REPLACE INTO repo_info (key, value) VALUES (?1, ?2)");
    write.BindUtf8(1, key).Bind(2, value);
    write.Run();
}

// A missing key and a stored empty value both come back as an empty string. Callers build on that:
// the constructor takes an empty `format` as "not a repository", `Locked` as unlocked, and
// `DataCodePage` falls back to its default.
std::wstring GetInfo(Connection &db, const char *key) {
    auto read = db.Cached("SELECT value FROM repo_info WHERE key = ?1");
    read->BindUtf8(1, key);
    return read->Step() ? read->Text(0) : std::wstring();
}

// The system record types every schema starts with: the users and groups mirrored from the
// repository into each user database.
void AddSystemTypes(SchemaModel &model, const DefinitionIds &ids) {
    // Groups have to be added before users, because the users type ends with a field that refers
    // to the groups type by id. `ids` supplies the definition ids; `CreateSchema` passes
    // `NextDefinitionId`.
    RecordTypeDef &groups = AddRecordType(model, ids, L"groups", RecordKind::Stateless);
    groups.systemOwned = true;
    groups.systemKind = kGroupsType;
    groups.submittable = false;
    // `AddField` returns the field it added, so the one mandatory field is marked in the same
    // statement; the other fields keep the requiredness `AddField` gives them.
    AddField(groups, ids, L"name", FieldType::ShortText).requiredness = Requiredness::Mandatory;
    AddField(groups, ids, L"is_active", FieldType::Integer);
    AddUniqueKeyField(groups, L"name", 1);

    RecordTypeDef &users = AddRecordType(model, ids, L"users", RecordKind::Stateless);
    users.systemOwned = true;
    users.systemKind = kUsersType;
    users.submittable = false;
    AddField(users, ids, L"login", FieldType::ShortText).requiredness = Requiredness::Mandatory;
    AddField(users, ids, L"full_name", FieldType::ShortText);
    AddField(users, ids, L"email", FieldType::ShortText);
    AddField(users, ids, L"phone_number", FieldType::ShortText);
    AddField(users, ids, L"is_active", FieldType::Integer);
    FieldDef &memberOf = AddField(users, ids, L"groups", FieldType::ReferenceList);
    // The lookup result is dereferenced without a test, which holds only because the groups type
    // was added to this same model above.
    memberOf.referenceTypeId = model.FindType(L"groups")->id;
    AddUniqueKeyField(users, L"login", 1);
}

} // namespace

// Each entry is a table name, a dot, and the primary key columns joined by commas, as in
// `schema_revs.schema_id,schema_rev`. The fixed part covers every table in `kRepositorySchema`, so
// a table added there, or a changed primary key, needs the same change here. The metadata tables
// add their own keys at the end.
std::vector<std::wstring> RepositoryTableKeys() {
    std::vector<std::wstring> keys = {
        L"repo_info.key",
        L"users.dbid",
        L"groups.dbid",
        L"user_groups.user_dbid,group_dbid",
        L"schemas.schema_id",
        L"schema_revs.schema_id,schema_rev",
        L"databases.dbid",
        L"database_users.database_dbid,user_dbid",
        L"database_groups.database_dbid,group_dbid",
        L"replicas.dbid",
        L"platform_script_languages.platform",
    };
    for (const std::wstring &key : MetadataTableKeys())
        keys.push_back(key);
    return keys;
}

// Builds a random (version 4) UUID as 36 lower-case characters without braces. `sodium_init` may
// be called repeatedly: it returns 1 when the library is already running, and only a negative
// result is a failure.
std::wstring NewUuid() {
    if (sodium_init() < 0)
        Fail(msg::kDatabaseFailure, {{L"detail", L"libsodium failed to start"}});
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // The high half of byte 6 becomes the version digit 4 and the low half stays random: 0xAB
    // gives 0x0B, then 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become binary 10, the standard variant: 0xFF gives 0x3F, then
    // 0xBF. The digit written there is therefore 8, 9, a or b.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring uuid;
    for (int i = 0; i < 16; ++i) {
        // Hyphens go in before bytes 4, 6, 8 and 10. At two digits a byte that gives groups of 8,
        // 4, 4, 4 and 12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            uuid += L'-';
        uuid += kHex[bytes[i] >> 4];
        uuid += kHex[bytes[i] & 0x0F];
    }
    return uuid;
}

namespace {

// The repository's tables and first rows, in the empty file at `file`.
void BuildRepositoryTables(const fs::path &file, const RepositoryOptions &options) {
    Connection db(file, Connection::Mode::Create);
    // Tables, settings and the first replica are committed as one unit, so there is no committed
    // state with tables but no `format` row, which the constructor would refuse.
    Transaction transaction(db);
    db.Exec(kRepositorySchema);
    CreateMetadataTables(db);
    SetInfo(db, "format", L"1");
    SetInfo(db, "data_code_page", std::to_wstring(options.dataCodePage));
    SetInfo(db, "feature_level", std::to_wstring(options.featureLevel));
    // The counter holds the next id to hand out, so the first definition in a new repository gets
    // 1000. `NextDefinitionId` needs this row to be present and numeric.
    SetInfo(db, "next_def_id", L"1000");
    // A new repository begins as its own only site: number 1, local, and working master. Site name
    // and display name start out equal. `site_number` is UNIQUE, so further replicas need other
    // numbers.
    Statement replica =
        db.Prepare("INSERT INTO replicas (name, display_name, uuid, site_number, is_local, "
                   "is_working_master) VALUES (?1, ?2, ?3, 1, 1, 1)");
    replica.Bind(1, options.siteName).Bind(2, options.siteName).Bind(3, NewUuid());
    replica.Run();
    transaction.Commit();
}

} // namespace

// Refuses a path that already exists instead of overwriting it. The tables are built and `fill` is
// run against the temporary file, so the caller's first accounts or schemas are part of the file
// before `BuildFileAtomically` finishes with it. An exception from `fill` passes out through the
// lambda.
void Repository::Create(const fs::path &path, const RepositoryOptions &options,
                        const std::function<void(Repository &)> &fill) {
    if (fs::exists(path))
        FailFileExists(text::FromUtf8(path.string()));
    BuildFileAtomically(path, [&](const fs::path &temporary) {
        BuildRepositoryTables(temporary, options);
        if (fill) {
            // `BuildRepositoryTables` has closed its own connection by now. This second one lives
            // only inside the block, so it is closed too before the lambda returns and the
            // temporary file is handed back.
            Repository repository(temporary);
            fill(repository);
        }
    });
}

Repository::Repository(const fs::path &path) : db_(path, Connection::Mode::ReadWrite) {
    // The table test has to come first: `GetInfo` queries `repo_info`, and in some other SQLite
    // file that query would fail on the missing table before the clearer message could be given.
    if (!db_.TableExists(L"repo_info") || GetInfo(db_, "format").empty())
        Fail(msg::kNotARepository, {{L"path", text::FromUtf8(path.string())}});
}

// Matches on the folded login, so case does not matter. Inactive accounts are returned as well; a
// caller that cares must look at `active`, as `Authenticate` and `CanReach` do.
std::optional<UserAccount> Repository::FindUser(std::wstring_view login) {
    auto row = db_.Cached(std::string(kSelectUser) + " WHERE login_key = ?1");
    row->Bind(1, text::FoldCase(login));
    if (!row->Step())
        return std::nullopt;
    return ReadUser(*row);
}

std::optional<UserAccount> Repository::FindUserById(long dbid) {
    auto row = db_.Cached(std::string(kSelectUser) + " WHERE dbid = ?1");
    row->Bind(1, dbid);
    if (!row->Step())
        return std::nullopt;
    return ReadUser(*row);
}

std::vector<UserAccount> Repository::Users() {
    std::vector<UserAccount> users;
    Statement rows = db_.Prepare(std::string(kSelectUser) + " ORDER BY login_key");
    while (rows.Step())
        users.push_back(ReadUser(rows));
    return users;
}

// Reads the hash and the account in two queries, then checks the password before looking at either
// result. The order matters: moving `VerifyPassword` into the condition after `!user` would let
// short-circuiting skip it for an unknown login.
UserAccount Repository::Authenticate(std::wstring_view login, std::wstring_view password) {
    // Stays empty when no account has this login; `VerifyPassword` is then called with the empty
    // hash.
    std::string hash;
    {
        auto row = db_.Cached("SELECT password_hash FROM users WHERE login_key = ?1");
        row->Bind(1, text::FoldCase(login));
        if (row->Step())
            hash = row->Utf8(0);
    }
    std::optional<UserAccount> user = FindUser(login);
    // Verifying even without an account keeps the answer's timing from telling logins apart.
    bool matches = VerifyPassword(hash, password);
    // Unknown login, inactive account and wrong password all end in the same message, so the
    // caller cannot tell which one it was.
    if (!user || !user->active || !matches)
        Fail(msg::kLogonRefused, {{L"login", std::wstring(login)}});
    return *user;
}

// Returns the new row's id; `user.dbid` is ignored on input. The lookup beforehand turns a login
// that is taken, in whatever case, into `kNameInUse` instead of a failure of the UNIQUE constraint
// on `login_key`.
long Repository::AddUser(const UserAccount &user, std::wstring_view password) {
    if (user.login.empty())
        Fail(msg::kUnknownUser, {{L"login", user.login}});
    if (FindUser(user.login))
        Fail(msg::kNameInUse, {{L"name", user.login}});
    Statement insert = db_.Prepare(
        "INSERT INTO users (login_name, login_key, password_hash, fullname, email, phone, "
        "is_active, is_superuser, is_security_admin, is_public_folder_admin) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.Bind(1, user.login)
        .Bind(2, text::FoldCase(user.login))
        .BindUtf8(3, HashPassword(password))
        .Bind(4, user.fullName)
        .Bind(5, user.email)
        .Bind(6, user.phone)
        .Bind(7, user.active ? 1 : 0)
        .Bind(8, user.superUser ? 1 : 0)
        .Bind(9, user.securityAdmin ? 1 : 0)
        .Bind(10, user.publicFolderAdmin ? 1 : 0);
    insert.Run();
    return static_cast<long>(db_.LastInsertRowId());
}

// The account is found by `dbid`. The login columns are not written, so a changed `user.login` has
// no effect here beyond the error text. Profile and password share one transaction: a failure
// while hashing or storing the password leaves the profile change uncommitted too.
void Repository::UpdateUser(const UserAccount &user, const std::optional<std::wstring> &password) {
    Transaction transaction(db_);
    FaultPoint("CommitMasterUser");
    Statement update = db_.Prepare(
        "UPDATE users SET fullname = ?2, email = ?3, phone = ?4, is_active = ?5, "
        "is_superuser = ?6, is_security_admin = ?7, is_public_folder_admin = ?8 WHERE dbid = ?1");
    update.Bind(1, user.dbid)
        .Bind(2, user.fullName)
        .Bind(3, user.email)
        .Bind(4, user.phone)
        .Bind(5, user.active ? 1 : 0)
        .Bind(6, user.superUser ? 1 : 0)
        .Bind(7, user.securityAdmin ? 1 : 0)
        .Bind(8, user.publicFolderAdmin ? 1 : 0);
    update.Run();
    // SQLite counts the rows matched by the WHERE, even if their values stay the same, so zero
    // means there is no such `dbid`. The count belongs to the latest statement and must be read
    // before the password update runs.
    if (db_.Changes() == 0)
        Fail(msg::kUnknownUser, {{L"login", user.login}});
    // No value means "keep the present password". An optional holding an empty string is still a
    // value and replaces the hash.
    if (password) {
        Statement hash = db_.Prepare("UPDATE users SET password_hash = ?2 WHERE dbid = ?1");
        hash.Bind(1, user.dbid).BindUtf8(2, HashPassword(*password));
        hash.Run();
    }
    transaction.Commit();
}

// Only the name is given; the new group is active through the column's default of 1.
long Repository::AddGroup(const std::wstring &name) {
    if (FindGroup(name))
        Fail(msg::kNameInUse, {{L"name", name}});
    Statement insert = db_.Prepare("INSERT INTO groups (name, name_key) VALUES (?1, ?2)");
    insert.Bind(1, name).Bind(2, text::FoldCase(name));
    insert.Run();
    return static_cast<long>(db_.LastInsertRowId());
}

std::optional<GroupAccount> Repository::FindGroup(std::wstring_view name) {
    auto row = db_.Cached("SELECT dbid, name, is_active FROM groups WHERE name_key = ?1");
    row->Bind(1, text::FoldCase(name));
    if (!row->Step())
        return std::nullopt;
    return GroupAccount{static_cast<long>(row->Int(0)), row->Text(1), row->Int(2) != 0};
}

std::vector<GroupAccount> Repository::Groups() {
    std::vector<GroupAccount> groups;
    Statement rows = db_.Prepare("SELECT dbid, name, is_active FROM groups ORDER BY name_key");
    while (rows.Step())
        groups.push_back({static_cast<long>(rows.Int(0)), rows.Text(1), rows.Int(2) != 0});
    return groups;
}

void Repository::AddUserToGroup(long userId, long groupId) {
    // The pair is the primary key, so OR IGNORE makes adding an existing member a no-op instead of
    // an error.
    Statement insert =
        db_.Prepare("INSERT OR IGNORE INTO user_groups (user_dbid, group_dbid) VALUES (?1, ?2)");
    insert.Bind(1, userId).Bind(2, groupId);
    insert.Run();
}

// Inactive groups are included, with their flag set accordingly. The inner join drops a membership
// whose group no longer has a row.
std::vector<GroupAccount> Repository::GroupsOf(long userId) {
    std::vector<GroupAccount> groups;
    auto rows = db_.Cached("SELECT g.dbid, g.name, g.is_active FROM groups g "
                           "JOIN user_groups ug ON ug.group_dbid = g.dbid "
                           "WHERE ug.user_dbid = ?1 ORDER BY g.name_key");
    rows->Bind(1, userId);
    while (rows->Step())
        groups.push_back({static_cast<long>(rows->Int(0)), rows->Text(1), rows->Int(2) != 0});
    return groups;
}

// Returns bare user ids in no promised order, since the query has no ORDER BY.
std::vector<long> Repository::MembersOf(long groupId) {
    std::vector<long> members;
    Statement rows = db_.Prepare("SELECT user_dbid FROM user_groups WHERE group_dbid = ?1");
    rows.Bind(1, groupId);
    while (rows.Step())
        members.push_back(static_cast<long>(rows.Int(0)));
    return members;
}

std::vector<DatabaseEntry> Repository::Databases() {
    std::vector<DatabaseEntry> entries;
    Statement rows = db_.Prepare(std::string(kSelectDatabase) + " ORDER BY name_key");
    while (rows.Step())
        entries.push_back(ReadDatabase(rows));
    return entries;
}

std::optional<DatabaseEntry> Repository::FindDatabase(std::wstring_view name) {
    auto row = db_.Cached(std::string(kSelectDatabase) + " WHERE name_key = ?1");
    row->Bind(1, text::FoldCase(name));
    if (!row->Step())
        return std::nullopt;
    return ReadDatabase(*row);
}

// The name is checked for form first, then for being free. `kRepositoryName` is reserved although
// it has no row in `databases`, so `FindDatabase` alone would not catch it. `entry.dbid` is
// ignored, and the id of the new row is returned.
long Repository::AddDatabase(const DatabaseEntry &entry) {
    CheckDatabaseName(entry.name);
    if (NamesEqual(entry.name, kRepositoryName) || FindDatabase(entry.name))
        Fail(msg::kNameInUse, {{L"name", entry.name}});
    Statement insert =
        db_.Prepare("INSERT INTO databases (name, name_key, description, vendor, server, path, "
                    "connect_options, schema_id, schema_rev, is_locked) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.Bind(1, entry.name)
        .Bind(2, text::FoldCase(entry.name))
        .Bind(3, entry.description)
        .Bind(4, entry.vendor)
        .Bind(5, entry.server)
        .BindUtf8(6, entry.path.string())
        .Bind(7, entry.connectOptions)
        .Bind(8, entry.schemaId)
        .Bind(9, entry.schemaRev)
        .Bind(10, entry.locked ? 1 : 0);
    insert.Run();
    return static_cast<long>(db_.LastInsertRowId());
}

// Writes every column except `name` and `name_key`, so a database cannot be renamed this way. The
// whole entry is stored: start from one that was read back, or fields left at their defaults will
// overwrite the stored values.
void Repository::UpdateDatabase(const DatabaseEntry &entry) {
    Statement update = db_.Prepare(
        "UPDATE databases SET description = ?2, vendor = ?3, server = ?4, path = ?5, "
        "connect_options = ?6, schema_id = ?7, schema_rev = ?8, is_locked = ?9 WHERE dbid = ?1");
    update.Bind(1, entry.dbid)
        .Bind(2, entry.description)
        .Bind(3, entry.vendor)
        .Bind(4, entry.server)
        .BindUtf8(5, entry.path.string())
        .Bind(6, entry.connectOptions)
        .Bind(7, entry.schemaId)
        .Bind(8, entry.schemaRev)
        .Bind(9, entry.locked ? 1 : 0);
    update.Run();
    if (db_.Changes() == 0)
        Fail(msg::kUnknownDatabase, {{L"database", entry.name}});
}

// Removes the registration and its grants together; the database file at `path` is not touched.
// The grants must go as well because SQLite may reuse a rowid: if 7 was the highest `dbid` and is
// deleted, the next database can get 7 and would inherit grants left behind. An unknown id simply
// deletes nothing.
void Repository::RemoveDatabase(long dbid) {
    Transaction transaction(db_);
    for (const char *sql : {"DELETE FROM databases WHERE dbid = ?1",
                            "DELETE FROM database_users WHERE database_dbid = ?1",
                            "DELETE FROM database_groups WHERE database_dbid = ?1"}) {
        Statement remove = db_.Prepare(sql);
        remove.Bind(1, dbid);
        remove.Run();
    }
    transaction.Commit();
}

// Granting the same pair twice leaves one row, as the pair is the primary key.
void Repository::GrantDatabaseToUser(long databaseId, long userId) {
    Statement insert = db_.Prepare(
        "INSERT OR IGNORE INTO database_users (database_dbid, user_dbid) VALUES (?1, ?2)");
    insert.Bind(1, databaseId).Bind(2, userId);
    insert.Run();
}

void Repository::GrantDatabaseToGroup(long databaseId, long groupId) {
    Statement insert = db_.Prepare(
        "INSERT OR IGNORE INTO database_groups (database_dbid, group_dbid) VALUES (?1, ?2)");
    insert.Bind(1, databaseId).Bind(2, groupId);
    insert.Run();
}

// The order of the tests is the rule: an inactive account is refused even if it is a superuser,
// and an active superuser needs no grant at all.
bool Repository::CanReach(const UserAccount &user, const DatabaseEntry &database) {
    if (!user.active)
        return false;
    if (user.superUser)
        return true;
    // The first half finds a direct grant, the second a grant to a group the user belongs to. With
    // user 5 in group 9 and the row (3, 9) in `database_groups`, database 3 is reached through the
    // second half. The numbered parameters are shared by both halves, so two binds are enough, and
    // one row from either half means yes.
    auto row = db_.Cached(
        "SELECT 1 FROM database_users WHERE database_dbid = ?1 AND user_dbid = ?2 "
        "UNION SELECT 1 FROM database_groups dg JOIN user_groups ug "
        "ON ug.group_dbid = dg.group_dbid WHERE dg.database_dbid = ?1 AND ug.user_dbid = ?2");
    row->Bind(1, database.dbid).Bind(2, user.dbid);
    return row->Step();
}

// `workRev` has no column in `schemas`; it is worked out from the revisions once the list has been
// read. It stays 0 unless the schema is checked out and its newest revision is in progress.
std::vector<SchemaEntry> Repository::Schemas() {
    std::vector<SchemaEntry> schemas;
    Statement rows =
        db_.Prepare("SELECT schema_id, name, checked_out_by FROM schemas ORDER BY schema_id");
    while (rows.Step()) {
        SchemaEntry entry{static_cast<long>(rows.Int(0)), rows.Text(1),
                          static_cast<long>(rows.Int(2)), 0};
        schemas.push_back(entry);
    }
    for (SchemaEntry &entry : schemas) {
        if (!entry.checkedOutBy)
            continue;
        // `Revisions` sorts ascending, so `back()` is the newest: with revisions 1, 2 and 3, and 3
        // in progress, `workRev` becomes 3.
        std::vector<SchemaRevEntry> revs = Revisions(entry.schemaId);
        if (!revs.empty() && revs.back().workInProgress)
            entry.workRev = revs.back().rev;
    }
    return schemas;
}

// Searches the full list instead of querying one row, so the entry comes back with `workRev`
// already filled in.
std::optional<SchemaEntry> Repository::FindSchema(std::wstring_view name) {
    for (const SchemaEntry &entry : Schemas()) {
        if (NamesEqual(entry.name, name))
            return entry;
    }
    return std::nullopt;
}

// `CheckIn` and `UnCheckOut` rely on the `workRev` this returns, so a direct query in its place
// would have to work that out too.
std::optional<SchemaEntry> Repository::FindSchemaById(long schemaId) {
    for (const SchemaEntry &entry : Schemas()) {
        if (entry.schemaId == schemaId)
            return entry;
    }
    return std::nullopt;
}

// The ascending order is part of the contract: `Schemas` and `CheckOut` take `back()` as the
// newest revision. An unknown schema gives an empty list.
std::vector<SchemaRevEntry> Repository::Revisions(long schemaId) {
    std::vector<SchemaRevEntry> revs;
    auto rows =
        db_.Cached(std::string(kSelectRevision) + " WHERE schema_id = ?1 ORDER BY schema_rev");
    rows->Bind(1, schemaId);
    while (rows->Step())
        revs.push_back(ReadRevision(*rows));
    return revs;
}

std::optional<SchemaRevEntry> Repository::FindRevision(long schemaId, long rev) {
    auto row =
        db_.Cached(std::string(kSelectRevision) + " WHERE schema_id = ?1 AND schema_rev = ?2");
    row->Bind(1, schemaId).Bind(2, rev);
    if (!row->Step())
        return std::nullopt;
    return ReadRevision(*row);
}

// Both the schema and the revision must exist before anything is loaded. The error names them as
// id and revision, such as 12.3 for revision 3 of schema 12. The name is then set from the
// `schemas` row.
SchemaModel Repository::LoadRevision(long schemaId, long rev) {
    std::optional<SchemaEntry> schema = FindSchemaById(schemaId);
    if (!schema || !FindRevision(schemaId, rev))
        Fail(msg::kUnknownSchema,
             {{L"schema", std::to_wstring(schemaId) + L"." + std::to_wstring(rev)}});
    SchemaModel model = LoadSchemaModel(db_, schemaId, rev);
    model.schemaName = schema->name;
    return model;
}

// Hands out the stored number and stores the one after it: with 1000 stored it returns 1000 and
// leaves 1001. `CreateSchema` calls this while its own transaction is open, so `Transaction` has
// to allow nesting. `std::stol` throws if the counter row is missing or not a number.
long Repository::NextDefinitionId() {
    Transaction transaction(db_);
    long id = std::stol(GetInfo(db_, "next_def_id"));
    SetInfo(db_, "next_def_id", std::to_wstring(id + 1));
    transaction.Commit();
    return id;
}

// The new schema starts checked out by its creator, with revision 1 in progress, so it takes a
// `CheckIn` to release it. An empty name is refused with the same message as one already taken. An
// unknown `userId` leaves the author blank.
long Repository::CreateSchema(const std::wstring &name, long userId, const std::wstring &comment) {
    if (name.empty() || FindSchema(name))
        Fail(msg::kNameInUse, {{L"name", name}});
    std::optional<UserAccount> author = FindUserById(userId);
    Transaction transaction(db_);
    Statement insert =
        db_.Prepare("INSERT INTO schemas (name, name_key, checked_out_by) VALUES (?1, ?2, ?3)");
    insert.Bind(1, name).Bind(2, text::FoldCase(name)).Bind(3, userId);
    insert.Run();
    // Must be read before the next insert, which would replace the connection's last row id.
    long schemaId = static_cast<long>(db_.LastInsertRowId());
    // `has_changes` starts at 1 here, whereas `CheckOut` writes 0, since its new revision begins
    // as a copy of the previous one.
    Statement rev =
        db_.Prepare("INSERT INTO schema_revs (schema_id, schema_rev, comment, author, created_at, "
                    "is_work_in_progress, has_changes) VALUES (?1, 1, ?2, ?3, ?4, 1, 1)");
    rev.Bind(1, schemaId)
        .Bind(2, comment)
        .Bind(3, author ? author->login : L"")
        .Bind(4, NowTimestamp());
    rev.Run();
    SchemaModel model;
    model.schemaId = schemaId;
    model.rev = 1;
    model.schemaName = name;
    AddSystemTypes(model, [this] { return NextDefinitionId(); });
    SaveSchemaModel(db_, model);
    transaction.Commit();
    return schemaId;
}

// Copies the newest revision to the next number and marks the schema as held, all in one
// transaction, so a copy is not committed without its mark. Returns the number of the new working
// revision.
long Repository::CheckOut(long schemaId, long userId, const std::wstring &comment) {
    FaultPoint("CheckOut");
    Transaction transaction(db_);
    std::optional<SchemaEntry> schema = FindSchemaById(schemaId);
    if (!schema)
        Fail(msg::kUnknownSchema, {{L"schema", std::to_wstring(schemaId)}});
    // Any holder blocks the call, including the same user asking a second time.
    if (schema->checkedOutBy) {
        std::optional<UserAccount> holder = FindUserById(schema->checkedOutBy);
        Fail(msg::kSchemaCheckedOutByOther,
             {{L"schema", schema->name}, {L"login", holder ? holder->login : L""}});
    }
    std::vector<SchemaRevEntry> revs = Revisions(schemaId);
    // The list is empty after `UnCheckOut` has dropped a schema's only revision; the next one is
    // then numbered 1 again.
    long newest = revs.empty() ? 0 : revs.back().rev;
    SchemaModel model = LoadSchemaModel(db_, schemaId, newest);
    // Renumbering the loaded model is what makes the copy: with 3 as the newest, the same content
    // is saved as revision 4.
    model.rev = newest + 1;
    SaveSchemaModel(db_, model);
    std::optional<UserAccount> author = FindUserById(userId);
    Statement rev =
        db_.Prepare("INSERT INTO schema_revs (schema_id, schema_rev, comment, author, created_at, "
                    "is_work_in_progress, has_changes) VALUES (?1, ?2, ?3, ?4, ?5, 1, 0)");
    rev.Bind(1, schemaId).Bind(2, model.rev).Bind(3, comment);
    rev.Bind(4, author ? author->login : L"").Bind(5, NowTimestamp());
    rev.Run();
    Statement mark = db_.Prepare("UPDATE schemas SET checked_out_by = ?2 WHERE schema_id = ?1");
    mark.Bind(1, schemaId).Bind(2, userId);
    mark.Run();
    transaction.Commit();
    return model.rev;
}

// Accepts a model only while its revision is in progress, so a checked-in revision cannot be
// overwritten through here. `changed` can only raise `has_changes`; passing false leaves an
// earlier 1 in place.
void Repository::SaveWork(const SchemaModel &model, bool changed) {
    FaultPoint("SaveWork");
    Transaction transaction(db_);
    std::optional<SchemaRevEntry> rev = FindRevision(model.schemaId, model.rev);
    if (!rev || !rev->workInProgress)
        Fail(msg::kSchemaNotCheckedOut, {{L"schema", model.schemaName}});
    SaveSchemaModel(db_, model);
    if (changed) {
        Statement mark = db_.Prepare("UPDATE schema_revs SET has_changes = 1 "
                                     "WHERE schema_id = ?1 AND schema_rev = ?2");
        mark.Bind(1, model.schemaId).Bind(2, model.rev);
        mark.Run();
    }
    transaction.Commit();
}

// Only the user holding the schema may check it in, and only if there is a working revision; each
// failed condition gives the same error. Ending the work and releasing the schema are committed
// together, as `Schemas` derives `workRev` from both.
void Repository::CheckIn(long schemaId, long userId, const std::wstring &comment) {
    FaultPoint("CheckIn");
    Transaction transaction(db_);
    std::optional<SchemaEntry> schema = FindSchemaById(schemaId);
    if (!schema || schema->checkedOutBy != userId || !schema->workRev)
        Fail(msg::kSchemaNotCheckedOut, {{L"schema", schema ? schema->name : L""}});
    // An empty comment keeps the one given at check-out or creation; any other text replaces it.
    Statement rev = db_.Prepare("UPDATE schema_revs SET is_work_in_progress = 0, "
                                "comment = CASE WHEN ?3 = '' THEN comment ELSE ?3 END "
                                "WHERE schema_id = ?1 AND schema_rev = ?2");
    rev.Bind(1, schemaId).Bind(2, schema->workRev).Bind(3, comment);
    rev.Run();
    Statement clear = db_.Prepare("UPDATE schemas SET checked_out_by = 0 WHERE schema_id = ?1");
    clear.Bind(1, schemaId);
    clear.Run();
    transaction.Commit();
}

// Takes the same conditions as `CheckIn` but throws the working revision away: its definitions
// first, then its `schema_revs` row, then the hold. The number becomes free, so after undoing
// revision 4 the next `CheckOut` creates 4 again. The `schemas` row stays, even if that was the
// only revision.
void Repository::UnCheckOut(long schemaId, long userId) {
    FaultPoint("UnCheckOut");
    Transaction transaction(db_);
    std::optional<SchemaEntry> schema = FindSchemaById(schemaId);
    if (!schema || schema->checkedOutBy != userId || !schema->workRev)
        Fail(msg::kSchemaNotCheckedOut, {{L"schema", schema ? schema->name : L""}});
    DeleteSchemaRevision(db_, schemaId, schema->workRev);
    Statement rev = db_.Prepare("DELETE FROM schema_revs WHERE schema_id = ?1 AND schema_rev = ?2");
    rev.Bind(1, schemaId).Bind(2, schema->workRev);
    rev.Run();
    Statement clear = db_.Prepare("UPDATE schemas SET checked_out_by = 0 WHERE schema_id = ?1");
    clear.Bind(1, schemaId);
    clear.Run();
    transaction.Commit();
}

std::vector<ReplicaEntry> Repository::Replicas() { return ReadReplicas(db_); }

// Takes a connection instead of a `Repository`, so it can read the `replicas` table of any
// database that has these columns. The values are listed in the member order of `ReplicaEntry`,
// which must match the SELECT.
std::vector<ReplicaEntry> ReadReplicas(Connection &db) {
    std::vector<ReplicaEntry> replicas;
    Statement rows = db.Prepare("SELECT dbid, name, display_name, uuid, site_number, is_local, "
                                "is_working_master FROM replicas ORDER BY site_number");
    while (rows.Step()) {
        replicas.push_back({static_cast<long>(rows.Int(0)), rows.Text(1), rows.Text(2),
                            rows.Text(3), static_cast<int>(rows.Int(4)), rows.Int(5) != 0,
                            rows.Int(6) != 0});
    }
    return replicas;
}

// A new repository has no `locked` row, since `BuildRepositoryTables` does not write one; the
// empty value then reads as unlocked. Only the exact text "1" means locked.
bool Repository::Locked() { return GetInfo(db_, "locked") == L"1"; }

void Repository::SetLocked(bool locked) { SetInfo(db_, "locked", locked ? L"1" : L"0"); }

int Repository::DataCodePage() {
    std::wstring value = GetInfo(db_, "data_code_page");
    // Code page 1252 stands in when the setting is missing. A stored value that does not start
    // with a number makes `std::stoi` throw.
    return value.empty() ? 1252 : std::stoi(value);
}

void Repository::SetDataCodePage(int codePage) {
    SetInfo(db_, "data_code_page", std::to_wstring(codePage));
}

// Returns 0 for a platform with no row, which a caller cannot tell from a stored 0.
int Repository::ScriptLanguage(int platform) {
    auto row = db_.Cached("SELECT language FROM platform_script_languages WHERE platform = ?1");
    row->Bind(1, platform);
    return row->Step() ? static_cast<int>(row->Int(0)) : 0;
}

// `platform` is the primary key, so a second call for the same platform replaces its language.
void Repository::SetScriptLanguage(int platform, int language) {
    Statement write = db_.Prepare(
        "INSERT OR REPLACE INTO platform_script_languages (platform, language) VALUES (?1, ?2)");
    write.Bind(1, platform).Bind(2, language);
    write.Run();
}

} // namespace lumarc::store
