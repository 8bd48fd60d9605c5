// Set-up operations: connection sets, databases, upgrades, and the install operations.
#include "lumarc/store/Setup.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/FileOps.h"
#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

// Creates, registers, moves, upgrades and unlocks the files of a connection set: one repository
// file, whose entries say where each user database lies. An operation resolves the set's name to a
// repository location or takes an open repository or a path from its caller, then looks up the
// entry it needs. Checks come before changes, so a refused request leaves the files as they were.
// Where a new file is made or copied, it is put in place first and registered second, and it is
// removed again if the registration fails.
std::wstring PathText(const fs::path &path) { return text::FromUtf8(path.string()); }

// Only 2 and 3 pass; a 1 or a 4 fails with the number in the message. The install operations that
// take a vendor call this before they look at any path.
void RequireFileVendor(int vendor) {
    if (vendor != 2 && vendor != 3)
        Fail(msg::kUnsupportedVendor, {{L"vendor", std::to_wstring(vendor)}});
}

// The file's existence is checked before the open, so a set without a repository is reported by
// its resolved name rather than as a failed open. The caller owns the connection, which closes
// with the pointer.
std::unique_ptr<Repository> OpenSetRepository(const std::wstring &connectionSet) {
    RepositoryLocation location = LocateRepository(ActiveConnectionSet(connectionSet));
    if (!fs::exists(location.path))
        Fail(msg::kUnknownConnectionSet, {{L"dbset", location.connectionSet}});
    return std::make_unique<Repository>(location.path);
}

// Hands back a copy of the entry. Callers change fields on it freely; the set learns of them only
// through UpdateDatabase.
DatabaseEntry RequireDatabase(Repository &repository, const std::wstring &name) {
    CheckDatabaseName(name);
    std::optional<DatabaseEntry> entry = repository.FindDatabase(name);
    if (!entry)
        Fail(msg::kUnknownDatabase, {{L"database", name}});
    return *entry;
}

// A file that stands where a move would place its copy is never replaced: it may be anything of
// the person's. Named for what it is - a database of the set, or a file of no database of the
// set, which a move ended half-way leaves (its copy before the registration, its original
// after) - with what the person may do.
[[noreturn]] void FailMoveTargetExists(const fs::path &target,
                                       const std::vector<DatabaseEntry> &registered) {
    // With an error code passed in, a registered database whose own file is missing just does not
    // match, and the loop goes on to the next entry instead of throwing.
    std::error_code error;
    for (const DatabaseEntry &entry : registered)
        if (fs::equivalent(entry.path, target, error))
            FailFileExists(PathText(target),
                           L" It is the database \"" + entry.name +
                               L"\" of this connection set: choose another name.");
    FailFileExists(PathText(target),
                   L" It is no database of this connection set: a move ended half-way leaves such "
                   L"a file - its copy, placed but not yet registered, or its original, no longer "
                   L"registered once the copy was. If it is one of those, remove it with its -wal "
                   L"and -shm (the registered database is whole where the set says it is); or "
                   L"choose another name.");
}

// Two existing files are compared by identity, so a link to a file counts as the same file. When
// either is missing only the paths can be compared: /db/x/../new and /db/new are then equal once
// normalised.
bool SamePath(const fs::path &a, const fs::path &b) {
    std::error_code error;
    if (fs::exists(a) && fs::exists(b))
        return fs::equivalent(a, b, error);
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

} // namespace

void CreateConnectionSet(const std::wstring &connectionSet, const std::wstring &adminLogin,
                         const std::wstring &adminPassword, const RepositoryOptions &options) {
    // Stands before any file is touched, so a fault raised here leaves nothing to undo.
    FaultPoint("Setup");
    std::wstring set = ActiveConnectionSet(connectionSet);
    RepositoryLocation location = LocateRepository(set);
    // The account is written into the file before it is renamed into place, so a set never
    // exists without its administrator; an existing file is refused.
    Repository::Create(location.path, options, [&](Repository &repository) {
        UserAccount admin;
        admin.login = adminLogin;
        admin.fullName = adminLogin;
        // install::CheckAdministrator accepts an account by this flag alone; the two flags below
        // would not be enough for it.
        admin.superUser = true;
        admin.securityAdmin = true;
        admin.publicFolderAdmin = true;
        repository.AddUser(admin, adminPassword);
    });
}

