// The free functions of lmmetadata.
#include "AdMetadataFunctions.h"

#include "AdEntityDef.h"
#include "AdSchema.h"
#include "AdSession.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/MetadataTables.h"
#include "lumarc/store/SchemaDesign.h"
#include "lumarc/store/UserMirror.h"

#include "lumarc/text.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

namespace {

// Resolves names and ids to the definition objects a session hands out, and carries the schema,
// database and master user calls that start from a session. The session functions run their bodies
// inside AdStoreCall, get the engine with EngineOf, read its model or repository, and turn the id
// they find into an object through the session's State(). Record types are added to or removed
// from the engine's working model, and each such change is followed by MarkWorkChanged so that
// IsDirty can report it. The name tables near the end convert enum values by position and need no
// session.
const store::RecordTypeDef *FindType(const AdSessionPtr &session, const wchar_t *name) {
    return EngineOf(session.get()).Model().FindType(Wide(name));
}

// Passes a null type through as a null object, which is how GetEntityDefOrFamily answers for an
// unknown name. Callers that must fail instead check the type before they get here.
AdEntityDef *ObjectOf(const AdSessionPtr &session, const store::RecordTypeDef *type) {
    return type ? session->State().EntityDef(type->id) : nullptr;
}

// Must not return: GetEntityDef and GetEntityDefFamily go straight on to use the type pointer
// after their check.
[[noreturn]] void UnknownType(const wchar_t *name) {
    store::Fail(store::msg::kUnknownRecordType, {{L"name", Wide(name)}});
}

// Leaves out families and system-owned types. GetEntityDefs tests only the family half, so its set
// also includes system-owned types.
bool IsUserType(const store::RecordTypeDef &type) { return !type.family && !type.systemOwned; }

} // namespace

AdEntityDef *GetEntityDef(AdSessionPtr session, const wchar_t *name) {
    return AdStoreCall([&] {
        const store::RecordTypeDef *type = FindType(session, name);
        // A family found under this name is reported exactly like a missing name.
        // GetEntityDefFamily makes the opposite test, so a given name can succeed in only one of
        // the two.
        if (!type || type->family)
            UnknownType(name);
        return ObjectOf(session, type);
    });
}

AdEntityDef *GetEntityDefFamily(AdSessionPtr session, const wchar_t *name) {
    return AdStoreCall([&] {
        const store::RecordTypeDef *type = FindType(session, name);
        if (!type || !type->family)
            UnknownType(name);
        return ObjectOf(session, type);
    });
}

AdEntityDef *GetEntityDefOrFamily(AdSessionPtr session, const wchar_t *name) {
    return AdStoreCall([&] { return ObjectOf(session, FindType(session, name)); });
}

AdEntityDef *LookupEntityDefOrFamily(AdSessionPtr session, const wchar_t *name, int) {
    // The last argument is ignored, so an unknown name gives null here too.
    return GetEntityDefOrFamily(session, name);
}

// Answers null both for an unknown name and for a family, where GetEntityDef would fail.
AdEntityDef *LookupEntityDef(AdSessionPtr session, const wchar_t *name) {
    return AdStoreCall([&]() -> AdEntityDef * {
        const store::RecordTypeDef *type = FindType(session, name);
        return type && !type->family ? ObjectOf(session, type) : nullptr;
    });
}

AdEntityDef *GetEntityDefById(AdSessionPtr session, long id) {
    return AdStoreCall([&] {
        // The engine is not used; the call stands here so that whatever EngineOf demands of the
        // session is settled before State() is touched.
        EngineOf(session.get());
        return session->State().EntityDef(id);
    });
}

AdEntityDefSetPtr GetEntityDefs(AdSessionPtr session) {
    return AdStoreCall([&] {
        AdEntityDefSetPtr set(new AdEntityDefSet());
        for (const store::RecordTypeDef &type : EngineOf(session.get()).Model().types) {
            if (!type.family)
                set->Add(session->State().EntityDef(type.id));
        }
        return set;
    });
}

