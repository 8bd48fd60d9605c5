// Schemas and revisions, databases, replicas and master users.
#include "AdSchema.h"

#include "AdSession.h"

#include <PdDatabase.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/SchemaDesign.h"
#include "lumarc/store/Setup.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

// Presents schemas, revisions, databases, replicas and master users as session-owned handles that
// keep an id or name and read most other values from the repository or engine at each call. Schema
// editing starts with CheckOut or LoadCheckedOut, which puts a revision into the engine as its
// working model; SaveWork, Validate and CheckIn then act on that model, and CheckIn or UnCheckOut
// ends the work. The engine's working model is shared by all schema objects of the session, so its
// schema id is checked before use. Master user edits wait in optional members until Commit writes
// them together.
IMPLEMENT_DYNAMIC(AdSchemaRev, AdDataObject)
IMPLEMENT_DYNAMIC(AdSchema, AdDataObject)
IMPLEMENT_DYNAMIC(AdDatabase, AdDataObject)
IMPLEMENT_DYNAMIC(AdReplica, AdDataObject)
IMPLEMENT_DYNAMIC(AdMasterUser, AdDataObject)

namespace {

void RequireSuperUser(const store::Session &engine) {
    if (!engine.Account().superUser)
        store::Fail(store::msg::kNotPermitted, {{L"login", engine.Account().login}});
}

// Returns a copy, so callers may keep the entry after the lookup's optional is gone. The message
// carries the number because no name is known for a missing schema.
store::SchemaEntry SchemaEntryOf(const AdSession *session, long schemaId) {
    std::optional<store::SchemaEntry> entry = EngineOf(session).Repo().FindSchemaById(schemaId);
    if (!entry)
        store::Fail(store::msg::kUnknownSchema, {{L"schema", std::to_wstring(schemaId)}});
    return *entry;
}

// The repository can be addressed as a database but is not looked up among the database entries,
// so GetSchemaRev and DBOLogin branch on this first.
bool IsRepositoryName(const CString &name) {
    return store::NamesEqual(Wide(name), store::kRepositoryName);
}

} // namespace

AdSchemaRev::AdSchemaRev(AdSession *owner, long schemaId, long rev)
    : m_schemaId(schemaId), m_rev(rev) {
    AttachToOwner(owner);
    // The revision number doubles as the database id. The schema id is kept beside it because
    // repository lookups take both.
    m_dbId = rev;
}

AdSchemaRev::~AdSchemaRev() = default;

CString AdSchemaRev::GetName() const {
    return AdStoreCall([&] {
        // Built at each call from the stored schema name: schema "Defects" at revision 4 gives
        // "Defects.4". It fails if the schema is gone, while GetComment answers a missing revision
        // with an empty string.
        return Text(SchemaEntryOf(SessionOf(), m_schemaId).name + L"." + std::to_wstring(m_rev));
    });
}

AdSchema *AdSchemaRev::GetSchema() const {
    return AdStoreCall([&] { return SessionOf()->State().Schema(m_schemaId); });
}

long AdSchemaRev::GetRev() const { return m_rev; }

CString AdSchemaRev::GetComment() const {
    return AdStoreCall([&] {
        std::optional<store::SchemaRevEntry> entry =
            EngineOf(SessionOf()).Repo().FindRevision(m_schemaId, m_rev);
        return entry ? Text(entry->comment) : CString();
    });
}

BOOL AdSchemaRev::IsWorkInProgress() const {
    return AdStoreCall([&] {
        std::optional<store::SchemaRevEntry> entry =
            EngineOf(SessionOf()).Repo().FindRevision(m_schemaId, m_rev);
        return entry && entry->workInProgress ? TRUE : FALSE;
    });
}

AdSchema::AdSchema(AdSession *owner, long schemaId) {
    AttachToOwner(owner);
    m_dbId = schemaId;
}

AdSchema::~AdSchema() = default;

CString AdSchema::GetName() const {
    return AdStoreCall([&] { return Text(SchemaEntryOf(SessionOf(), m_dbId).name); });
}

long AdSchema::GetSchemaNum() const { return m_dbId; }

BOOL AdSchema::IsCheckedOut() const {
    // checkedOutBy holds the account id of the holder, with 0 meaning that nobody has the schema.
    return AdStoreCall(
        [&] { return SchemaEntryOf(SessionOf(), m_dbId).checkedOutBy ? TRUE : FALSE; });
}

BOOL AdSchema::IsCheckedOutToSessionUser() const {
    return AdStoreCall([&] {
        long holder = SchemaEntryOf(SessionOf(), m_dbId).checkedOutBy;
        // The test for a nonzero holder keeps a free schema from matching an account whose id is
        // 0.
        return holder && holder == EngineOf(SessionOf()).Account().dbid ? TRUE : FALSE;
    });
}

