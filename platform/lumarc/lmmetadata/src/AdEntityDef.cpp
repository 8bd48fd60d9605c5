// Record types: their fields, paths, states, actions, forms, hooks and keys, and their design.
#include "AdEntityDef.h"

#include "AdActionDef.h"
#include "AdFieldDef.h"
#include "AdFormDef.h"
#include "AdHookDef.h"
#include "AdSession.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/SchemaDesign.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

// Presents a record type by its id: read methods find the definition in the engine's model through
// Def(), while design methods change the one in the working model through WorkingDef() and then
// call MarkWorkChanged. Fields, paths and states are read through FieldSource, so a family answers
// with those of its first member; actions, forms, hooks and the unique key come from the type
// itself. Objects handed out belong to the session state, and the sets returned hold them by plain
// pointer, so they must not be used after the session has gone.
IMPLEMENT_DYNAMIC(AdEntityDef, AdDataObject)

namespace {

// The function returned refers to the engine and must not outlive it. The Build methods pass it to
// the store so that new definitions get their ids from the engine.
store::DefinitionIds IdsOf(store::Session &engine) {
    return [&engine] { return engine.NewDefinitionId(); };
}

} // namespace

AdEntityDef::AdEntityDef(AdSession *owner, long id) {
    AttachToOwner(owner);
    m_dbId = id;
}

AdEntityDef::~AdEntityDef() = default;

// Looks the type up again on each call, so nothing goes stale in this object when the model
// changes. Keep the reference no longer than the call that needs it.
const store::RecordTypeDef &AdEntityDef::Def() const {
    const store::RecordTypeDef *type = EngineOf(SessionOf()).Model().FindTypeById(m_dbId);
    if (!type)
        store::Fail(store::msg::kUnknownRecordType, {{L"name", std::to_wstring(m_dbId)}});
    return *type;
}

// The definition to edit. Changing it does not mark the revision by itself, so each method that
// edits through it calls MarkWorkChanged afterwards.
store::RecordTypeDef &AdEntityDef::WorkingDef() {
    store::RecordTypeDef *type = EngineOf(SessionOf()).WorkingModel().FindTypeById(m_dbId);
    if (!type)
        store::Fail(store::msg::kUnknownRecordType, {{L"name", std::to_wstring(m_dbId)}});
    return *type;
}

namespace {

// The record type whose fields a type offers: a family offers its first member's.
const store::RecordTypeDef &FieldSource(const store::Session &engine,
                                        const store::RecordTypeDef &type) {
    // A family with members 12 and 15 is answered with type 12. A plain type, a family without
    // members, or one whose first member is not in the model is answered with the type itself, so
    // callers always get a usable definition.
    if (!type.family || type.familyMembers.empty())
        return type;
    const store::RecordTypeDef *member = engine.Model().FindTypeById(type.familyMembers.front());
    return member ? *member : type;
}

} // namespace

CString AdEntityDef::GetName() const {
    return AdStoreCall([&] { return Text(Def().name); });
}

AdEntityType_t AdEntityDef::GetType() const {
    return AdStoreCall([&] { return static_cast<AdEntityType_t>(Def().kind); });
}

BOOL AdEntityDef::IsType(AdEntityType_t type) const { return GetType() == type ? TRUE : FALSE; }

BOOL AdEntityDef::IsFamily() const {
    return AdStoreCall([&] { return Def().family ? TRUE : FALSE; });
}

BOOL AdEntityDef::IsSystemOwned() const {
    return AdStoreCall([&] { return Def().systemOwned ? TRUE : FALSE; });
}

AdEntityDefSetPtr AdEntityDef::GetFamilyMembers() const {
    return AdStoreCall([&] {
        AdEntityDefSetPtr set(new AdEntityDefSet());
        for (long memberId : Def().familyMembers) {
            // Members that the session's schema does not have are left out, so the set can be
            // shorter than the list of ids.
            if (AdEntityDef *member = SessionOf()->State().EntityDef(memberId))
                set->Add(member);
        }
        return set;
    });
}

// Counts the set actually built, so the number agrees with what GetFamilyMembers returns, skipped
// members excluded.
int AdEntityDef::NumFamilyMembers() const { return GetFamilyMembers()->GetLength(); }

