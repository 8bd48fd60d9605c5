// The designer's operations on a schema model and the check of a revision.
#include "lumarc/store/SchemaDesign.h"

#include "lumarc/text.h"

#include <algorithm>

namespace lumarc::store {
namespace {

// Edits a schema model in memory and checks the result. Each function that adds a named definition
// first refuses a blank name and one already in use, then takes an id from the caller's generator,
// appends the definition and returns a reference to the stored element. Checks come before the
// append, so a failed add leaves the model as it was. Removals either refuse while something still
// refers to the target or take its dependents along. The edits do not insist on a complete schema
// at every step; ValidateSchema looks for gaps across the whole model afterwards.
void RequireName(const std::wstring &name) {
    if (name.empty() || name.find_first_not_of(L" \t") == std::wstring::npos)
        Fail(msg::kReservedName, {{L"name", name}});
}

// System fields start out read-only and carry the system flag, which is what makes RemoveField
// refuse them later.
FieldDef MakeSystemField(const DefinitionIds &ids, long typeId, const wchar_t *name,
                         const wchar_t *dbName, FieldType type) {
    FieldDef field;
    field.id = ids();
    field.recordTypeId = typeId;
    field.name = name;
    field.dbName = dbName;
    field.type = type;
    field.requiredness = Requiredness::ReadOnly;
    field.system = true;
    return field;
}

// The caller must pass a name that is already folded. The state column is reserved just for
// state-based types, so a stateless type may use that name for a field of its own.
bool IsReservedColumn(const RecordTypeDef &type, const std::wstring &folded) {
    static const wchar_t *const kAlways[] = {kDbIdColumn, kDisplayIdColumn, kMastershipColumn,
                                             kRowVersionColumn};
    for (const wchar_t *column : kAlways) {
        if (folded == column)
            return true;
    }
    return type.kind == RecordKind::StateBased && folded == kStateColumn;
}

// Turns a state name into its id and fails on an unknown one, so callers never store a dangling
// id.
long StateIdOf(const RecordTypeDef &type, const std::wstring &stateName) {
    const StateDef *state = type.FindState(stateName);
    if (!state)
        Fail(msg::kUnknownState, {{L"record_type", type.name}, {L"state", stateName}});
    return state->id;
}

} // namespace

// Derives a column name that is unique within the type. "Due Date" becomes "Due_Date"; if that is
// taken, "Due_Date_1" is tried, then "Due_Date_2", and so on.
std::wstring MakeFieldDbName(const RecordTypeDef &type, const std::wstring &fieldName) {
    std::wstring base;
    for (wchar_t c : fieldName) {
        // The ranges are spelled out so that just ASCII letters and digits survive, whatever the
        // locale. Other characters become one underscore each, so names that differ only in such
        // characters end up with the same base and are told apart by the suffix.
        bool keep = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                    (c >= L'0' && c <= L'9') || c == L'_';
        base += keep ? c : L'_';
    }
    // A column name must not be empty or begin with a digit: "2nd owner" turns into "f_2nd_owner".
    if (base.empty() || (base[0] >= L'0' && base[0] <= L'9'))
        base = L"f_" + base;
    std::wstring candidate = base;
    for (int suffix = 1;; ++suffix) {
        std::wstring folded = text::FoldCase(candidate);
        // Both sides are folded because SQL column names ignore case; "Owner" and "OWNER" in one
        // table would collide.
        bool taken = IsReservedColumn(type, folded) ||
                     std::any_of(type.fields.begin(), type.fields.end(), [&](const FieldDef &f) {
                         return text::FoldCase(f.dbName) == folded;
                     });
        if (!taken)
            return candidate;
        // The suffix is added to the base, not to the last candidate, so numbers do not pile up as
        // "_1_2".
        candidate = base + L"_" + std::to_wstring(suffix);
    }
}

// The new type already holds its system fields when it is returned. The reference is to the
// element inside the model, so changes made through it are changes to the model.
RecordTypeDef &AddRecordType(SchemaModel &model, const DefinitionIds &ids, const std::wstring &name,
                             RecordKind kind) {
    RequireName(name);
    if (IsReservedTableName(name))
        Fail(msg::kReservedName, {{L"name", name}});
    if (model.FindType(name))
        Fail(msg::kNameInUse, {{L"name", name}});
    RecordTypeDef type;
    // The type's id has to be drawn before the fields are built, as each of them records it. With
    // a generator counting from 100, a state-based type gets 100 and its five fields 101 to 105; a
    // stateless one has four fields.
    type.id = ids();
    type.name = name;
    type.kind = kind;
    type.fields.push_back(MakeSystemField(ids, type.id, kDbIdField, kDbIdColumn, FieldType::DbId));
    type.fields.push_back(
        MakeSystemField(ids, type.id, kDisplayIdField, kDisplayIdColumn, FieldType::DisplayId));
    if (kind == RecordKind::StateBased)
        type.fields.push_back(
            MakeSystemField(ids, type.id, kStateField, kStateColumn, FieldType::State));
    type.fields.push_back(
        MakeSystemField(ids, type.id, kMastershipField, kMastershipColumn, FieldType::Mastership));
    // The history field has no column of its own, so its field name also serves as its database
    // name.
    type.fields.push_back(
        MakeSystemField(ids, type.id, kHistoryField, kHistoryField, FieldType::History));
    model.types.push_back(std::move(type));
    return model.types.back();
}

// A family groups existing record types. Members are given by name but kept by id, so renaming a
// member later does not break the link.
RecordTypeDef &AddFamily(SchemaModel &model, const DefinitionIds &ids, const std::wstring &name,
                         const std::vector<std::wstring> &members) {
    RequireName(name);
    if (IsReservedTableName(name))
        Fail(msg::kReservedName, {{L"name", name}});
    if (model.FindType(name))
        Fail(msg::kNameInUse, {{L"name", name}});
    RecordTypeDef family;
    family.id = ids();
    family.name = name;
    family.family = true;
    family.submittable = false;
    for (const std::wstring &member : members) {
        const RecordTypeDef *type = model.FindType(member);
        // A family cannot be a member of another family; it is reported like an unknown type.
        if (!type || type->family)
            Fail(msg::kUnknownRecordType, {{L"name", member}});
        family.familyMembers.push_back(type->id);
        family.kind = type->kind;
    }
    model.types.push_back(std::move(family));
    return model.types.back();
}

// Refuses system types and types that something else still points to, instead of cleaning up those
// references.
void RemoveRecordType(SchemaModel &model, const std::wstring &name) {
    RecordTypeDef *type = model.FindType(name);
    if (!type)
        Fail(msg::kUnknownRecordType, {{L"name", name}});
    if (type->systemKind != kNotSystem)
        Fail(msg::kSystemDefinition, {{L"name", type->name}});
    // The id is copied because the erase below shifts elements, after which the type pointer no
    // longer stands for the same type.
    long id = type->id;
    for (const RecordTypeDef &other : model.types) {
        // References a type makes to itself do not block its removal, since they disappear with
        // it.
        if (other.id == id)
            continue;
        bool refers = std::any_of(other.fields.begin(), other.fields.end(),
                                  [&](const FieldDef &f) { return f.referenceTypeId == id; });
        // Membership in a family counts as a reference too, and the message names the first type
        // or family found holding one.
        refers = refers || std::find(other.familyMembers.begin(), other.familyMembers.end(), id) !=
                               other.familyMembers.end();
        if (refers)
            Fail(msg::kCannotDeleteReferenced, {{L"record_type", type->name}, {L"by", other.name}});
    }
    model.types.erase(std::remove_if(model.types.begin(), model.types.end(),
                                     [&](const RecordTypeDef &t) { return t.id == id; }),
                      model.types.end());
}

// Adds a field of the designer's choosing; its column name is derived from the field name.
FieldDef &AddField(RecordTypeDef &type, const DefinitionIds &ids, const std::wstring &name,
                   FieldType fieldType) {
    RequireName(name);
    int kind = static_cast<int>(fieldType);
    // The check relies on the numeric order of the enum: values below ShortText or above
    // AttachmentList are refused. Reordering the enumerators changes what can be added here.
    if (kind < static_cast<int>(FieldType::ShortText) ||
        kind > static_cast<int>(FieldType::AttachmentList))
        Fail(msg::kInvalidFieldType, {{L"field", name}, {L"type", std::to_wstring(kind)}});
    if (type.FindField(name))
        Fail(msg::kNameInUse, {{L"name", name}});
    FieldDef field;
    field.id = ids();
    field.recordTypeId = type.id;
    field.name = name;
    field.type = fieldType;
    field.dbName = MakeFieldDbName(type, name);
    // Only short text gets a length here; other types keep the default of FieldDef.
    if (fieldType == FieldType::ShortText)
        field.maxLength = 254;
    type.fields.push_back(std::move(field));
    return type.fields.back();
}

// Takes the field out of the unique key and drops the hooks it owns before erasing it, so neither
// is left pointing to a missing id.
void RemoveField(RecordTypeDef &type, const std::wstring &name) {
    const FieldDef *field = type.FindField(name);
    if (!field)
        Fail(msg::kUnknownField, {{L"record_type", type.name}, {L"field", name}});
    if (field->system)
        Fail(msg::kSystemDefinition, {{L"name", field->name}});
    // Copied up front because the field pointer must not be used once the fields have been erased
    // from.
    long id = field->id;
    type.uniqueKey.erase(std::remove(type.uniqueKey.begin(), type.uniqueKey.end(), id),
                         type.uniqueKey.end());
    type.hooks.erase(std::remove_if(type.hooks.begin(), type.hooks.end(),
                                    [&](const HookDef &h) {
                                        // The owner is tested along with the id, so hooks owned by
                                        // the record type stay.
                                        return h.owner == HookOwner::Field && h.fieldId == id;
                                    }),
                     type.hooks.end());
    type.fields.erase(std::remove_if(type.fields.begin(), type.fields.end(),
                                     [&](const FieldDef &f) { return f.id == id; }),
                      type.fields.end());
}

// Fields get no entry for the new state here. RequirednessIn falls back to the field's general
// value until RepairMissingStateBehaviours fills one in.
StateDef &AddState(RecordTypeDef &type, const DefinitionIds &ids, const std::wstring &name) {
    RequireName(name);
    if (type.kind != RecordKind::StateBased)
        Fail(msg::kUnknownState, {{L"record_type", type.name}, {L"state", name}});
    if (type.FindState(name))
        Fail(msg::kNameInUse, {{L"name", name}});
    type.states.push_back(StateDef{ids(), type.id, name});
    return type.states.back();
}

// States are named by the caller and stored as ids, so they have to be added before the actions
// that use them.
ActionDef &AddAction(RecordTypeDef &type, const DefinitionIds &ids, const std::wstring &name,
                     ActionKind kind, const std::wstring &destState,
                     const std::vector<std::wstring> &sourceStates) {
    RequireName(name);
    int number = static_cast<int>(kind);
    if (number < static_cast<int>(ActionKind::Submit) ||
        number > static_cast<int>(ActionKind::RecordScriptAlias))
        Fail(msg::kWrongActionKind, {{L"action", name}});
    if (type.FindAction(name))
        Fail(msg::kNameInUse, {{L"name", name}});
    ActionDef action;
    action.id = 0;
    action.recordTypeId = type.id;
    action.name = name;
    action.label = name;
    action.kind = kind;
    // An empty name means the action has no destination, and ValidateSchema skips actions whose
    // destination id is 0.
    if (!destState.empty())
        action.destStateId = StateIdOf(type, destState);
    for (const std::wstring &source : sourceStates)
        action.sourceStateIds.push_back(StateIdOf(type, source));
    // The id is drawn last, after the state names have been resolved, so a call that fails on an
    // unknown state uses up no id.
    action.id = ids();
    type.actions.push_back(std::move(action));
    return type.actions.back();
}

FormDef &AddForm(RecordTypeDef &type, const DefinitionIds &ids, const std::wstring &name,
                 std::vector<unsigned char> layout) {
    RequireName(name);
    if (type.FindForm(name))
        Fail(msg::kNameInUse, {{L"name", name}});
    type.forms.push_back(FormDef{ids(), type.id, name, std::move(layout)});
    // The first form added becomes the default; later ones leave an existing default alone.
    if (!type.defaultFormId)
        type.defaultFormId = type.forms.back().id;
    return type.forms.back();
}

// A new hook belongs to the record type. RemoveField will not take it along unless its owner and
// field id are changed afterwards.
HookDef &AddHook(RecordTypeDef &type, const DefinitionIds &ids, const std::wstring &name,
                 int kind) {
    RequireName(name);
    if (type.FindHook(name))
        Fail(msg::kNameInUse, {{L"name", name}});
    HookDef hook;
    hook.id = ids();
    hook.recordTypeId = type.id;
    hook.name = name;
    hook.kind = kind;
    hook.owner = HookOwner::RecordType;
    type.hooks.push_back(std::move(hook));
    return type.hooks.back();
}

void RemoveHook(RecordTypeDef &type, const std::wstring &name) {
    const HookDef *hook = type.FindHook(name);
    if (!hook)
        Fail(msg::kUnknownHook, {{L"record_type", type.name}, {L"hook", name}});
    long id = hook->id;
    type.hooks.erase(std::remove_if(type.hooks.begin(), type.hooks.end(),
                                    [&](const HookDef &h) { return h.id == id; }),
                     type.hooks.end());
}

// Keeps one script per language. Replacing a program leaves the script's id as it was, so
// FindHookOfScript still finds the hook by it; a new id is drawn just for a language the hook
// lacks.
void SetHookProgram(HookDef &hook, const DefinitionIds &ids, int language,
                    const HookProgram &program) {
    for (ScriptDef &script : hook.scripts) {
        if (script.language == language) {
            script.program = program;
            return;
        }
    }
    hook.scripts.push_back(ScriptDef{ids(), language, program});
}

ListDef &AddList(SchemaModel &model, const DefinitionIds &ids, const std::wstring &name) {
    RequireName(name);
    if (model.FindList(name))
        Fail(msg::kNameInUse, {{L"name", name}});
    model.lists.push_back(ListDef{ids(), name});
    return model.lists.back();
}

// Sequence is the one-based position in the key; a value below 1 appends. Adding a field that is
// already in the key moves it instead of listing it twice.
void AddUniqueKeyField(RecordTypeDef &type, const std::wstring &fieldName, int sequence) {
    const FieldDef *field = type.FindField(fieldName);
    if (!field)
        Fail(msg::kUnknownField, {{L"record_type", type.name}, {L"field", fieldName}});
    long id = field->id;
    type.uniqueKey.erase(std::remove(type.uniqueKey.begin(), type.uniqueKey.end(), id),
                         type.uniqueKey.end());
    // The position is worked out after the old entry is gone. For key 10, 20, 30, adding 10 at
    // sequence 3 leaves 20, 30, gives position 2 and ends as 20, 30, 10. A sequence beyond the end
    // is cut back to an append.
    size_t position = sequence < 1 ? type.uniqueKey.size() : static_cast<size_t>(sequence - 1);
    if (position > type.uniqueKey.size())
        position = type.uniqueKey.size();
    type.uniqueKey.insert(type.uniqueKey.begin() + static_cast<std::ptrdiff_t>(position), id);
}

void ClearUniqueKey(RecordTypeDef &type) { type.uniqueKey.clear(); }

// Brings the per-state entries in line with the type's states: entries for states that no longer
// exist go, missing ones are added.
void RepairMissingStateBehaviours(RecordTypeDef &type) {
    for (FieldDef &field : type.fields) {
        for (auto it = field.stateRequiredness.begin(); it != field.stateRequiredness.end();) {
            if (type.FindStateById(it->first))
                ++it;
            else
                it = field.stateRequiredness.erase(it);
        }
        if (type.kind != RecordKind::StateBased)
            continue;
        // Emplace leaves an existing entry untouched, so a requiredness already set for a state
        // survives and just the gaps take the field's general value.
        for (const StateDef &state : type.states)
            field.stateRequiredness.emplace(state.id, field.requiredness);
    }
}

// Collects problems rather than failing on the first, so a designer sees them together; an empty
// result means none of these checks found anything.
std::vector<Problem> ValidateSchema(const SchemaModel &model) {
    std::vector<Problem> problems;
    for (const RecordTypeDef &type : model.types) {
        // Families are skipped, since AddFamily gives them neither fields nor states, actions or a
        // key.
        if (type.family)
            continue;
        if (type.kind == RecordKind::StateBased) {
            if (type.states.empty())
                problems.push_back({msg::kStateBasedWithoutStates, {{L"record_type", type.name}}});
            if (!type.FindActionByKind(ActionKind::Submit))
                problems.push_back({msg::kNoSubmitAction, {{L"record_type", type.name}}});
        } else if (type.uniqueKey.empty() && !type.aux) {
            problems.push_back({msg::kStatelessWithoutKey, {{L"record_type", type.name}}});
        }
        // A missing key field is reported by its id, as there is no field left to take a name
        // from.
        for (long fieldId : type.uniqueKey) {
            if (!type.FindFieldById(fieldId))
                problems.push_back(
                    {msg::kKeyFieldMissing,
                     {{L"record_type", type.name}, {L"field", std::to_wstring(fieldId)}}});
        }
        for (const FieldDef &field : type.fields) {
            bool isReference =
                field.type == FieldType::Reference || field.type == FieldType::ReferenceList;
            // Looked up in the whole model, because a reference may lead to another type.
            if (isReference && !model.FindTypeById(field.referenceTypeId))
                problems.push_back({msg::kReferenceWithoutType,
                                    {{L"record_type", type.name}, {L"field", field.name}}});
        }
        for (const ActionDef &action : type.actions) {
            // Destination 0 stands for no destination and is not a problem; any other id must be a
            // state of this same type.
            if (action.destStateId && !type.FindStateById(action.destStateId))
                problems.push_back({msg::kActionTargetMissing,
                                    {{L"record_type", type.name}, {L"action", action.name}}});
        }
    }
    return problems;
}

} // namespace lumarc::store