AdEntityDef *GetDefaultEntityDef(AdSessionPtr session) {
    return AdStoreCall([&]() -> AdEntityDef * {
        const store::SchemaModel &model = EngineOf(session.get()).Model();
        // Kind is the outer loop, so a state-based type wins over a stateless one wherever they
        // stand in the model. With a stateless type first and a state-based one second, both
        // submittable and both with a Submit action, the second is returned. Within one kind,
        // model order decides.
        for (store::RecordKind kind :
             {store::RecordKind::StateBased, store::RecordKind::Stateless}) {
            for (const store::RecordTypeDef &type : model.types) {
                if (IsUserType(type) && type.kind == kind && type.submittable &&
                    type.FindActionByKind(store::ActionKind::Submit))
                    return session->State().EntityDef(type.id);
            }
        }
        // Having no type to submit is an ordinary answer, not a failure, so callers must expect
        // null.
        return nullptr;
    });
}

AdEntityDef *GetSystemEntityDef(AdSessionPtr session, int systemType) {
    return AdStoreCall([&] {
        const store::RecordTypeDef *type =
            EngineOf(session.get()).Model().FindSystemType(systemType);
        // A system type is asked for by number, so the number fills the message's name slot.
        if (!type)
            store::Fail(store::msg::kUnknownRecordType, {{L"name", std::to_wstring(systemType)}});
        return ObjectOf(session, type);
    });
}

AdEntityDefSetPtr GetSubmitEntityDefs(AdSessionPtr session) {
    return AdStoreCall([&] {
        AdEntityDefSetPtr set(new AdEntityDefSet());
        // Applies the same test as GetDefaultEntityDef but in plain model order, so the first type
        // added need not be the default one.
        for (const store::RecordTypeDef &type : EngineOf(session.get()).Model().types) {
            if (IsUserType(type) && type.submittable &&
                type.FindActionByKind(store::ActionKind::Submit))
                set->Add(session->State().EntityDef(type.id));
        }
        return set;
    });
}

void GetReqEntityDefNames(AdSessionPtr session, CStringArray &names) {
    // Cleared before the store call, so a failure cannot leave the caller with names from an
    // earlier use of the array.
    names.RemoveAll();
    AdStoreCall([&] {
        const store::SchemaModel &model = EngineOf(session.get()).Model();
        // State-based names come first, then stateless ones, as in GetDefaultEntityDef.
        // Submittability is not tested here, so the first name may belong to a type that function
        // would pass over.
        for (store::RecordKind kind :
             {store::RecordKind::StateBased, store::RecordKind::Stateless}) {
            for (const store::RecordTypeDef &type : model.types) {
                if (IsUserType(type) && type.kind == kind)
                    names.Add(Text(type.name));
            }
        }
    });
}

CString GetSiteName(AdSessionPtr session) {
    return AdStoreCall([&] { return Text(EngineOf(session.get()).LocalReplica().name); });
}

AdEntityDef *BuildAuxEntityDef(AdSessionPtr session, const wchar_t *name, int) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(session.get());
        // The lambda lets AddRecordType draw definition ids from the engine. The result is a
        // reference into the working model, not a copy, so setting aux below changes the model
        // itself.
        store::RecordTypeDef &type = store::AddRecordType(
            engine.WorkingModel(), [&engine] { return engine.NewDefinitionId(); }, Wide(name),
            store::RecordKind::Stateless);
        type.aux = true;
        // The id is copied out so that the lookup after MarkWorkChanged does not rely on the
        // reference into the model.
        long id = type.id;
        engine.MarkWorkChanged();
        return session->State().EntityDef(id);
    });
}

void UnbuildEntityDef(AdSessionPtr session, const wchar_t *name) {
    AdStoreCall([&] {
        store::Session &engine = EngineOf(session.get());
        store::RemoveRecordType(engine.WorkingModel(), Wide(name));
        // Comes after the removal, so a removal that throws does not mark the work as changed.
        engine.MarkWorkChanged();
    });
}