DatabaseEntry CreateDatabase(Repository &repository, const std::wstring &connectionSet,
                             const NewDatabase &request) {
    FaultPoint("CreateDatabase");
    // SetDatabaseLocked takes kRepositoryName to mean the repository itself, so a database of that
    // name could not be reached there.
    if (request.name.empty() || NamesEqual(request.name, kRepositoryName))
        Fail(msg::kReservedName, {{L"name", request.name}});
    // Checked even when the caller names the file: the name is still how the set knows it.
    CheckDatabaseName(request.name);
    if (repository.FindDatabase(request.name))
        Fail(msg::kNameInUse, {{L"name", request.name}});
    std::optional<SchemaEntry> schema = repository.FindSchema(request.schema);
    if (!schema)
        Fail(msg::kUnknownSchema, {{L"schema", request.schema}});
    // Revision 0 asks for the last finished one in the order Revisions lists them: with 1, 2 and a
    // work-in-progress 3, the loop ends on 2. If none is finished, rev stays 0 and the lookup
    // below decides.
    long rev = request.schemaRev;
    if (!rev) {
        for (const SchemaRevEntry &entry : repository.Revisions(schema->schemaId)) {
            if (!entry.workInProgress)
                rev = entry.rev;
        }
    }
    std::optional<SchemaRevEntry> revision = repository.FindRevision(schema->schemaId, rev);
    // Also stops a caller who asks for a work-in-progress revision by number. The message joins
    // name and revision, as in Name.3.
    if (!revision || revision->workInProgress)
        Fail(msg::kUnknownSchema, {{L"schema", schema->name + L"." + std::to_wstring(rev)}});
    SchemaModel model = repository.LoadRevision(schema->schemaId, rev);

    DatabaseInfo info;
    info.name = request.name;
    info.description = request.description;
    info.schemaId = schema->schemaId;
    info.schemaRev = rev;
    // A code page of 0 in the request means the repository's own, which install::SetDataCodePage
    // changes.
    info.dataCodePage = request.dataCodePage ? request.dataCodePage : repository.DataCodePage();
    std::vector<ReplicaEntry> replicas = request.replicas;
    // A database created without replicas still gets one: named after the database, local, at site
    // 1 and its own working master. A list given by the caller is passed on unchanged.
    if (replicas.empty()) {
        ReplicaEntry single;
        single.name = request.name;
        single.displayName = request.name;
        single.siteNumber = 1;
        single.local = true;
        single.workingMaster = true;
        replicas.push_back(single);
    }
    DatabaseEntry entry;
    entry.name = request.name;
    entry.description = request.description;
    entry.vendor = kVendorSqliteFile;
    entry.path = request.path.empty()
                     ? DefaultDatabasePath(ActiveConnectionSet(connectionSet), request.name)
                     : request.path;
    entry.schemaId = schema->schemaId;
    entry.schemaRev = rev;
    // Kept outside the try: if creating the file fails, nothing at entry.path is removed here,
    // since it may not be this call's file. Once it succeeds the file is ours, and a failed
    // registration must take it away again.
    UserDatabase::Create(entry.path, info, model, replicas);
    try {
        entry.dbid = repository.AddDatabase(entry);
    } catch (...) {
        RemoveDatabaseFiles(entry.path);
        throw;
    }
    return entry;
}

// Returns the schema id and the revision, in that order, from the database's own file. The entry
// in the repository is only a copy, written second during an upgrade, so it can lag behind.
std::pair<long, long> DatabaseSchemaRevision(Repository &repository, const std::wstring &database) {
    DatabaseEntry entry = RequireDatabase(repository, database);
    UserDatabase data(entry.path);
    DatabaseInfo info = data.Info();
    return {info.schemaId, info.schemaRev};
}

void UpgradeDatabase(Repository &repository, const std::wstring &database, long targetRev) {
    DatabaseEntry entry = RequireDatabase(repository, database);
    UserDatabase data(entry.path);
    DatabaseInfo info = data.Info();
    std::optional<SchemaRevEntry> target = repository.FindRevision(info.schemaId, targetRev);
    // Upgrades go forward only: from revision 3, targets 2 and 3 are refused, while 5 is accepted
    // without passing through 4. The schema itself cannot be changed, as the target is looked up
    // under the database's present schemaId.
    if (!target || target->workInProgress || targetRev <= info.schemaRev)
        Fail(msg::kRevisionNotNewer,
             {{L"database", entry.name}, {L"rev", std::to_wstring(targetRev)}});
    SchemaModel model = repository.LoadRevision(info.schemaId, targetRev);
    // The user database's own record of its revision decides; the repository's copy follows.
    data.ApplyModel(model);
    entry.schemaRev = targetRev;
    repository.UpdateDatabase(entry);
}

