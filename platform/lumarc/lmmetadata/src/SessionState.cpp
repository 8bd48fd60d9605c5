// The session's engine and its identity-stable platform objects.
#include "lumarc/metadata/SessionState.h"

#include "AdAccessControl.h"
#include "AdActionDef.h"
#include "AdEntityDef.h"
#include "AdFieldDef.h"
#include "AdFormDef.h"
#include "AdHookDef.h"
#include "AdMetadataMgr.h"
#include "AdSchema.h"
#include "AdSession.h"

#include <PdDatabase.h>

#include "lumarc/store/Locations.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/text.h"

#include <atomic>
#include <mutex>

namespace lumarc::metadata {
namespace {

// Holds a session's engine and hands out the platform objects that stand for its records, making
// each on first request and returning the same pointer from then on. A typical getter asks the
// engine whether the id exists, which also checks that the session is logged on, and then goes
// through Cached. The caches own their objects, so callers get plain pointers that last as long as
// the session state. Log-off closes the engine to callers and drops the database connection, but
// leaves the cached objects in place until destruction.
template <typename Object, typename Key, typename Make>
Object *Cached(std::map<Key, std::unique_ptr<Object>> &cache, const Key &key, Make make) {
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second.get();
    return cache.emplace(key, make()).first->second.get();
}

// Sessions logged on and not logged off yet in this process (see
// AdSessionMgr::LoggedOnSessionCount).
std::atomic<long> g_loggedOnSessions{0};

} // namespace

long LoggedOnSessionCount() { return g_loggedOnSessions.load(); }

SessionExtension::~SessionExtension() = default;

void SessionExtension::LoggedOff() {}

// One owning map for each kind of object, plus managers and a connection made on demand. Map
// entries are not erased while the session lives, which is what keeps the pointers handed out
// valid. Databases and field paths are keyed by case-folded text, so different spellings share one
// object.
struct SessionState::Objects {
    std::map<long, std::unique_ptr<AdEntityDef>> entityDefs;
    std::map<long, std::unique_ptr<AdFieldDef>> fieldDefs;
    std::map<long, std::unique_ptr<AdActionDef>> actionDefs;
    std::map<long, std::unique_ptr<AdStateDef>> stateDefs;
    std::map<long, std::unique_ptr<AdFormDef>> formDefs;
    std::map<long, std::unique_ptr<AdHookDef>> hookDefs;
    std::map<long, std::unique_ptr<AdScriptDef>> scriptDefs;
    std::map<long, std::unique_ptr<AdListDef>> listDefs;
    std::map<long, std::unique_ptr<AdReplica>> replicas;
    std::map<long, std::unique_ptr<AdSchema>> schemas;
    std::map<std::pair<long, long>, std::unique_ptr<AdSchemaRev>> schemaRevs;
    std::map<std::wstring, std::unique_ptr<AdDatabase>> databases;
    std::map<long, std::unique_ptr<AdMasterUser>> masterUsers;
    std::map<long, std::unique_ptr<AdGroup>> groups;
    std::map<std::pair<long, std::wstring>, std::unique_ptr<AdFieldPath>> fieldPaths;
    std::unique_ptr<AdMetadataMgr> metadataMgr;
    std::unique_ptr<AdMasterdataMgr> masterdataMgr;
    std::unique_ptr<AdAccessControlMgr> accessControlMgr;
    std::unique_ptr<PdDatabase> connection;
};

// Group names are copied once here, so later changes of membership don't show in this session. The
// count is raised last: if reading the names throws, the failed session is not counted.
SessionState::SessionState(AdSession &owner, std::unique_ptr<store::Session> engine)
    : owner_(owner), engine_(std::move(engine)), objects_(std::make_unique<Objects>()) {
    for (const std::wstring &group : engine_->GroupNames())
        groupNames_.Add(Text(group));
    ++g_loggedOnSessions;
}

// The order matters: extensions and cached objects may lean on the engine, so it goes last. The
// logged-on count is left alone, as only LogOff lowers it.
SessionState::~SessionState() {
    extensions_.clear();
    objects_.reset();
    engine_.reset();
}

// The gate to the store for this class and its callers: after log-off it fails with kNotLoggedOn,
// although the engine object itself still exists.
store::Session &SessionState::Engine() const {
    if (!loggedOn_)
        store::Fail(store::msg::kNotLoggedOn);
    return *engine_;
}

// May be called repeatedly: the count drops only the first time, while the remaining steps run
// again.
void SessionState::LogOff() {
    if (loggedOn_)
        --g_loggedOnSessions;
    // Cleared before databases and extensions are told, so any call they make to Engine() from
    // here on is refused.
    loggedOn_ = false;
    objects_->connection.reset();
    for (auto &[name, database] : objects_->databases)
        database->DBOLogout();
    // The mutex is recursive, so an extension's LoggedOff can take it again on this thread without
    // deadlock.
    std::lock_guard<std::recursive_mutex> lock(extensionsMutex_);
    for (auto &[key, extension] : extensions_)
        extension->LoggedOff();
}

// The model is asked on every call, before the cache. An id that has left the model therefore
// gives null even if its object was made earlier and is still cached. The getters for the other
// definitions work the same way.
AdEntityDef *SessionState::EntityDef(long id) {
    if (!Engine().Model().FindTypeById(id))
        return nullptr;
    return Cached(objects_->entityDefs, id,
                  [&] { return std::make_unique<AdEntityDef>(&owner_, id); });
}

AdFieldDef *SessionState::FieldDef(long id) {
    if (!Engine().Model().FindFieldById(id))
        return nullptr;
    return Cached(objects_->fieldDefs, id,
                  [&] { return std::make_unique<AdFieldDef>(&owner_, id); });
}

AdActionDef *SessionState::ActionDef(long id) {
    if (!Engine().Model().FindActionById(id))
        return nullptr;
    return Cached(objects_->actionDefs, id,
                  [&] { return std::make_unique<AdActionDef>(&owner_, id); });
}

AdStateDef *SessionState::StateDef(long id) {
    if (!Engine().Model().FindStateById(id))
        return nullptr;
    return Cached(objects_->stateDefs, id,
                  [&] { return std::make_unique<AdStateDef>(&owner_, id); });
}

AdFormDef *SessionState::FormDef(long id) {
    if (!Engine().Model().FindFormById(id))
        return nullptr;
    return Cached(objects_->formDefs, id, [&] { return std::make_unique<AdFormDef>(&owner_, id); });
}

AdHookDef *SessionState::HookDef(long id) {
    if (!Engine().Model().FindHookById(id))
        return nullptr;
    return Cached(objects_->hookDefs, id, [&] { return std::make_unique<AdHookDef>(&owner_, id); });
}

// Scripts have no lookup of their own in the model: an id is valid when some hook has that script.
AdScriptDef *SessionState::ScriptDef(long id) {
    if (!Engine().Model().FindHookOfScript(id))
        return nullptr;
    return Cached(objects_->scriptDefs, id,
                  [&] { return std::make_unique<AdScriptDef>(&owner_, id); });
}

AdListDef *SessionState::ListDef(long id) {
    if (!Engine().Model().FindListById(id))
        return nullptr;
    return Cached(objects_->listDefs, id, [&] { return std::make_unique<AdListDef>(&owner_, id); });
}

AdReplica *SessionState::Replica(long dbid) {
    if (!Engine().ReplicaByDbId(dbid))
        return nullptr;
    return Cached(objects_->replicas, dbid,
                  [&] { return std::make_unique<AdReplica>(&owner_, dbid); });
}

AdSchema *SessionState::Schema(long schemaId) {
    if (!Engine().Repo().FindSchemaById(schemaId))
        return nullptr;
    return Cached(objects_->schemas, schemaId,
                  [&] { return std::make_unique<AdSchema>(&owner_, schemaId); });
}

AdSchemaRev *SessionState::SchemaRev(long schemaId, long rev) {
    if (!Engine().Repo().FindRevision(schemaId, rev))
        return nullptr;
    // The key is the pair of schema id and revision, so revision 2 of schema 5 and revision 2 of
    // schema 6 are separate objects.
    return Cached(objects_->schemaRevs, std::make_pair(schemaId, rev),
                  [&] { return std::make_unique<AdSchemaRev>(&owner_, schemaId, rev); });
}

// The repository's own name is recognised before the lookup and gets an object under its fixed
// spelling. Other names must have an entry in the repository.
AdDatabase *SessionState::Database(const std::wstring &name) {
    if (store::NamesEqual(name, store::kRepositoryName))
        return Cached(objects_->databases, text::FoldCase(name), [&] {
            return std::make_unique<AdDatabase>(&owner_, CString(store::kRepositoryName));
        });
    std::optional<store::DatabaseEntry> entry = Engine().Repo().FindDatabase(name);
    if (!entry)
        return nullptr;
    // Both key and object take the name from the entry, not from the caller, so the stored
    // spelling is what the object carries.
    return Cached(objects_->databases, text::FoldCase(entry->name),
                  [&] { return std::make_unique<AdDatabase>(&owner_, Text(entry->name)); });
}

AdMasterUser *SessionState::MasterUser(long userId) {
    if (!Engine().Repo().FindUserById(userId))
        return nullptr;
    return Cached(objects_->masterUsers, userId,
                  [&] { return std::make_unique<AdMasterUser>(&owner_, userId); });
}

// Lists only the users already handed out by MasterUser, in ascending id order; it loads none from
// the repository.
std::vector<AdMasterUser *> SessionState::MasterUsers() const {
    std::vector<AdMasterUser *> users;
    for (auto &[id, user] : objects_->masterUsers)
        users.push_back(user.get());
    return users;
}

AdGroup *SessionState::Group(long dbid) {
    return Cached(objects_->groups, dbid, [&] { return std::make_unique<AdGroup>(&owner_, dbid); });
}

AdMetadataMgr *SessionState::MetadataMgr() {
    if (!objects_->metadataMgr)
        objects_->metadataMgr = std::make_unique<AdMetadataMgr>(&owner_);
    return objects_->metadataMgr.get();
}

AdMasterdataMgr *SessionState::MasterdataMgr() {
    if (!objects_->masterdataMgr)
        objects_->masterdataMgr = std::make_unique<AdMasterdataMgr>(&owner_);
    return objects_->masterdataMgr.get();
}

AdAccessControlMgr *SessionState::AccessControlMgr() {
    if (!objects_->accessControlMgr)
        objects_->accessControlMgr = std::make_unique<AdAccessControlMgr>(&owner_);
    return objects_->accessControlMgr.get();
}

// Asks for the engine first, so a logged-off session fails here instead of opening a new
// connection. Otherwise the connection is opened once and shared by later callers.
PdDatabase *SessionState::DbConn() {
    store::Session &engine = Engine();
    if (!objects_->connection) {
        // A session on the repository itself connects to the repository's file, any other to its
        // user database.
        std::filesystem::path path =
            engine.OnRepository() ? engine.Repo().Path() : engine.Data().Path();
        objects_->connection = std::make_unique<PdDatabase>(CString(path.string().c_str()));
    }
    return objects_->connection.get();
}

// Resolves a dotted path such as "owner.login" from a record type to its last field, and returns
// null if a step doesn't exist. Failures are not cached, so a path can succeed later once the
// model has the field.
AdFieldPath *SessionState::FieldPath(long typeId, const std::wstring &path) {
    auto key = std::make_pair(typeId, text::FoldCase(path));
    auto found = objects_->fieldPaths.find(key);
    if (found != objects_->fieldPaths.end())
        return found->second.get();
    // Walk the path through reference fields to its last field.
    const store::SchemaModel &model = Engine().Model();
    const store::RecordTypeDef *type = model.FindTypeById(typeId);
    const store::FieldDef *field = nullptr;
    size_t start = 0;
    while (type) {
        // For "owner.login" the first round finds the dot at 5 and takes "owner"; start becomes 6,
        // and the second round finds no dot and takes "login".
        size_t dot = path.find(L'.', start);
        std::wstring part =
            path.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        field = type->FindField(part);
        if (!field)
            return nullptr;
        if (dot == std::wstring::npos)
            break;
        // Only references lead on to another record type. Lists are followed too, so
        // "related.headline" is a path here even though queries may not use it.
        if (field->type != store::FieldType::Reference &&
            field->type != store::FieldType::ReferenceList)
            return nullptr;
        type = model.FindTypeById(field->referenceTypeId);
        start = dot + 1;
    }
    // The type is null when the starting id is unknown or a reference leads to a type the model
    // lacks. In the second case field is still set, so both need testing.
    if (!type || !field)
        return nullptr;
    // The object keeps the spelling of whoever asked first; later spellings that fold to the same
    // key get that object.
    auto made = std::make_unique<AdFieldPath>(&owner_, typeId, Text(path), field->id);
    return objects_->fieldPaths.emplace(key, std::move(made)).first->second.get();
}

// Treats a null session like a logged-off one, so callers need no null test of their own.
store::Session &EngineOf(const AdSession *session) {
    if (!session)
        store::Fail(store::msg::kNotLoggedOn);
    return session->State().Engine();
}

} // namespace lumarc::metadata