void AdEntityDef::GetFamilyMemberNames(CStringArray &names) const {
    names.RemoveAll();
    AdEntityDefSetPtr members = GetFamilyMembers();
    // Items need no null check, as GetFamilyMembers adds only members it has found.
    for (int i = 0; i < members->GetLength(); ++i)
        names.Add(members->GetItem(i)->GetName());
}

AdFieldPath *AdEntityDef::GetFieldPath(const wchar_t *path, int) const {
    return AdStoreCall([&]() -> AdFieldPath * {
        if (!path || !*path)
            return nullptr;
        const store::RecordTypeDef &source = FieldSource(EngineOf(SessionOf()), Def());
        // The path is registered under the source type's id, so a family and its first member
        // share one path object for the same text.
        return SessionOf()->State().FieldPath(source.id, Wide(path));
    });
}

AdFieldPathSetPtr AdEntityDef::GetLocalFieldPaths(int includeSystem, int) const {
    return AdStoreCall([&] {
        AdFieldPathSetPtr set(new AdFieldPathSet());
        const store::RecordTypeDef &source = FieldSource(EngineOf(SessionOf()), Def());
        for (const store::FieldDef &field : source.fields) {
            // System fields are listed only when includeSystem is not 0; NumFieldPaths passes the
            // same flag on, so its count matches this list.
            if (field.system && !includeSystem)
                continue;
            set->Add(SessionOf()->State().FieldPath(source.id, field.name));
        }
        return set;
    });
}

int AdEntityDef::NumFieldPaths(int includeSystem, int reserved) const {
    return GetLocalFieldPaths(includeSystem, reserved)->GetLength();
}

AdFieldPathSetPtr AdEntityDef::GetTrendFieldPaths() const {
    return AdStoreCall([&] {
        AdFieldPathSetPtr set(new AdFieldPathSet());
        const store::RecordTypeDef &source = FieldSource(EngineOf(SessionOf()), Def());
        // The state field goes first, ahead of its place in the definition, and the date fields
        // follow in definition order. Fields Opened (date), Title (text), State and Closed (date)
        // give State, Opened, Closed.
        if (const store::FieldDef *state = source.StateField())
            set->Add(SessionOf()->State().FieldPath(source.id, state->name));
        for (const store::FieldDef &field : source.fields) {
            if (field.type == store::FieldType::DateTime)
                set->Add(SessionOf()->State().FieldPath(source.id, field.name));
        }
        return set;
    });
}

AdFieldDef *AdEntityDef::GetFieldDef(const wchar_t *name, int byDbName) const {
    return LookupFieldDef(name, byDbName);
}

AdFieldDef *AdEntityDef::LookupFieldDef(const wchar_t *name, int byDbName) const {
    return AdStoreCall([&]() -> AdFieldDef * {
        const store::RecordTypeDef &source = FieldSource(EngineOf(SessionOf()), Def());
        // The field name has precedence: the database name is tried only when no field has that
        // name and byDbName is set. A field whose name equals another's database name is therefore
        // the one found. No match gives null.
        const store::FieldDef *field = source.FindField(Wide(name));
        if (!field && byDbName)
            field = source.FindFieldByDbName(Wide(name));
        return field ? SessionOf()->State().FieldDef(field->id) : nullptr;
    });
}

AdFieldDefSetPtr AdEntityDef::GetFieldDefs(const wchar_t *filter) const {
    return AdStoreCall([&] {
        AdFieldDefSetPtr set(new AdFieldDefSet());
        const store::RecordTypeDef &source = FieldSource(EngineOf(SessionOf()), Def());
        for (const store::FieldDef &field : source.fields) {
            // The filter is one whole field name, compared by the store's rule, and not a pattern.
            // Null or empty text lets every field through.
            if (filter && *filter && !store::NamesEqual(field.name, filter))
                continue;
            set->Add(SessionOf()->State().FieldDef(field.id));
        }
        return set;
    });
}

int AdEntityDef::NumFieldDefs() const { return GetFieldDefs()->GetLength(); }

