// Actions and states of record types.
#include "AdActionDef.h"

#include "AdEntityDef.h"
#include "AdSession.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
namespace store = lumarc::store;

// Action and state objects carry just their session and a definition id; the getters find the
// definition in the engine's model through Def() on each call, so answers follow the model as it
// stands then. An id the model does not have makes Def() fail, and AdStoreCall turns that into the
// platform's exception. Related states and record types are fetched from the session state, which
// keeps one object per definition.
IMPLEMENT_DYNAMIC(AdActionDef, AdDataObject)
IMPLEMENT_DYNAMIC(AdStateDef, AdDataObject)

AdActionDef::AdActionDef(AdSession *owner, long id) {
    AttachToOwner(owner);
    m_dbId = id;
}

AdActionDef::~AdActionDef() = default;

// The reference points into the engine's model, so use it within the call and do not keep it.
const store::ActionDef &AdActionDef::Def() const {
    const store::ActionDef *action = EngineOf(SessionOf()).Model().FindActionById(m_dbId);
    // With no definition found the record type is not known either, so the message carries an
    // empty type and the id as text.
    if (!action)
        store::Fail(store::msg::kUnknownAction,
                    {{L"record_type", L""}, {L"action", std::to_wstring(m_dbId)}});
    return *action;
}

CString AdActionDef::GetName() const {
    return AdStoreCall([&] { return Text(Def().name); });
}

AdActionType_t AdActionDef::GetType() const {
    return AdStoreCall([&] { return static_cast<AdActionType_t>(Def().kind); });
}

CString AdActionDef::GetLabel() const {
    return AdStoreCall([&] {
        const store::ActionDef &action = Def();
        // An action without a label shows its name.
        return Text(action.label.empty() ? action.name : action.label);
    });
}

CString AdActionDef::GetDescription() const {
    return AdStoreCall([&] { return Text(Def().description); });
}

BOOL AdActionDef::HasDestStateDef() const {
    return AdStoreCall([&] { return Def().destStateId ? TRUE : FALSE; });
}

AdStateDef *AdActionDef::GetDestStateDef() const {
    return AdStoreCall([&]() -> AdStateDef * {
        // Id 0 stands for an action that leads to no particular state, which gives null.
        long dest = Def().destStateId;
        return dest ? SessionOf()->State().StateDef(dest) : nullptr;
    });
}

AdEntityDef *AdActionDef::GetEntityDef() const {
    return AdStoreCall([&] { return SessionOf()->State().EntityDef(Def().recordTypeId); });
}

AdStateDef::AdStateDef(AdSession *owner, long id) {
    AttachToOwner(owner);
    m_dbId = id;
}

AdStateDef::~AdStateDef() = default;

const store::StateDef &AdStateDef::Def() const {
    const store::StateDef *state = EngineOf(SessionOf()).Model().FindStateById(m_dbId);
    if (!state)
        store::Fail(store::msg::kUnknownState,
                    {{L"record_type", L""}, {L"state", std::to_wstring(m_dbId)}});
    return *state;
}

CString AdStateDef::GetName() const {
    return AdStoreCall([&] { return Text(Def().name); });
}

AdEntityDef *AdStateDef::GetEntityDef() const {
    return AdStoreCall([&] { return SessionOf()->State().EntityDef(Def().recordTypeId); });
}
