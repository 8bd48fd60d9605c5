// The schema repository (MASTR.db): users, groups and their rights, schemas with their
// revisions and check-outs, the user databases of the connection set, the repository's own
// replicas, and platform settings.
#pragma once

#include "lumarc/store/Clock.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/Sqlite.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumarc::store {

struct UserAccount {
    long dbid = 0;
    std::wstring login;
    std::wstring fullName;
    std::wstring email;
    std::wstring phone;
    bool active = true;
    bool superUser = false;
    bool securityAdmin = false;
    bool publicFolderAdmin = false;
};

struct GroupAccount {
    long dbid = 0;
    std::wstring name;
    bool active = true;
};

struct DatabaseEntry {
    long dbid = 0;
    std::wstring name;
    std::wstring description;
    int vendor = 2;
    std::wstring server;
    std::filesystem::path path;
    std::wstring connectOptions;
    long schemaId = 0;
    long schemaRev = 0;
    bool locked = false;
};

struct SchemaEntry {
    long schemaId = 0;
    std::wstring name;
    long checkedOutBy = 0; // user dbid, 0 = not checked out
    long workRev = 0;      // the revision in progress while checked out
};

struct SchemaRevEntry {
    long schemaId = 0;
    long rev = 0;
    std::wstring comment;
    std::wstring author;
    std::wstring createdAt;
    bool workInProgress = false;
    bool hasChanges = false;
};

struct ReplicaEntry {
    long dbid = 0;
    std::wstring name;
    std::wstring displayName;
    std::wstring uuid;
    int siteNumber = 1;
    bool local = false;
    bool workingMaster = false;
};

// The replicas of a repository or user database file (both keep the same "replicas" table),
// in site order.
std::vector<ReplicaEntry> ReadReplicas(Connection &db);

struct RepositoryOptions {
    int dataCodePage = 1252;
    int featureLevel = 1;
    std::wstring siteName = L"MASTR";
};

class Repository {
public:
    // A new repository file at `path` (built at the one writer's temporary and renamed into
    // place, so a failure or a kill leaves nothing under the name). Refuses an existing file.
    // `fill`, when given, runs on the new repository before it is renamed: what it adds (a set's
    // first account) is in the file from the moment the file has its name.
    static void Create(const std::filesystem::path &path, const RepositoryOptions &options,
                       const std::function<void(Repository &)> &fill = {});

    // Opens an existing repository; kNotARepository when the file is missing or not one.
    explicit Repository(const std::filesystem::path &path);

    Connection &Db() { return db_; }
    const std::filesystem::path &Path() const { return db_.Path(); }

    // Users and groups.
    std::optional<UserAccount> FindUser(std::wstring_view login);
    std::optional<UserAccount> FindUserById(long dbid);
    std::vector<UserAccount> Users();
    // The account when the login exists, is active and the password matches; else
    // kLogonRefused (the same answer for every reason, so nothing is revealed).
    UserAccount Authenticate(std::wstring_view login, std::wstring_view password);
    long AddUser(const UserAccount &user, std::wstring_view password);
    // Writes the account's texts and rights; the password only when one is given.
    void UpdateUser(const UserAccount &user, const std::optional<std::wstring> &password);
    long AddGroup(const std::wstring &name);
    std::optional<GroupAccount> FindGroup(std::wstring_view name);
    std::vector<GroupAccount> Groups();
    void AddUserToGroup(long userId, long groupId);
    std::vector<GroupAccount> GroupsOf(long userId);
    std::vector<long> MembersOf(long groupId);

    // User databases.
    std::vector<DatabaseEntry> Databases();
    std::optional<DatabaseEntry> FindDatabase(std::wstring_view name);
    long AddDatabase(const DatabaseEntry &entry);
    void UpdateDatabase(const DatabaseEntry &entry);
    void RemoveDatabase(long dbid);
    void GrantDatabaseToUser(long databaseId, long userId);
    void GrantDatabaseToGroup(long databaseId, long groupId);
    // Superusers reach every database; others those granted to them or to one of their groups.
    bool CanReach(const UserAccount &user, const DatabaseEntry &database);

    // Schemas and revisions.
    std::vector<SchemaEntry> Schemas();
    std::optional<SchemaEntry> FindSchema(std::wstring_view name);
    std::optional<SchemaEntry> FindSchemaById(long schemaId);
    std::vector<SchemaRevEntry> Revisions(long schemaId);
    std::optional<SchemaRevEntry> FindRevision(long schemaId, long rev);
    SchemaModel LoadRevision(long schemaId, long rev);
    // A new schema whose first revision starts checked out to `userId`, holding the system
    // record types (users, groups).
    long CreateSchema(const std::wstring &name, long userId, const std::wstring &comment);
    // Starts a new work revision copied from the newest one; returns its number.
    long CheckOut(long schemaId, long userId, const std::wstring &comment);
    // Stores the work revision's model; `changed` marks that it differs from where it started.
    void SaveWork(const SchemaModel &model, bool changed);
    void CheckIn(long schemaId, long userId, const std::wstring &comment);
    void UnCheckOut(long schemaId, long userId);
    // A new id for a definition, never handed out before in this repository.
    long NextDefinitionId();

    // The repository's own sites.
    std::vector<ReplicaEntry> Replicas();

    // Settings.
    bool Locked();
    void SetLocked(bool locked);
    int DataCodePage();
    void SetDataCodePage(int codePage);
    int ScriptLanguage(int platform);
    void SetScriptLanguage(int platform, int language);

private:
    Connection db_;
};

// The key columns of the repository's tables, in the form "table.col1,col2".
std::vector<std::wstring> RepositoryTableKeys();

// A random version-4 UUID in its usual text form.
std::wstring NewUuid();

} // namespace lumarc::store
