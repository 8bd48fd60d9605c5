// The session's record and link managers.
#include "AdEntityMgr.h"

#include <AdMetadataFunctions.h>
#include <AdSession.h>

#include "RecordLoading.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Record.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

// Finds a session's records by name or id, loads them as entities, and lists the links between
// them. The lookups answer with a record type id, or 0 when nothing fits; FetchByDisplayName takes
// such an id as its handle, and both fetches load through LoadRecord. The record and link managers
// sit together in one extension of the session's state, created on demand, so both are reached
// through their static Get. They keep no records themselves and ask the engine on each call.
IMPLEMENT_DYNAMIC(AdLink, AdRefCountObject)

namespace {

// The managers lmuserdata keeps for each session.
struct UserDataManagers : lumarc::metadata::SessionExtension {
    explicit UserDataManagers(AdSession *session) : entities(session), links(session) {}
    AdEntityMgr entities;
    AdLinkMgr links;
};

// Only the address serves as the key, so the value is irrelevant, but there must be just this one
// variable for the extension.
const char kManagersKey = 0;

UserDataManagers &ManagersOf(AdSession *session) {
    return session->State().ExtensionOf<UserDataManagers>(
        &kManagersKey, [&] { return std::make_unique<UserDataManagers>(session); });
}

// The record types a lookup searches: the named ones, or every record type (state-based first).
std::vector<const store::RecordTypeDef *> SearchedTypes(store::Session &engine,
                                                        const CStringArray &names) {
    std::vector<const store::RecordTypeDef *> types;
    const store::SchemaModel &model = engine.Model();
    if (names.GetSize() > 0) {
        for (INT_PTR i = 0; i < names.GetSize(); ++i) {
            // Unknown names are skipped. If none of the given names is known the result is empty,
            // and the search does not widen to all types.
            if (const store::RecordTypeDef *type = model.FindType(Wide(names[i])))
                types.push_back(type);
        }
        return types;
    }
    // The outer loop sets the order: with a stateless type listed before a state-based one, the
    // state-based one still comes first. This matters because LookupByDisplayName stops at its
    // first hit. Families are left out, since they are not concrete types.
    for (store::RecordKind kind : {store::RecordKind::StateBased, store::RecordKind::Stateless}) {
        for (const store::RecordTypeDef &type : model.types) {
            if (!type.family && type.kind == kind)
                types.push_back(&type);
        }
    }
    return types;
}

// The concrete record type of a record found through a family.
long ConcreteTypeId(store::Session &engine, const store::RecordTypeDef &type, long dbid) {
    // A family's own id would not tell the caller what the record is, so the store is asked which
    // type owns it; 0 means none was found.
    if (!type.family)
        return type.id;
    const store::RecordTypeDef *member = store::FindTypeOfRecord(engine, dbid);
    return member ? member->id : 0;
}

} // namespace

AdEntityMgr::AdEntityMgr(AdSession *owner) : m_owner(owner) {}

AdEntityMgr::~AdEntityMgr() = default;

AdEntityMgr *AdEntityMgr::Get(AdSessionPtr session) {
    // A null session gives a null manager and not a failure; AdLinkMgr::Get does the same.
    if (!session)
        return nullptr;
    return AdStoreCall([&] {
        // The result is unused, but the call comes first so that any failure for the session is
        // raised before managers are created for it.
        EngineOf(session.get());
        return &ManagersOf(session.get()).entities;
    });
}

AdEntityDefSetPtr AdEntityMgr::GetEntityDefsForSubmit() const {
    return GetSubmitEntityDefs(AdSessionPtr(m_owner));
}

// Returns the type of the first match, not the record's database id. The names are only read,
// although the parameter is not const, and the last parameter is ignored.
long AdEntityMgr::LookupByDisplayName(const wchar_t *displayName, CStringArray &typeNames, int) {
    return AdStoreCall([&]() -> long {
        store::Session &engine = EngineOf(m_owner);
        for (const store::RecordTypeDef *type : SearchedTypes(engine, typeNames)) {
            if (long dbid = store::FindRecordDbId(engine, *type, Wide(displayName)))
                return ConcreteTypeId(engine, *type, dbid);
        }
        return 0;
    });
}

