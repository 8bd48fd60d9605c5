// Fields and field paths.
#include "AdFieldDef.h"

#include "AdEntityDef.h"
#include "AdSession.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Record.h"

using lumarc::metadata::EngineOf;
using lumarc::metadata::Text;
using lumarc::metadata::Wide;
namespace store = lumarc::store;

// Presents schema fields, and dotted paths of fields, as objects attached to a session. An
// AdFieldDef holds just a database id: its getters resolve that id in the engine's model on each
// call through Def(), while its setters edit the working model through WorkingDef() and then mark
// the work changed. Store access runs inside AdStoreCall, and related definitions are obtained
// from the session's State() instead of being built here. A path keeps its starting record type,
// its text and the id of a field, and grows by following reference fields.
IMPLEMENT_DYNAMIC(AdFieldDef, AdDataObject)
IMPLEMENT_DYNAMIC(AdFieldPath, AdSessionObject)

AdFieldDef::AdFieldDef(AdSession *owner, long id) {
    AttachToOwner(owner);
    m_dbId = id;
}

AdFieldDef::~AdFieldDef() = default;

// Ends in store::Fail when the id is not in the model; the failure carries the id as text, since
// there is no definition to take a name from. Callers use the reference within the same
// AdStoreCall and do not keep it.
const store::FieldDef &AdFieldDef::Def() const {
    const store::FieldDef *field = EngineOf(SessionOf()).Model().FindFieldById(m_dbId);
    if (!field)
        store::Fail(store::msg::kUnknownField,
                    {{L"record_type", L""}, {L"field", std::to_wstring(m_dbId)}});
    return *field;
}

// The lookup by id serves only to learn the record type and the field's name; the editable field
// is then taken from that type by name. A missing field and a missing record type both end in the
// same failure.
store::FieldDef &AdFieldDef::WorkingDef() {
    store::SchemaModel &model = EngineOf(SessionOf()).WorkingModel();
    const store::FieldDef *field = model.FindFieldById(m_dbId);
    store::RecordTypeDef *type = field ? model.FindTypeById(field->recordTypeId) : nullptr;
    if (!type)
        store::Fail(store::msg::kUnknownField,
                    {{L"record_type", L""}, {L"field", std::to_wstring(m_dbId)}});
    return *type->FindField(field->name);
}

CString AdFieldDef::GetName() const {
    return AdStoreCall([&] { return Text(Def().name); });
}

AdFieldType_t AdFieldDef::GetFieldType() const {
    return AdStoreCall([&] { return static_cast<AdFieldType_t>(Def().type); });
}

AdEntityDef *AdFieldDef::GetEntityDef() const {
    return AdStoreCall([&] { return SessionOf()->State().EntityDef(Def().recordTypeId); });
}

AdEntityDef *AdFieldDef::GetReferenceEntityDef() const { return LookupReferenceEntityDef(); }

AdEntityDef *AdFieldDef::LookupReferenceEntityDef() const {
    return AdStoreCall([&]() -> AdEntityDef * {
        const store::FieldDef &field = Def();
        // An id of 0 means that the field refers to no record type, so the answer is null without
        // a lookup.
        if (!field.referenceTypeId)
            return nullptr;
        return SessionOf()->State().EntityDef(field.referenceTypeId);
    });
}

void AdFieldDef::SetReferenceEntityDef(AdEntityDef *entityDef) {
    AdStoreCall([&] {
        // Null clears the reference by storing 0, the value LookupReferenceEntityDef reads as
        // none.
        WorkingDef().referenceTypeId = entityDef ? entityDef->GetDbId() : 0;
        // Comes after the edit, so a failed lookup in WorkingDef() does not mark the work as
        // changed.
        EngineOf(SessionOf()).MarkWorkChanged();
    });
}

long AdFieldDef::GetMaxLength() const {
    return AdStoreCall([&] { return Def().maxLength; });
}

void AdFieldDef::SetMaxLength(long length) {
    AdStoreCall([&] {
        WorkingDef().maxLength = length;
        EngineOf(SessionOf()).MarkWorkChanged();
    });
}

AdRequiredness_t AdFieldDef::GetRequiredness() const {
    return AdStoreCall([&] { return static_cast<AdRequiredness_t>(Def().requiredness); });
}

BOOL AdFieldDef::IsChoiceListDefined() const {
    return AdStoreCall([&] { return Def().listId ? TRUE : FALSE; });
}

void AdFieldDef::GetChoiceList(CStringArray &members) const {
    // Cleared ahead of the store call, so a field without a list, or a failed lookup, does not
    // leave old entries in the caller's array.
    members.RemoveAll();
    AdStoreCall([&] {
        store::Session &engine = EngineOf(SessionOf());
        const store::ListDef *list = engine.Model().FindListById(Def().listId);
        // Members are read only away from the repository; on it, even a field with a list gives an
        // empty array.
        if (!list || engine.OnRepository())
            return;
        for (const std::wstring &member : store::ListMembers(engine, list->name))
            members.Add(Text(member));
    });
}

BOOL AdFieldDef::IsVisible() const {
    return AdStoreCall([&] { return Def().visible ? TRUE : FALSE; });
}

BOOL AdFieldDef::IsSystem() const {
    return AdStoreCall([&] { return Def().system ? TRUE : FALSE; });
}

CString AdFieldDef::GetDbName() const {
    return AdStoreCall([&] { return Text(Def().dbName); });
}

AdFieldPath::AdFieldPath(AdSession *owner, long typeId, const CString &path, long fieldId)
    : m_typeId(typeId), m_path(path), m_fieldId(fieldId) {
    AttachToOwner(owner);
}

AdFieldPath::~AdFieldPath() = default;

CString AdFieldPath::GetName() const { return m_path; }

AdFieldDef *AdFieldPath::GetFieldDef() const {
    return AdStoreCall([&] { return SessionOf()->State().FieldDef(m_fieldId); });
}

AdEntityDef *AdFieldPath::GetEntityDef() const {
    return AdStoreCall([&] { return SessionOf()->State().EntityDef(m_typeId); });
}

// Gives an empty set, not null, when the field is missing, is not a reference of either kind, or
// has no resolvable target type.
AdFieldPathSetPtr AdFieldPath::GetSubPaths(int includeSystem) const {
    return AdStoreCall([&] {
        AdFieldPathSetPtr set(new AdFieldPathSet());
        store::Session &engine = EngineOf(SessionOf());
        const store::FieldDef *field = engine.Model().FindFieldById(m_fieldId);
        if (!field || (field->type != store::FieldType::Reference &&
                       field->type != store::FieldType::ReferenceList))
            return set;
        const store::RecordTypeDef *target = engine.Model().FindTypeById(field->referenceTypeId);
        if (!target)
            return set;
        for (const store::FieldDef &next : target->fields) {
            if (next.system && !includeSystem)
                continue;
            // The new text is this path, a dot and the target's field name, so "owner" and "name"
            // give "owner.name". It is resolved from the original starting type m_typeId, not from
            // the target, and a path that comes back null is left out.
            if (AdFieldPath *path =
                    SessionOf()->State().FieldPath(m_typeId, Wide(m_path) + L"." + next.name))
                set->Add(path);
        }
        return set;
    });
}

// Builds the whole set to count it, so the number matches GetSubPaths for the same flag and costs
// as much.
int AdFieldPath::NumSubPaths(int includeSystem) const {
    return GetSubPaths(includeSystem)->GetLength();
}