void SetDatabaseLocked(Repository &repository, const std::wstring &database, bool locked) {
    // The repository has no entry among its own databases, so its name is handled before the
    // lookup. For the others the lock is set through the database's own file and the entry stays
    // as it is.
    if (NamesEqual(database, kRepositoryName)) {
        repository.SetLocked(locked);
        return;
    }
    DatabaseEntry entry = RequireDatabase(repository, database);
    UserDatabase data(entry.path);
    data.SetLocked(locked);
}

namespace install {

// Success is a plain return; a refusal is thrown. The login must authenticate and also be a super
// user.
void CheckAdministrator(const std::wstring &connectionSet, const std::wstring &login,
                        const std::wstring &password) {
    std::unique_ptr<Repository> repository = OpenSetRepository(connectionSet);
    UserAccount account = repository->Authenticate(login, password);
    if (!account.superUser)
        Fail(msg::kNotPermitted, {{L"login", login}});
}

// The two lists run in parallel: for A present and B missing they are {A, B} and {0, 1}, where 1
// means work is needed. Status and lists are written only after the repository has been opened, so
// an earlier failure leaves the caller's values alone.
void DescribeUpgrades(int vendor, const fs::path &path, int &status,
                      std::vector<std::wstring> &databases, std::vector<int> &flags) {
    RequireFileVendor(vendor);
    if (!fs::exists(path))
        Fail(msg::kFileMissing, {{L"path", PathText(path)}});
    Repository repository(path);
    status = 1;
    databases.clear();
    flags.clear();
    for (const DatabaseEntry &entry : repository.Databases()) {
        databases.push_back(entry.name);
        // Every file this store writes has the current format; only a file that is missing or
        // of another kind would need work, and that is reported as needing an upgrade.
        bool current = false;
        if (fs::exists(entry.path)) {
            // Opening the file is the whole test. Only a StoreError turns into a flag of 1; any
            // other exception ends the listing.
            try {
                UserDatabase data(entry.path);
                current = true;
            } catch (const StoreError &) {
            }
        }
        flags.push_back(current ? 0 : 1);
    }
}

// Points the set at a repository file already in its place; nothing is copied. The file is opened
// once and closed again first, so if that open throws, the registration is not touched.
void RegisterRepository(const std::wstring &connectionSet, int vendor, const std::wstring &server,
                        const fs::path &path, const std::wstring &readOnlyUser,
                        const std::wstring &connectOptions) {
    FaultPoint("Setup");
    RequireFileVendor(vendor);
    if (!fs::exists(path))
        Fail(msg::kFileMissing, {{L"path", PathText(path)}});
    { Repository check(path); }
    RepositoryLocation location;
    location.connectionSet = ActiveConnectionSet(connectionSet);
    location.vendor = vendor;
    location.server = server;
    // Stored absolute, so the registration does not depend on the working directory of whichever
    // process reads it.
    location.path = fs::absolute(path);
    location.readOnlyUser = readOnlyUser;
    location.connectOptions = connectOptions;
    // The qualifier picks the one-argument function of the outer namespace, not this function of
    // the same name.
    store::RegisterRepository(location);
}

// Copies the repository, then registers the copy. The source file is left where it was, unlike in
// MoveDatabase, which removes its original.
void MoveRepository(const std::wstring &connectionSet, int vendor, const std::wstring &server,
                    const fs::path &target, const std::wstring &connectOptions) {
    FaultPoint("Setup");
    RequireFileVendor(vendor);
    std::wstring set = ActiveConnectionSet(connectionSet);
    RepositoryLocation source = LocateRepository(set);
    if (!fs::exists(source.path))
        Fail(msg::kNoRepositoryRegistered);
    // Asked before the existence check, because the source's own path exists too and would
    // otherwise be reported as a file in the way.
    if (SamePath(source.path, target))
        Fail(msg::kSameLocation, {{L"path", PathText(target)}});
    if (fs::exists(target))
        FailMoveTargetExists(target, Repository(source.path).Databases());
    CopyDatabaseAtomically(source.path, target);
    try {
        FaultPoint("MoveFile");
        // Starting from the source location carries over what the caller does not pass, such as
        // readOnlyUser.
        RepositoryLocation moved = source;
        moved.connectionSet = set;
        moved.vendor = vendor;
        moved.server = server;
        moved.path = fs::absolute(target);
        moved.connectOptions = connectOptions;
        store::RegisterRepository(moved);
    } catch (...) {
        // A target that already existed was refused above, so this takes back the copy just made;
        // the set goes on with its source.
        RemoveDatabaseFiles(target);
        throw;
    }
}

// For a file that has already been put elsewhere by other means: only the entry changes, and no
// file is copied or removed.
void RelocateDatabase(const std::wstring &connectionSet, const std::wstring &database, int vendor,
                      const std::wstring &server, const fs::path &path,
                      const std::wstring &connectOptions) {
    FaultPoint("Setup");
    RequireFileVendor(vendor);
    std::unique_ptr<Repository> repository = OpenSetRepository(connectionSet);
    DatabaseEntry entry = RequireDatabase(*repository, database);
    if (!fs::exists(path))
        Fail(msg::kFileMissing, {{L"path", PathText(path)}});
    {
        UserDatabase data(path);
        // The name recorded inside the file must be that of the entry, so a set cannot be pointed
        // at another database's file by mistake. The block closes the file before the entry is
        // rewritten.
        if (!NamesEqual(data.Info().name, entry.name))
            Fail(msg::kNotAUserDatabase, {{L"path", PathText(path)}});
    }
    entry.vendor = vendor;
    entry.server = server;
    entry.path = fs::absolute(path);
    entry.connectOptions = connectOptions;
    repository->UpdateDatabase(entry);
}

// The order is copy, register, remove the original. At each step the path in the set names a
// complete file, so a stop half-way costs at most a leftover file.
void MoveDatabase(const std::wstring &connectionSet, const std::wstring &database, int vendor,
                  const std::wstring &server, const fs::path &target,
                  const std::wstring &connectOptions) {
    FaultPoint("Setup");
    RequireFileVendor(vendor);
    std::unique_ptr<Repository> repository = OpenSetRepository(connectionSet);
    DatabaseEntry entry = RequireDatabase(*repository, database);
    // A link to the database's own file is caught here as well. Going on would end in removing the
    // original, which is the very file the set would then name.
    if (SamePath(entry.path, target))
        Fail(msg::kSameLocation, {{L"path", PathText(target)}});
    if (fs::exists(target))
        FailMoveTargetExists(target, repository->Databases());
    // Kept because entry.path is overwritten below, and the original has to be found again for the
    // removal.
    fs::path old = entry.path;
    CopyDatabaseAtomically(old, target);
    entry.vendor = vendor;
    entry.server = server;
    entry.path = fs::absolute(target);
    entry.connectOptions = connectOptions;
    try {
        FaultPoint("MoveFile");
        repository->UpdateDatabase(entry);
    } catch (...) {
        RemoveDatabaseFiles(target);
        throw;
    }
    // Must stay after the try: by now the target is the registered database, and a failure while
    // removing the original must not reach the handler that deletes the target.
    RemoveDatabaseFiles(old);
}

// Works from the path alone, with no connection set or login, so it also serves a repository that
// is not registered.
void UnlockRepository(int vendor, const fs::path &path) {
    FaultPoint("Setup");
    RequireFileVendor(vendor);
    if (!fs::exists(path))
        Fail(msg::kFileMissing, {{L"path", PathText(path)}});
    Repository repository(path);
    repository.SetLocked(false);
}

// The counterpart for a user database: SetDatabaseLocked needs an open repository and an entry,
// this needs just the file.
void UnlockUserDatabase(int vendor, const fs::path &path) {
    FaultPoint("Setup");
    RequireFileVendor(vendor);
    if (!fs::exists(path))
        Fail(msg::kFileMissing, {{L"path", PathText(path)}});
    UserDatabase data(path);
    data.SetLocked(false);
}

void SetDataCodePage(const std::wstring &connectionSet, int codePage) {
    FaultPoint("Setup");
    std::unique_ptr<Repository> repository = OpenSetRepository(connectionSet);
    // All the files are opened before the first write, so one that fails to open stops the
    // operation while nothing has changed. A registered database whose file is missing is passed
    // over and does not get the new code page.
    std::vector<std::unique_ptr<UserDatabase>> databases;
    for (const DatabaseEntry &entry : repository->Databases()) {
        if (fs::exists(entry.path))
            databases.push_back(std::make_unique<UserDatabase>(entry.path));
    }
    // The repository comes first, then each open database in turn; databases created later with a
    // code page of 0 take this value.
    repository->SetDataCodePage(codePage);
    for (std::unique_ptr<UserDatabase> &data : databases)
        data->SetDataCodePage(codePage);
}

} // namespace install

} // namespace lumarc::store