long AdEntityMgr::LookupByDbId(long dbid, CStringArray &typeNames, int) {
    return AdStoreCall([&]() -> long {
        store::Session &engine = EngineOf(m_owner);
        // The owning type is settled first; the searched types then only decide whether that owner
        // is acceptable.
        const store::RecordTypeDef *owner = store::FindTypeOfRecord(engine, dbid);
        if (!owner)
            return 0;
        for (const store::RecordTypeDef *type : SearchedTypes(engine, typeNames)) {
            // Naming a family accepts its members. For an owner with id 7 and a family 20 with
            // members 7 and 9, the record is accepted and the result is 7, not 20.
            bool member =
                type->family && std::find(type->familyMembers.begin(), type->familyMembers.end(),
                                          owner->id) != type->familyMembers.end();
            if (type->id == owner->id || member)
                return owner->id;
        }
        return 0;
    });
}

AdEntityPtr AdEntityMgr::FetchByDbId(long handle, long dbid, int) {
    return AdStoreCall(
        [&] { return lumarc::userdata::LoadRecord(AdSessionPtr(m_owner), handle, dbid); });
}

AdEntityPtr AdEntityMgr::FetchByDisplayName(long handle, const wchar_t *displayName, int) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(m_owner);
        const store::RecordTypeDef *type = engine.Model().FindTypeById(handle);
        // An unknown type and an unknown name both leave 0 here, and the caller then gets an empty
        // pointer.
        long dbid = type ? store::FindRecordDbId(engine, *type, Wide(displayName)) : 0;
        return dbid ? lumarc::userdata::LoadRecord(AdSessionPtr(m_owner), handle, dbid)
                    : AdEntityPtr();
    });
}

AdLink::AdLink(AdParentChildLinkType_t type, long parentId, long childId, long childEntityDefId)
    : m_type(type), m_parentId(parentId), m_childId(childId), m_childEntityDefId(childEntityDefId) {
}

AdLink::~AdLink() = default;

AdParentChildLinkType_t AdLink::GetLinkType() const { return m_type; }

long AdLink::GetParentEntityId() const { return m_parentId; }

long AdLink::GetChildEntityId() const { return m_childId; }

long AdLink::GetChildEntityDefId() const { return m_childEntityDefId; }

AdLinkMgr::AdLinkMgr(AdSession *owner) : m_owner(owner) {}

AdLinkMgr::~AdLinkMgr() = default;

AdLinkMgr *AdLinkMgr::Get(AdSessionPtr session) {
    if (!session)
        return nullptr;
    return AdStoreCall([&] {
        EngineOf(session.get());
        return &ManagersOf(session.get()).links;
    });
}

AdLinkSetPtr AdLinkMgr::GetChildLinks(AdEntityPtr record, AdParentChildLinkType_t type) {
    return AdStoreCall([&] {
        AdLinkSetPtr links(new AdLinkSet());
        // Only duplicate links are listed. Another link type or a null record gives an empty set,
        // never a null one.
        if (!record || type != AD_DUPLICATE_LINK)
            return links;
        // The given record becomes the parent of each link, and each duplicate found the child,
        // together with its record type id.
        for (auto [child, childType] :
             store::DuplicateLinksOf(EngineOf(m_owner), record->GetDbId()))
            links->AddHeld(new AdLink(type, record->GetDbId(), child, childType));
        return links;
    });
}

// Accepts both link types, although GetChildLinks returns entries for duplicate links only.
int AdIsValidParentChildLinkType(AdParentChildLinkType_t type) {
    return type == AD_PARENT_MASTERED_LINK || type == AD_DUPLICATE_LINK ? 1 : 0;
}