AdFieldDef *AdEntityDef::GetDbIdFieldDef() const {
    return AdStoreCall([&]() -> AdFieldDef * {
        // The field is recognised by its type, whatever its name, and the first one found is
        // returned.
        for (const store::FieldDef &field : FieldSource(EngineOf(SessionOf()), Def()).fields) {
            if (field.type == store::FieldType::DbId)
                return SessionOf()->State().FieldDef(field.id);
        }
        return nullptr;
    });
}

AdFieldDef *AdEntityDef::GetStateFieldDef() const {
    return AdStoreCall([&]() -> AdFieldDef * {
        const store::FieldDef *state = FieldSource(EngineOf(SessionOf()), Def()).StateField();
        return state ? SessionOf()->State().FieldDef(state->id) : nullptr;
    });
}

void AdEntityDef::GetAttachmentFieldDefNames(CStringArray &names) const {
    names.RemoveAll();
    AdStoreCall([&] {
        for (const store::FieldDef &field : FieldSource(EngineOf(SessionOf()), Def()).fields) {
            if (field.type == store::FieldType::AttachmentList)
                names.Add(Text(field.name));
        }
    });
}

AdFieldDefSetPtr AdEntityDef::GetUniqueKeyFieldDefs() const {
    return AdStoreCall([&] {
        AdFieldDefSetPtr set(new AdFieldDefSet());
        // The key is read from this type and not from FieldSource, so a family answers with its
        // own key. The fields keep the order of the key, and ids without a field object are left
        // out.
        for (long fieldId : Def().uniqueKey) {
            if (AdFieldDef *field = SessionOf()->State().FieldDef(fieldId))
                set->Add(field);
        }
        return set;
    });
}

int AdEntityDef::NumUniqueKeyFieldDefs() const { return GetUniqueKeyFieldDefs()->GetLength(); }

void AdEntityDef::GetUniqueKeyFieldDefLabels(CStringArray &labels) const {
    labels.RemoveAll();
    AdFieldDefSetPtr fields = GetUniqueKeyFieldDefs();
    // The labels are the names of the key fields, in key order.
    for (int i = 0; i < fields->GetLength(); ++i)
        labels.Add(fields->GetItem(i)->GetName());
}

void AdEntityDef::AddUniqueKey(const wchar_t *fieldName, int sequence) {
    AdStoreCall([&] {
        store::AddUniqueKeyField(WorkingDef(), Wide(fieldName), sequence);
        // Marked only after the store has accepted the field; if it refuses, the exception leaves
        // first and the changed flag stays as it was. The other design methods keep the same
        // order.
        EngineOf(SessionOf()).MarkWorkChanged();
    });
}

void AdEntityDef::ClearUniqueKey() {
    AdStoreCall([&] {
        store::ClearUniqueKey(WorkingDef());
        EngineOf(SessionOf()).MarkWorkChanged();
    });
}

AdStateDefSetPtr AdEntityDef::GetStateDefs(int, void *) const {
    return AdStoreCall([&] {
        AdStateDefSetPtr set(new AdStateDefSet());
        // States follow FieldSource, while GetActionDefs below reads the type itself. For a
        // family, the two lists can thus come from different definitions.
        for (const store::StateDef &state : FieldSource(EngineOf(SessionOf()), Def()).states)
            set->Add(SessionOf()->State().StateDef(state.id));
        return set;
    });
}

AdActionDefSetPtr AdEntityDef::GetActionDefs() const {
    return AdStoreCall([&] {
        AdActionDefSetPtr set(new AdActionDefSet());
        for (const store::ActionDef &action : Def().actions)
            set->Add(SessionOf()->State().ActionDef(action.id));
        return set;
    });
}

AdActionDef *AdEntityDef::LookupActionDef(AdActionType_t kind) const {
    return AdStoreCall([&]() -> AdActionDef * {
        // The number is passed on as an action kind unchecked, and a kind this type has no action
        // for gives null.
        const store::ActionDef *action =
            Def().FindActionByKind(static_cast<store::ActionKind>(kind));
        return action ? SessionOf()->State().ActionDef(action->id) : nullptr;
    });
}

AdActionDef *AdEntityDef::LookupActionDef(const wchar_t *name) const {
    return AdStoreCall([&]() -> AdActionDef * {
        const store::ActionDef *action = Def().FindAction(Wide(name));
        return action ? SessionOf()->State().ActionDef(action->id) : nullptr;
    });
}