AdSchemaRev *AdSchema::CheckOut(const wchar_t *comment) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        RequireSuperUser(engine);
        // A super user is still refused when the session is not on the repository, with the same
        // message as for a missing right.
        if (!engine.OnRepository())
            store::Fail(store::msg::kNotPermitted, {{L"login", engine.Account().login}});
        // The repository has to record the check-out first, because it returns the number of the
        // revision that is loaded next. The false then starts the working model as unchanged.
        long rev = engine.Repo().CheckOut(m_dbId, engine.Account().dbid, Wide(comment));
        engine.SetWorkingModel(engine.Repo().LoadRevision(m_dbId, rev), false);
        return SessionOf()->State().SchemaRev(m_dbId, rev);
    });
}

AdSchemaRev *AdSchema::LoadCheckedOut() {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        store::SchemaEntry entry = SchemaEntryOf(SessionOf(), m_dbId);
        // The schema must be held, held by this very user, have a working revision, and the
        // session must be on the repository. A holder of 7 with a session account of 9 fails like
        // a schema nobody holds.
        if (!entry.checkedOutBy || entry.checkedOutBy != engine.Account().dbid || !entry.workRev ||
            !engine.OnRepository())
            store::Fail(store::msg::kSchemaNotCheckedOut, {{L"schema", entry.name}});
        std::optional<store::SchemaRevEntry> rev =
            engine.Repo().FindRevision(m_dbId, entry.workRev);
        // Brings back the stored change flag with the model, so that IsDirty still reports earlier
        // saved work after a reload. A missing revision entry counts as unchanged.
        engine.SetWorkingModel(engine.Repo().LoadRevision(m_dbId, entry.workRev),
                               rev && rev->hasChanges);
        return SessionOf()->State().SchemaRev(m_dbId, entry.workRev);
    });
}

namespace {

store::SchemaModel &WorkingModelOf(const AdSession *session, long schemaId) {
    store::Session &engine = EngineOf(session);
    // The engine may hold another schema's model: if it holds schema 3 and this object is schema
    // 5, the call fails rather than touch the wrong one. The returned reference is good only while
    // the engine keeps that model.
    if (!engine.HasWorkingModel() || engine.WorkingModel().schemaId != schemaId)
        store::Fail(store::msg::kSchemaNotCheckedOut,
                    {{L"schema", SchemaEntryOf(session, schemaId).name}});
    return engine.WorkingModel();
}

} // namespace

void AdSchema::SaveWork(void *) {
    AdStoreCall([&] {
        // Fetched first so that nothing is written unless this schema is the one being edited. The
        // function's pointer argument is ignored.
        store::SchemaModel &model = WorkingModelOf(SessionOf(), m_dbId);
        store::Session &engine = EngineOf(SessionOf());
        engine.Repo().SaveWork(model, engine.WorkChanged());
    });
}

int AdSchema::Validate(CStringArray &problems) {
    problems.RemoveAll();
    return AdStoreCall([&] {
        // Checks the working model in memory, including edits not yet saved. The result is 1 when
        // no problem was found and 0 otherwise.
        std::vector<store::Problem> found =
            store::ValidateSchema(WorkingModelOf(SessionOf(), m_dbId));
        for (const store::Problem &problem : found)
            problems.Add(lumarc::metadata::ProblemText(problem));
        return found.empty() ? 1 : 0;
    });
}

void AdSchema::CheckIn(const wchar_t *comment) {
    AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        store::SchemaModel &model = WorkingModelOf(SessionOf(), m_dbId);
        // Validates again here, so a check-in does not depend on the caller having run Validate,
        // and an invalid model is refused before anything is written.
        std::vector<store::Problem> problems = store::ValidateSchema(model);
        if (!problems.empty()) {
            std::wstring details;
            // The line break goes before each problem but the first, so two problems A and B
            // become A, a line break, then B, with none at the end.
            for (const store::Problem &problem : problems)
                details +=
                    (details.empty() ? L"" : L"\n") + Wide(lumarc::metadata::ProblemText(problem));
            store::Fail(
                store::msg::kSchemaInvalid,
                {{L"schema", SchemaEntryOf(SessionOf(), m_dbId).name}, {L"details", details}});
        }
        // The repository's CheckIn is given only the schema id, not the model, so edits made since
        // the last SaveWork must be stored first or they would be left out.
        engine.Repo().SaveWork(model, engine.WorkChanged());
        engine.Repo().CheckIn(m_dbId, engine.Account().dbid, Wide(comment));
        // Dropped last, so a check-in that throws leaves the working model in place for
        // correction. The model reference above is dead from here on.
        engine.DropWorkingModel();
    });
}

