// Logon, the session's view of its database and site, and record id blocks.
#include "lumarc/store/Session.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/UserMirror.h"

#include "lumarc/text.h"

#include <algorithm>
#include <cwchar>

namespace lumarc::store {
namespace {

namespace fs = std::filesystem;

// Opens sessions on a database and keeps what they need to know about it: the account, its groups,
// the schema model and the list of replicas. Opening goes from the connection set to the
// repository, then to the account, then to the database found through the repository. The replica
// list is shared state that drives the local site, record ids and display ids, so it must be
// loaded before any of these is used. Record numbers are reserved in blocks from the database and
// handed out one by one from memory.
constexpr long kLargestIdBlock = 256;

// The path is checked first so that a missing repository is reported as an unknown connection set.
std::unique_ptr<Repository> OpenRepository(const std::wstring &set) {
    RepositoryLocation location = LocateRepository(set);
    if (!fs::exists(location.path))
        Fail(msg::kUnknownConnectionSet, {{L"dbset", set}});
    return std::make_unique<Repository>(location.path);
}

// Accepts just 0 to 9, not other Unicode digits, and says no to empty text.
bool AllDigits(std::wstring_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

} // namespace

// The steps build on each other, and a failure in any of them discards the half-built session
// through its unique_ptr.
std::unique_ptr<Session> Session::Open(const LogonRequest &request) {
    FaultPoint("Logon");
    std::unique_ptr<Session> session(new Session());
    session->kind_ = request.kind;
    session->connectionSet_ = ActiveConnectionSet(request.connectionSet);
    session->repository_ = OpenRepository(session->connectionSet_);
    Repository &repo = *session->repository_;
    // Only user sessions are stopped by a lock; other kinds can still get in while it is held.
    if (request.kind == SessionKind::User && repo.Locked())
        Fail(msg::kDatabaseLocked, {{L"database", kRepositoryName}});

    if (request.kind == SessionKind::System) {
        session->account_.login = L"system";
        session->account_.fullName = L"system";
        session->account_.superUser = true;
    } else {
        session->account_ = repo.Authenticate(request.login, request.password);
        session->password_ = request.password;
    }
    for (const GroupAccount &group : repo.GroupsOf(session->account_.dbid))
        session->groupNames_.push_back(group.name);

    // A session on the repository itself has no user database, so data_ stays null and Data()
    // fails for it. User sessions are refused with the same message as for an unknown database.
    if (NamesEqual(request.database, kRepositoryName)) {
        if (request.kind == SessionKind::User)
            Fail(msg::kUnknownDatabase, {{L"database", request.database}});
        session->databaseName_ = kRepositoryName;
        session->dataCodePage_ = repo.DataCodePage();
        session->replicas_ = repo.Replicas();
        session->userId_ = session->account_.dbid;
        session->userMastership_ = session->LocalReplica().dbid;
        return session;
    }

    std::optional<DatabaseEntry> entry = repo.FindDatabase(request.database);
    if (!entry)
        Fail(msg::kUnknownDatabase, {{L"database", request.database}});
    if (request.kind != SessionKind::System && !repo.CanReach(session->account_, *entry))
        Fail(msg::kNoAccessToDatabase,
             {{L"login", session->account_.login}, {L"database", entry->name}});
    if (!fs::exists(entry->path))
        Fail(msg::kNotAUserDatabase, {{L"path", text::FromUtf8(entry->path.string())}});
    session->data_ = std::make_unique<UserDatabase>(entry->path);
    if (request.kind == SessionKind::User && session->data_->Locked())
        Fail(msg::kDatabaseLocked, {{L"database", entry->name}});
    session->databaseName_ = entry->name;
    session->dataCodePage_ = session->data_->Info().dataCodePage;
    session->model_ = session->data_->LoadModel();
    session->replicas_ = session->data_->Replicas();
    // Must come last: it needs the account, the open database and the replicas.
    session->FindUserRecord();
    return session;
}

Session::~Session() = default;

// Finds the id this user has in the open database. The account's repository id and the local
// replica are the starting values, and they stay in place for system sessions.
void Session::FindUserRecord() {
    userId_ = account_.dbid;
    userMastership_ = LocalReplica().dbid;
    if (kind_ == SessionKind::System)
        return;
    std::optional<MirroredUser> mirrored = FindMirroredUser(*this, account_.login);
    if (!mirrored) {
        try {
            mirrored = MirrorMasterUser(*this, account_, repository_->GroupsOf(account_.dbid));
        } catch (const StoreError &error) {
            // Another session of the same user mirrored it first.
            if (error.Message() != msg::kDuplicateKey)
                throw;
            mirrored = FindMirroredUser(*this, account_.login);
        }
    }
    if (mirrored) {
        userId_ = mirrored->dbid;
        userMastership_ = mirrored->mastershipReplicaId;
    }
}

UserDatabase &Session::Data() {
    if (!data_)
        Fail(msg::kUnknownDatabase, {{L"database", databaseName_}});
    return *data_;
}

// Hands out the model for editing only after SetWorkingModel has marked it as a working copy.
SchemaModel &Session::WorkingModel() {
    if (!working_)
        Fail(msg::kNoWorkingSchema);
    return model_;
}

void Session::SetWorkingModel(SchemaModel model, bool changed) {
    model_ = std::move(model);
    working_ = true;
    workChanged_ = changed;
}

// Leaves an empty model behind, not the one that was loaded when the session was opened.
void Session::DropWorkingModel() {
    model_ = SchemaModel();
    working_ = false;
    workChanged_ = false;
}

// Without a replica marked local, the first in the list stands in; an empty list is an error,
// since a reference cannot be null.
const ReplicaEntry &Session::LocalReplica() const {
    for (const ReplicaEntry &replica : replicas_) {
        if (replica.local)
            return replica;
    }
    if (replicas_.empty())
        Fail(msg::kUnknownReplica, {{L"replica", databaseName_}});
    return replicas_.front();
}

const ReplicaEntry *Session::ReplicaByDbId(long dbid) const {
    for (const ReplicaEntry &replica : replicas_) {
        if (replica.dbid == dbid)
            return &replica;
    }
    return nullptr;
}

const ReplicaEntry *Session::ReplicaByName(std::wstring_view name) const {
    for (const ReplicaEntry &replica : replicas_) {
        if (NamesEqual(replica.name, name))
            return &replica;
    }
    return nullptr;
}

const ReplicaEntry *Session::ReplicaBySite(int siteNumber) const {
    for (const ReplicaEntry &replica : replicas_) {
        if (replica.siteNumber == siteNumber)
            return &replica;
    }
    return nullptr;
}

// Compares the uuid exactly, unlike ReplicaByName, which ignores case.
const ReplicaEntry *Session::ReplicaByUuid(std::wstring_view uuid) const {
    for (const ReplicaEntry &replica : replicas_) {
        if (replica.uuid == uuid)
            return &replica;
    }
    return nullptr;
}

// Falls back to the first replica when none is marked, and gives nullptr for an empty list, where
// LocalReplica would fail.
const ReplicaEntry *Session::WorkingMaster() const {
    for (const ReplicaEntry &replica : replicas_) {
        if (replica.workingMaster)
            return &replica;
    }
    return replicas_.empty() ? nullptr : &replicas_.front();
}

// Replaces the list, so pointers from the replica finders must not be kept across this call.
void Session::ReloadReplicas() { replicas_ = data_ ? data_->Replicas() : repository_->Replicas(); }

// Makes sure at least one number is in hand, and does nothing while the current block lasts.
void Session::HoldRecordDbId() {
    if (objectsLeft_ != 0)
        return;
    long block = nextBlock_;
    nextObject_ = Data().ReserveObjectNumbers(LocalReplica().siteNumber, block);
    objectsLeft_ = block;
    // Each block is twice the last, up to the limit: 64 is followed by 128, then 256, and stays
    // there. Sessions that make few records thus reserve few numbers. The size grows only after
    // the reservation has succeeded.
    nextBlock_ = std::min(nextBlock_ * 2, kLargestIdBlock);
}

long Session::NewRecordDbId() {
    HoldRecordDbId();
    --objectsLeft_;
    return MakeDbId(LocalReplica().siteNumber, nextObject_++);
}

std::wstring Session::DisplayIdOf(long dbid) const {
    const ReplicaEntry *site = ReplicaBySite(SiteOfDbId(dbid));
    // The object number in at least eight digits, written by hand: this runs for every record
    // made or written.
    wchar_t digits[24];
    wchar_t *end = digits + 24;
    wchar_t *at = end;
    unsigned long object = static_cast<unsigned long>(ObjectOfDbId(dbid));
    // Digits are written from the end of the buffer backwards. The loop runs at least once, so
    // object 0 still yields a digit.
    do {
        *--at = static_cast<wchar_t>(L'0' + object % 10);
        object /= 10;
    } while (object != 0);
    // Pads short numbers only: at a site named "ABC", object 42 gives "ABC00000042".
    while (end - at < 8)
        *--at = L'0';
    // A site number that is not in the replica list takes the local replica's name.
    std::wstring id = site ? site->name : LocalReplica().name;
    id.append(at, end);
    return id;
}

// Splits a display id into site name and number, ignoring case in the name. Returns 0 when no
// replica fits.
long Session::DbIdFromDisplayId(std::wstring_view displayId) const {
    const ReplicaEntry *best = nullptr;
    for (const ReplicaEntry &replica : replicas_) {
        // At least one character must remain after the name; this also keeps the substr calls
        // below in range.
        if (replica.name.size() >= displayId.size())
            continue;
        if (!NamesEqual(replica.name, displayId.substr(0, replica.name.size())))
            continue;
        if (!AllDigits(displayId.substr(replica.name.size())))
            continue;
        // The longest matching name wins, as site names may end in digits. With sites "AB" and
        // "AB1", the id "AB100000007" fits both and is read as object 7 of "AB1".
        if (!best || replica.name.size() > best->name.size())
            best = &replica;
    }
    if (!best)
        return 0;
    std::wstring_view digits = displayId.substr(best->name.size());
    if (digits.size() > 8)
        return 0;
    // The digits are copied into a string because wcstol needs a terminating null, which a view
    // does not promise.
    return MakeDbId(best->siteNumber, std::wcstol(std::wstring(digits).c_str(), nullptr, 10));
}

// Remembers the last written record with the file's stamp at that moment. Without a stamp, the
// earlier note is dropped too, as nothing could later prove it current.
void Session::NoteWrittenRecord(long dbid, long typeId, int64_t nextHistoryId) {
    std::optional<Connection::Stamp> file = DataDb().StateStamp();
    if (!file) {
        written_.reset();
        return;
    }
    written_ = WrittenRecord{dbid, typeId, nextHistoryId, *file};
}

// Returns the note only for the same record and an unchanged stamp; any difference means the
// database may have moved on. The pointer is into the session and lasts until the next note.
const Session::WrittenRecord *Session::StillWritten(long dbid) {
    if (!written_ || written_->dbid != dbid || !(DataDb().StateStamp() == written_->file))
        return nullptr;
    return &*written_;
}

void Session::SetNameValue(const std::wstring &name, const std::wstring &value) {
    nameValues_[name] = value;
}

// An unset name gives nullopt, which keeps it distinct from a name set to an empty value.
std::optional<std::wstring> Session::NameValue(const std::wstring &name) const {
    auto found = nameValues_.find(name);
    if (found == nameValues_.end())
        return std::nullopt;
    return found->second;
}

// An unknown login gives an empty list, the same as a user who can reach nothing, whereas an
// unknown connection set fails.
std::vector<DatabaseEntry> AccessibleDatabases(const std::wstring &connectionSet,
                                               const std::wstring &login) {
    std::unique_ptr<Repository> repo = OpenRepository(ActiveConnectionSet(connectionSet));
    std::optional<UserAccount> user = repo->FindUser(login);
    std::vector<DatabaseEntry> reachable;
    if (!user)
        return reachable;
    for (const DatabaseEntry &entry : repo->Databases()) {
        if (repo->CanReach(*user, entry))
            reachable.push_back(entry);
    }
    return reachable;
}

} // namespace lumarc::store