AdActionDef *AdEntityDef::BuildActionDef(const wchar_t *name, AdActionType_t kind) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        const store::ActionDef &action = store::AddAction(WorkingDef(), IdsOf(engine), Wide(name),
                                                          static_cast<store::ActionKind>(kind));
        // The id is taken out while the reference into the working model is fresh; the steps after
        // it work from the id alone. The object returned is the session's own for that id, the
        // same one later lookups give.
        long id = action.id;
        engine.MarkWorkChanged();
        return SessionOf()->State().ActionDef(id);
    });
}

AdFormDef *AdEntityDef::GetDefaultFormDef() const {
    return AdStoreCall([&]() -> AdFormDef * {
        const store::RecordTypeDef &type = Def();
        // The form named as default wins; without one (id 0) the first form stands in. With
        // defaultFormId 0 and forms 31 and 32 the answer is form 31, and a type without forms
        // gives null.
        if (type.defaultFormId)
            return SessionOf()->State().FormDef(type.defaultFormId);
        return type.forms.empty() ? nullptr : SessionOf()->State().FormDef(type.forms.front().id);
    });
}

AdFormDefSetPtr AdEntityDef::GetFormDefs() const {
    return AdStoreCall([&] {
        AdFormDefSetPtr set(new AdFormDefSet());
        for (const store::FormDef &form : Def().forms)
            set->Add(SessionOf()->State().FormDef(form.id));
        return set;
    });
}

AdFieldDef *AdEntityDef::BuildFieldDef(const wchar_t *name, AdFieldType_t type, int) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        const store::FieldDef &field = store::AddField(WorkingDef(), IdsOf(engine), Wide(name),
                                                       static_cast<store::FieldType>(type));
        // As in BuildActionDef, only the id is carried past this point, and the field object is
        // fetched from the session by it.
        long id = field.id;
        engine.MarkWorkChanged();
        return SessionOf()->State().FieldDef(id);
    });
}

void AdEntityDef::UnbuildFieldDef(const wchar_t *name) {
    AdStoreCall([&] {
        store::RemoveField(WorkingDef(), Wide(name));
        EngineOf(SessionOf()).MarkWorkChanged();
    });
}

void AdEntityDef::RepairMissingStatusDefs() {
    AdStoreCall([&] {
        // The revision counts as changed after this call even when no behaviour was missing.
        store::RepairMissingStateBehaviours(WorkingDef());
        EngineOf(SessionOf()).MarkWorkChanged();
    });
}

// For callers that can do without the hook: an unknown name gives null, where GetHookDef fails.
AdHookDef *AdEntityDef::LookupHookDef(const wchar_t *name) const {
    return AdStoreCall([&]() -> AdHookDef * {
        const store::HookDef *hook = Def().FindHook(Wide(name));
        return hook ? SessionOf()->State().HookDef(hook->id) : nullptr;
    });
}

AdHookDef *AdEntityDef::GetHookDef(const wchar_t *name) const {
    return AdStoreCall([&] {
        const store::RecordTypeDef &type = Def();
        const store::HookDef *hook = type.FindHook(Wide(name));
        // The failure names both the record type and the hook. The definition is kept in type so
        // that its name is at hand for the message.
        if (!hook)
            store::Fail(store::msg::kUnknownHook,
                        {{L"record_type", type.name}, {L"hook", Wide(name)}});
        return SessionOf()->State().HookDef(hook->id);
    });
}

AdHookDef *AdEntityDef::BuildHookDef(const wchar_t *name, int kind) {
    return AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        const store::HookDef &hook = store::AddHook(WorkingDef(), IdsOf(engine), Wide(name), kind);
        // The id is read before anything else touches the model, and the hook object is then
        // fetched by it.
        long id = hook.id;
        engine.MarkWorkChanged();
        return SessionOf()->State().HookDef(id);
    });
}

void AdEntityDef::UnbuildHookDef(const wchar_t *name) {
    AdStoreCall([&] {
        // A failure in RemoveHook skips the mark, so a refused removal does not count as a change.
        store::RemoveHook(WorkingDef(), Wide(name));
        EngineOf(SessionOf()).MarkWorkChanged();
    });
}