void AdSchema::UnCheckOut(int) {
    AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        engine.Repo().UnCheckOut(m_dbId, engine.Account().dbid);
        // Only this schema's model is dropped; work on another schema in the same session stays.
        // The test comes after the repository call, so a refused undo keeps the edits in memory.
        if (engine.HasWorkingModel() && engine.WorkingModel().schemaId == m_dbId)
            engine.DropWorkingModel();
    });
}

AdSchemaRevSetPtr AdSchema::GetSchemaRevs() const {
    return AdStoreCall([&] {
        AdSchemaRevSetPtr set(new AdSchemaRevSet());
        for (const store::SchemaRevEntry &rev : EngineOf(SessionOf()).Repo().Revisions(m_dbId))
            set->Add(SessionOf()->State().SchemaRev(m_dbId, rev.rev));
        return set;
    });
}

AdSchemaRev *AdSchema::GetSchemaRev(long rev) const {
    // The number is not looked up in the repository here, unlike the revisions listed by
    // GetSchemaRevs.
    return AdStoreCall([&] { return SessionOf()->State().SchemaRev(m_dbId, rev); });
}

AdDatabase::AdDatabase(AdSession *owner, const CString &name) : m_name(name) {
    AttachToOwner(owner);
}

AdDatabase::~AdDatabase() = default;

CString AdDatabase::GetName() const { return m_name; }

CString AdDatabase::GetDescription() const {
    return AdStoreCall([&] {
        std::optional<store::DatabaseEntry> entry =
            EngineOf(SessionOf()).Repo().FindDatabase(Wide(m_name));
        return entry ? Text(entry->description) : CString();
    });
}

AdSchemaRev *AdDatabase::GetSchemaRev() const {
    return AdStoreCall([&]() -> AdSchemaRev * {
        // The repository has no schema revision of its own to report, so callers must expect null
        // for it.
        if (IsRepositoryName(m_name))
            return nullptr;
        auto [schemaId, rev] =
            store::DatabaseSchemaRevision(EngineOf(SessionOf()).Repo(), Wide(m_name));
        return SessionOf()->State().SchemaRev(schemaId, rev);
    });
}

CString AdDatabase::Upgrade(AdSchemaRev *target) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        RequireSuperUser(engine);
        // A null target is reported through the message for a revision that is not newer, with the
        // revision left blank. The check must come before GetRev is called on it.
        if (!target)
            store::Fail(store::msg::kRevisionNotNewer,
                        {{L"database", Wide(m_name)}, {L"rev", L""}});
        store::UpgradeDatabase(engine.Repo(), Wide(m_name), target->GetRev());
        // The result is an empty string on success; failures leave through AdStoreCall instead of
        // being returned as text.
        return CString();
    });
}

PdDatabase *AdDatabase::DBOLogin() {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        std::filesystem::path path;
        // The path is worked out on every call, even with a connection open, so a database removed
        // from the repository fails here rather than getting the old connection.
        if (IsRepositoryName(m_name)) {
            path = engine.Repo().Path();
        } else {
            std::optional<store::DatabaseEntry> entry = engine.Repo().FindDatabase(Wide(m_name));
            if (!entry)
                store::Fail(store::msg::kUnknownDatabase, {{L"database", Wide(m_name)}});
            path = entry->path;
        }
        // Opened once and reused. This object owns the connection, so the returned pointer is good
        // only until DBOLogout or the object's destruction, and callers must not delete it.
        if (!m_connection)
            m_connection = std::make_unique<PdDatabase>(CString(path.string().c_str()));
        return m_connection.get();
    });
}

void AdDatabase::DBOLogout() { m_connection.reset(); }

AdReplica::AdReplica(AdSession *owner, long dbid) {
    AttachToOwner(owner);
    m_dbId = dbid;
}

AdReplica::~AdReplica() = default;

namespace {

// Returns a reference into the engine's own entry, which the getters below use at once and do not
// keep.
const store::ReplicaEntry &ReplicaOf(const AdSession *session, long dbid) {
    const store::ReplicaEntry *replica = EngineOf(session).ReplicaByDbId(dbid);
    if (!replica)
        store::Fail(store::msg::kUnknownReplica, {{L"replica", std::to_wstring(dbid)}});
    return *replica;
}

} // namespace

CString AdReplica::GetName() const {
    return AdStoreCall([&] { return Text(ReplicaOf(SessionOf(), m_dbId).name); });
}

CString AdReplica::GetDisplayName() const {
    return AdStoreCall([&] { return Text(ReplicaOf(SessionOf(), m_dbId).displayName); });
}

CString AdReplica::GetUuid() const {
    return AdStoreCall([&] { return Text(ReplicaOf(SessionOf(), m_dbId).uuid); });
}

BOOL AdReplica::IsLocal() const {
    return AdStoreCall([&] { return ReplicaOf(SessionOf(), m_dbId).local ? TRUE : FALSE; });
}