int IsDirty(AdSessionPtr session) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(session.get());
        // The working model is tested first: without one the answer is 0, whatever the change flag
        // says.
        return engine.HasWorkingModel() && engine.WorkChanged() ? 1 : 0;
    });
}

AdSchema *GetSchema(AdSessionPtr session, const wchar_t *name) {
    return AdStoreCall([&] {
        std::optional<store::SchemaEntry> entry =
            EngineOf(session.get()).Repo().FindSchema(Wide(name));
        if (!entry)
            store::Fail(store::msg::kUnknownSchema, {{L"schema", Wide(name)}});
        return session->State().Schema(entry->schemaId);
    });
}

AdSchemaSetPtr GetSchemas(AdSessionPtr session) {
    return AdStoreCall([&] {
        AdSchemaSetPtr set(new AdSchemaSet());
        for (const store::SchemaEntry &entry : EngineOf(session.get()).Repo().Schemas())
            set->Add(session->State().Schema(entry.schemaId));
        return set;
    });
}

int GetPlatformScriptLanguage(AdSessionPtr session, int platform) {
    return AdStoreCall([&] { return EngineOf(session.get()).Repo().ScriptLanguage(platform); });
}

void SetPlatformScriptLanguage(AdSessionPtr session, int platform, int language) {
    AdStoreCall([&] { EngineOf(session.get()).Repo().SetScriptLanguage(platform, language); });
}

AdDatabase *GetDatabase(AdSessionPtr session, const wchar_t *dbName) {
    return AdStoreCall([&] {
        EngineOf(session.get());
        AdDatabase *database = session->State().Database(Wide(dbName));
        // State() can answer null for a name it does not know; callers of this function get a
        // failure instead and need no null check.
        if (!database)
            store::Fail(store::msg::kUnknownDatabase, {{L"database", Wide(dbName)}});
        return database;
    });
}

AdDatabaseDescSetPtr GetAccessibleDatabases(const wchar_t *, const wchar_t *login,
                                            const wchar_t *dbSetName) {
    return AdStoreCall([&] {
        // The resolved set name is used both for the lookup and in each description, so callers
        // see the set that was really searched. The function's first argument is ignored.
        std::wstring set = store::ActiveConnectionSet(Wide(dbSetName));
        AdDatabaseDescSetPtr descriptions(new AdDatabaseDescSet());
        for (const store::DatabaseEntry &entry : store::AccessibleDatabases(set, Wide(login)))
            descriptions->AddHeld(
                new AdDatabaseDesc(Text(entry.name), Text(set), Text(entry.description)));
        return descriptions;
    });
}

AdMasterUser *GetMasterUser(AdSessionPtr schemaSession, const wchar_t *login) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(schemaSession.get());
        std::optional<store::UserAccount> user = engine.Repo().FindUser(Wide(login));
        if (!user)
            store::Fail(store::msg::kUnknownUser, {{L"login", Wide(login)}});
        // A super user may fetch any account, others only their own. If account 12 asks for the
        // login of account 15, the call fails and the message names the caller's login, not the
        // requested one.
        if (!engine.Account().superUser && engine.Account().dbid != user->dbid)
            store::Fail(store::msg::kNotPermitted, {{L"login", engine.Account().login}});
        return schemaSession->State().MasterUser(user->dbid);
    });
}

void ValidateMasterUserInfo(AdSessionPtr schemaSession, CStringArray &problems) {
    problems.RemoveAll();
    AdStoreCall([&] {
        EngineOf(schemaSession.get());
        // Each user appends to the same array and checks only its pending edits, so unchanged
        // accounts add nothing.
        for (AdMasterUser *user : schemaSession->State().MasterUsers())
            user->Validate(problems);
    });
}

