// Set-up operations on the store's files: new connection sets and user databases, schema
// upgrades of a database, registering, moving, relocating and unlocking repositories and
// databases. Each one either completes or leaves the files as they were: files are built under
// temporary names and renamed into place, and database changes are single transactions.
#pragma once

#include "lumarc/store/Locations.h"
#include "lumarc/store/Repository.h"
#include "lumarc/store/UserDatabase.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lumarc::store {

// A new connection set: its folder and a repository holding one superuser account.
void CreateConnectionSet(const std::wstring &connectionSet, const std::wstring &adminLogin,
                         const std::wstring &adminPassword, const RepositoryOptions &options);

struct NewDatabase {
    std::wstring name;
    std::wstring description;
    std::wstring schema;
    long schemaRev = 0;                 // 0: the newest checked-in revision
    int dataCodePage = 0;               // 0: the repository's data code page
    std::vector<ReplicaEntry> replicas; // empty: one local replica named after the database
    std::filesystem::path path;         // empty: the set's folder
};

// Creates the user database file and lists it in the repository; the repository's users are
// mirrored into it when they first log on.
DatabaseEntry CreateDatabase(Repository &repository, const std::wstring &connectionSet,
                             const NewDatabase &request);

// Moves a database to another (newer) revision of its schema.
void UpgradeDatabase(Repository &repository, const std::wstring &database, long targetRev);

// The schema revision the database's own file says its data follows.
std::pair<long, long> DatabaseSchemaRevision(Repository &repository, const std::wstring &database);

// Marks a user database (or, with `database` "MASTR", the repository) as locked or not; a
// locked user database refuses user logons.
void SetDatabaseLocked(Repository &repository, const std::wstring &database, bool locked);

// The operations behind the platform's InstallX family. Vendor 2 and 3 are file databases whose
// database name is the file's path; other vendors are refused (kUnsupportedVendor).
namespace install {

// Checks the product administrator's credentials against the set's repository (a superuser).
void CheckAdministrator(const std::wstring &connectionSet, const std::wstring &login,
                        const std::wstring &password);

// The databases the repository at `path` lists, each with a flag that is nonzero when its file
// needs an upgrade to this store's format; status 1 when the repository was read.
void DescribeUpgrades(int vendor, const std::filesystem::path &path, int &status,
                      std::vector<std::wstring> &databases, std::vector<int> &flags);

// Makes the repository at `path` the set's repository (it must be one).
void RegisterRepository(const std::wstring &connectionSet, int vendor, const std::wstring &server,
                        const std::filesystem::path &path, const std::wstring &readOnlyUser,
                        const std::wstring &connectOptions);

// Copies the set's repository to `target` (which must not exist) and registers the copy.
void MoveRepository(const std::wstring &connectionSet, int vendor, const std::wstring &server,
                    const std::filesystem::path &target, const std::wstring &connectOptions);

// Records that the set's user database now lives at `path` (an existing copy of it).
void RelocateDatabase(const std::wstring &connectionSet, const std::wstring &database, int vendor,
                      const std::wstring &server, const std::filesystem::path &path,
                      const std::wstring &connectOptions);

// Copies the set's user database to `target` (which must not exist), records the new place and
// removes the old file.
void MoveDatabase(const std::wstring &connectionSet, const std::wstring &database, int vendor,
                  const std::wstring &server, const std::filesystem::path &target,
                  const std::wstring &connectOptions);

// Clears the lock of the repository, or of the user database, at `path`.
void UnlockRepository(int vendor, const std::filesystem::path &path);
void UnlockUserDatabase(int vendor, const std::filesystem::path &path);

// Sets the data code page of the set's repository and of every user database it lists.
void SetDataCodePage(const std::wstring &connectionSet, int codePage);

} // namespace install

} // namespace lumarc::store
