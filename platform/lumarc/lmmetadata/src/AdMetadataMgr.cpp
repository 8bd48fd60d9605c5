// The metadata manager, the master-data manager's session part, and record id blocks.
#include "AdMetadataMgr.h"

#include "AdEntityDef.h"
#include "AdFieldDef.h"
#include "AdFormDef.h"
#include "AdHookDef.h"
#include "AdSession.h"

#include <PdDatabase.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Record.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
namespace store = lumarc::store;

// Looks up definitions by id, display ids and the working master's UUID for a session, and
// reserves and composes record ids. Both managers come from the session's State() through their
// Get methods and then reach the session through m_owner, a plain pointer, so they must not be
// used after the session is gone. AdDbIdMgr stands apart: it works on a raw connection and plain
// numbers.
AdMetadataMgr::AdMetadataMgr(AdSession *owner) : m_owner(owner) {}

AdMetadataMgr::~AdMetadataMgr() = default;

AdMetadataMgr *AdMetadataMgr::Get(AdSessionPtr session) {
    // A missing session gives null here, before EngineOf can be asked about it.
    if (!session)
        return nullptr;
    return AdStoreCall([&] {
        EngineOf(session.get());
        return session->State().MetadataMgr();
    });
}

CString AdMetadataMgr::DbIdToStringId(AdSessionPtr session, long dbid) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(session.get());
        // A record whose type can be found is shown by that type's reference display; otherwise
        // the engine's plain display id is used, so an unknown type is not a failure here.
        if (const store::RecordTypeDef *type = store::FindTypeOfRecord(engine, dbid))
            return Text(store::ReferenceDisplay(engine, *type, dbid));
        return Text(engine.DisplayIdOf(dbid));
    });
}

AdEntityDefSetPtr AdMetadataMgr::GetEntityDefsAndFamilies() const {
    return AdStoreCall([&] {
        AdEntityDefSetPtr set(new AdEntityDefSet());
        for (const store::RecordTypeDef &type : EngineOf(m_owner).Model().types) {
            // Families stay in and system-owned types drop out, the reverse of the free function
            // GetEntityDefs. Types without a name are skipped as well.
            if (type.systemOwned || type.name.empty())
                continue;
            set->Add(m_owner->State().EntityDef(type.id));
        }
        return set;
    });
}

AdFieldDef *AdMetadataMgr::GetFieldDefById(long id) const {
    return AdStoreCall([&] { return m_owner->State().FieldDef(id); });
}

AdEntityDef *AdMetadataMgr::GetEntityDefById(long id) const {
    return AdStoreCall([&] { return m_owner->State().EntityDef(id); });
}

AdListDef *AdMetadataMgr::GetListDefById(long id) const {
    return AdStoreCall([&] { return m_owner->State().ListDef(id); });
}

AdFormDef *AdMetadataMgr::GetFormDefById(long id) const {
    return AdStoreCall([&] { return m_owner->State().FormDef(id); });
}

AdScriptDef *AdMetadataMgr::GetScriptDefById(long id) const {
    return AdStoreCall([&] {
        AdScriptDef *script = m_owner->State().ScriptDef(id);
        // Unlike the other lookups by id, this one turns null into a failure. Only the id is
        // known, so the record type in the message stays blank.
        if (!script)
            store::Fail(store::msg::kUnknownHook,
                        {{L"record_type", L""}, {L"hook", std::to_wstring(id)}});
        return script;
    });
}

AdMasterdataMgr::AdMasterdataMgr(AdSession *owner) : m_owner(owner) {}

AdMasterdataMgr::~AdMasterdataMgr() = default;

AdMasterdataMgr *AdMasterdataMgr::Get(AdSessionPtr session) {
    if (!session)
        return nullptr;
    return AdStoreCall([&] {
        EngineOf(session.get());
        return session->State().MasterdataMgr();
    });
}

CString AdMasterdataMgr::GetWorkingMasterUUID() const {
    return AdStoreCall([&] {
        const store::ReplicaEntry *master = EngineOf(m_owner).WorkingMaster();
        // Having no working master is reported as an empty string, not as a failure.
        return master ? Text(master->uuid) : CString();
    });
}

void AdDbIdMgr::GenerateAuxEntityIds(PdDatabase *connection, long count, long &site,
                                     long &objectId) {
    AdStoreCall([&] {
        if (!connection)
            store::Fail(store::msg::kNotLoggedOn);
        // Reserves all count numbers in one call but hands back only the site and the first
        // number, so the caller must remember the count. The outputs are set after the
        // reservation, so they keep their old values if it throws.
        auto [siteNumber, first] = store::ReserveLocalObjectNumbers(connection->GetHandle(), count);
        site = siteNumber;
        objectId = first;
    });
}

long AdDbIdMgr::BuildDbIdFromSiteAndObjectId(long site, long objectId) {
    return store::MakeDbId(static_cast<int>(site), objectId);
}