BOOL AdReplica::IsWorkingMaster() const {
    return AdStoreCall([&] { return ReplicaOf(SessionOf(), m_dbId).workingMaster ? TRUE : FALSE; });
}

// A replica answers with itself, where AdDataObject would give the session's local replica. The
// cast is needed because the method is const but its result is not.
AdReplica *AdReplica::GetMastership() const { return const_cast<AdReplica *>(this); }

AdReplica *AdReplica::GetReplicaByDbId(AdSessionPtr session, long dbid) {
    if (!session)
        return nullptr;
    return AdStoreCall([&] { return session->State().Replica(dbid); });
}

AdMasterUser::AdMasterUser(AdSession *owner, long userId) {
    AttachToOwner(owner);
    m_dbId = userId;
}

AdMasterUser::~AdMasterUser() = default;

namespace {

// Returns a copy, which lets Commit change fields freely before anything is written.
store::UserAccount AccountOf(const AdSession *session, long userId) {
    std::optional<store::UserAccount> account = EngineOf(session).Repo().FindUserById(userId);
    if (!account)
        store::Fail(store::msg::kUnknownUser, {{L"login", std::to_wstring(userId)}});
    return *account;
}

} // namespace

CString AdMasterUser::GetName() const { return GetLoginName(); }

CString AdMasterUser::GetLoginName() const {
    return AdStoreCall([&] { return Text(AccountOf(SessionOf(), m_dbId).login); });
}

CString AdMasterUser::GetFullname() const {
    // A pending edit is shown before it is committed. The test is whether a value was set, not
    // whether it has text, so a name cleared to empty reads as empty at once. Email and phone work
    // alike.
    if (m_fullName)
        return *m_fullName;
    return AdStoreCall([&] { return Text(AccountOf(SessionOf(), m_dbId).fullName); });
}

CString AdMasterUser::GetEmail() const {
    if (m_email)
        return *m_email;
    return AdStoreCall([&] { return Text(AccountOf(SessionOf(), m_dbId).email); });
}

CString AdMasterUser::GetPhone() const {
    if (m_phone)
        return *m_phone;
    return AdStoreCall([&] { return Text(AccountOf(SessionOf(), m_dbId).phone); });
}

// The setters only record the value; nothing reaches the repository before Commit.
void AdMasterUser::SetPassword(const wchar_t *password) { m_password = CString(password); }

void AdMasterUser::SetEmail(const wchar_t *email) { m_email = CString(email); }

void AdMasterUser::SetFullname(const wchar_t *fullName) { m_fullName = CString(fullName); }

void AdMasterUser::SetPhone(const wchar_t *phone) { m_phone = CString(phone); }

BOOL AdMasterUser::HasChanges() const {
    // Any set value counts, even an empty one or one equal to what is stored.
    return m_password || m_email || m_fullName || m_phone ? TRUE : FALSE;
}

void AdMasterUser::Validate(CStringArray &problems) const {
    // An unset password means it stays as it is; only one that was set to empty is a problem.
    if (m_password && m_password->IsEmpty())
        problems.Add(lumarc::metadata::ProblemText({store::msg::kPasswordRequired, {}}));
    // An empty address is accepted as a way to clear the field.
    if (m_email && !m_email->IsEmpty()) {
        std::wstring email = Wide(*m_email);
        size_t at = email.find(L'@');
        // The first @ needs text on both sides and no blanks may occur: "a@" has its @ at 1 and a
        // size of 2, so 1 + 1 equals the size and it is refused.
        if (at == std::wstring::npos || at == 0 || at + 1 == email.size() ||
            email.find_first_of(L" \t\r\n") != std::wstring::npos)
            problems.Add(
                lumarc::metadata::ProblemText({store::msg::kInvalidEmail, {{L"value", email}}}));
    }
}

void AdMasterUser::Commit() {
    if (!HasChanges())
        return;
    AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        // Starts from the stored account so that fields without a pending edit are written back
        // with their current values.
        store::UserAccount account = AccountOf(SessionOf(), m_dbId);
        if (!engine.Account().superUser && engine.Account().dbid != account.dbid)
            store::Fail(store::msg::kNotPermitted, {{L"login", engine.Account().login}});
        if (m_fullName)
            account.fullName = Wide(*m_fullName);
        if (m_email)
            account.email = Wide(*m_email);
        if (m_phone)
            account.phone = Wide(*m_phone);
        // Handed over separately from the account; left unset, it tells UpdateUser that no new
        // password was given.
        std::optional<std::wstring> password;
        if (m_password)
            password = Wide(*m_password);
        engine.Repo().UpdateUser(account, password);
    });
    // Reached only when the store call returns, so an exception keeps the pending edits for
    // another try.
    m_password.reset();
    m_email.reset();
    m_fullName.reset();
    m_phone.reset();
}