void CommitMasterUserInfo(AdSessionPtr schemaSession) {
    AdStoreCall([&] {
        EngineOf(schemaSession.get());
        // Validate is not run here, so callers that want the checks call ValidateMasterUserInfo
        // first. Users are written one at a time, and those without pending edits return at once.
        for (AdMasterUser *user : schemaSession->State().MasterUsers())
            user->Commit();
    });
}

void UpgradeMasterUserInfo(AdSessionPtr schemaSession, AdDatabase *database) {
    AdStoreCall([&] {
        store::Session &engine = EngineOf(schemaSession.get());
        if (!database)
            store::Fail(store::msg::kUnknownDatabase, {{L"database", L""}});
        // Reads the session's own account again from the repository, so that the mirror gets the
        // stored values, including edits committed since login.
        std::optional<store::UserAccount> user = engine.Repo().FindUserById(engine.Account().dbid);
        if (!user)
            store::Fail(store::msg::kUnknownUser, {{L"login", engine.Account().login}});
        // Opens a second session on the target database within the caller's connection set. The
        // unique_ptr destroys it when the lambda ends, also when mirroring throws.
        std::unique_ptr<store::Session> target =
            store::Session::Open({store::SessionKind::System, L"", L"", Wide(database->GetName()),
                                  engine.ConnectionSet()});
        store::MirrorMasterUser(*target, *user, engine.Repo().GroupsOf(user->dbid));
    });
}

void GetTableKeys(AdSessionPtr session, CStringArray &keys) {
    keys.RemoveAll();
    AdStoreCall([&] {
        store::Session &engine = EngineOf(session.get());
        // The repository's keys do not depend on a model, while a user database's keys are worked
        // out from the model it runs on.
        std::vector<std::wstring> found = engine.OnRepository()
                                              ? store::RepositoryTableKeys()
                                              : store::UserDatabaseTableKeys(engine.Model());
        for (const std::wstring &key : found)
            keys.Add(Text(key));
    });
}

namespace {

// The position is the enum value, so the order must follow the enum: value 3 gives "BeforeWrite".
// Slot 0 is a blank that NameAt never reads.
const wchar_t *const kActionHookTypes[] = {L"",           L"Start", L"Check", L"BeforeWrite",
                                           L"AfterWrite", L"Script"};
const wchar_t *const kFieldHookTypes[] = {L"", L"InitialValue", L"OnChange", L"Check", L"Choices"};
// Read in both directions, by NameAt and by AdStringToDbVendor, so moving an entry changes both
// conversions.
const wchar_t *const kVendors[] = {L"",           L"NETWORK_SERVER",    L"SQLITE", L"SQLITE_SHARED",
                                   L"ENTERPRISE", L"ENTERPRISE_CLUSTER"};

// N comes from the table itself, so a longer table needs no change here. Zero, negative and too
// large values give an empty string: with the five field hook slots, 4 gives "Choices" and 5 gives
// nothing.
template <size_t N> CString NameAt(const wchar_t *const (&names)[N], int index) {
    return index > 0 && static_cast<size_t>(index) < N ? CString(names[index]) : CString();
}

} // namespace

CString AdActionHookTypeToString(AdActionHookType_t type) { return NameAt(kActionHookTypes, type); }

CString AdFieldHookTypeToString(AdFieldHookType_t type) { return NameAt(kFieldHookTypes, type); }

AdDbVendor_t AdStringToDbVendor(const wchar_t *text) {
    std::wstring wanted = lumarc::text::FoldCase(Wide(text));
    // Starts at 1 so that empty text cannot match the blank slot and ends as AD_VENDOR_UNKNOWN.
    // Both sides are case-folded, so "sqlite" matches slot 2.
    for (size_t i = 1; i < std::size(kVendors); ++i) {
        if (lumarc::text::FoldCase(kVendors[i]) == wanted)
            return static_cast<AdDbVendor_t>(i);
    }
    return AD_VENDOR_UNKNOWN;
}

CString AdDbVendorToString(AdDbVendor_t vendor) { return NameAt(kVendors, vendor); }
