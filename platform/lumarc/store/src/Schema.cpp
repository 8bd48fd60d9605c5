// Lookups of the schema model; names compare by Unicode case folding.
#include "lumarc/store/Schema.h"

#include "lumarc/text.h"

#include <algorithm>

namespace lumarc::store {
namespace {

// Finds parts of a loaded schema by name, id or kind and returns a pointer to the stored element,
// or nullptr when nothing matches. The public finders mostly delegate to two templates here: one
// tries exact spelling before case folding, the other compares ids in a linear scan. Finders on a
// record type see just that type, while the model's id finders for fields, states, actions, forms
// and hooks walk the types in order and stop at the first hit. A few answer questions instead,
// such as which names are reserved and which state a new record starts in.
template <typename Range, typename Key>
auto FindByName(Range &range, std::wstring_view name, Key key) -> decltype(&*range.begin()) {
    // Callers mostly use the schema's own spelling; folding is for the rest.
    for (auto &item : range) {
        if (key(item) == name)
            return &item;
    }
    // The exact pass has to finish first. With items "Owner" and "OWNER", a lookup of "OWNER"
    // returns the second, although the first would also match once folded.
    std::wstring folded = text::FoldCase(name);
    for (auto &item : range) {
        if (text::FoldCase(key(item)) == folded)
            return &item;
    }
    return nullptr;
}

// The decltype return type follows the constness of the range, so the same template serves the
// const and the non-const finders.
template <typename Range> auto FindById(Range &range, long id) -> decltype(&*range.begin()) {
    for (auto &item : range) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

// Entries must be spelled the way FoldCase returns them, because IsReservedTableName folds just
// the incoming name and compares it with these as they are.
const wchar_t *const kReservedTables[] = {
    L"db_info",
    L"replicas",
    L"dbid_counters",
    L"multiline_text",
    L"ref_list",
    L"history",
    L"attachments",
    L"parent_child_links",
    L"list_member",
    L"entitydef",
    L"fielddef",
    L"field_state_behavior",
    L"statedef",
    L"actiondef",
    L"action_source_state",
    L"formdef",
    L"hookdef",
    L"scriptdef",
    L"listdef",
    L"unique_key",
    L"family_member",
    L"repo_info",
    L"schemas",
    L"schema_revs",
    L"databases",
    L"database_users",
    L"database_groups",
    L"user_groups",
    L"platform_script_languages",
    L"buckets",
    L"folder_permissions",
    L"sqlite_master",
};

} // namespace

// The plain comparison comes first so that identical names skip two foldings.
bool NamesEqual(std::wstring_view a, std::wstring_view b) {
    return a == b || text::FoldCase(a) == text::FoldCase(b);
}

bool IsReservedTableName(std::wstring_view name) {
    // An empty name counts as reserved, so a caller needs no separate test to refuse it.
    if (name.empty())
        return true;
    std::wstring folded = text::FoldCase(name);
    // The whole "sqlite_" prefix is refused, not just listed names, since SQLite keeps it for its
    // internal tables. "SQLite_Stat" folds to "sqlite_stat" and is caught here.
    if (folded.rfind(L"sqlite_", 0) == 0)
        return true;
    return std::any_of(std::begin(kReservedTables), std::end(kReservedTables),
                       [&](const wchar_t *reserved) { return folded == reserved; });
}

// These four types have no column of their own in the record's table. A type added to the enum
// later counts as having a column until it is listed here.
bool FieldDef::HasColumn() const {
    switch (type) {
    case FieldType::MultiLineText:
    case FieldType::ReferenceList:
    case FieldType::AttachmentList:
    case FieldType::History:
        return false;
    default:
        return true;
    }
}

// An entry for the state overrides the field's general requiredness. A state without an entry
// falls back to it, so a missing entry is not an error.
Requiredness FieldDef::RequirednessIn(long stateId) const {
    auto found = stateRequiredness.find(stateId);
    return found == stateRequiredness.end() ? requiredness : found->second;
}

// A hook holds its scripts by language; nullptr means it has none for the language asked for.
const ScriptDef *HookDef::Script(int language) const {
    for (const ScriptDef &script : scripts) {
        if (script.language == language)
            return &script;
    }
    return nullptr;
}

const FieldDef *RecordTypeDef::FindField(std::wstring_view fieldName) const {
    return FindByName(fields, fieldName,
                      [](const FieldDef &f) -> const std::wstring & { return f.name; });
}

FieldDef *RecordTypeDef::FindField(std::wstring_view fieldName) {
    return FindByName(fields, fieldName,
                      [](const FieldDef &f) -> const std::wstring & { return f.name; });
}

// Matches the column name rather than the field name. The two can differ, because MakeFieldDbName
// replaces characters and may append a number.
const FieldDef *RecordTypeDef::FindFieldByDbName(std::wstring_view dbName) const {
    return FindByName(fields, dbName,
                      [](const FieldDef &f) -> const std::wstring & { return f.dbName; });
}

const FieldDef *RecordTypeDef::FindFieldById(long fieldId) const {
    return FindById(fields, fieldId);
}

const FieldDef *RecordTypeDef::StateField() const {
    for (const FieldDef &field : fields) {
        if (field.type == FieldType::State)
            return &field;
    }
    return nullptr;
}

const StateDef *RecordTypeDef::FindState(std::wstring_view stateName) const {
    return FindByName(states, stateName,
                      [](const StateDef &s) -> const std::wstring & { return s.name; });
}

const StateDef *RecordTypeDef::FindStateById(long stateId) const {
    return FindById(states, stateId);
}

const ActionDef *RecordTypeDef::FindAction(std::wstring_view actionName) const {
    return FindByName(actions, actionName,
                      [](const ActionDef &a) -> const std::wstring & { return a.name; });
}

const ActionDef *RecordTypeDef::FindActionById(long actionId) const {
    return FindById(actions, actionId);
}

// Returns the first action of the kind in stored order, so with several of one kind the order of
// the actions decides.
const ActionDef *RecordTypeDef::FindActionByKind(ActionKind actionKind) const {
    for (const ActionDef &action : actions) {
        if (action.kind == actionKind)
            return &action;
    }
    return nullptr;
}

const FormDef *RecordTypeDef::FindForm(std::wstring_view formName) const {
    return FindByName(forms, formName,
                      [](const FormDef &f) -> const std::wstring & { return f.name; });
}

const HookDef *RecordTypeDef::FindHook(std::wstring_view hookName) const {
    return FindByName(hooks, hookName,
                      [](const HookDef &h) -> const std::wstring & { return h.name; });
}

HookDef *RecordTypeDef::FindHook(std::wstring_view hookName) {
    return FindByName(hooks, hookName,
                      [](const HookDef &h) -> const std::wstring & { return h.name; });
}

// A Submit action leading to state 7 gives 7. If there is no Submit action or its destination is
// 0, the first state in the list is used, and 0 is returned for a type without states or one that
// is not state based.
long RecordTypeDef::InitialStateId() const {
    if (kind != RecordKind::StateBased)
        return 0;
    const ActionDef *submit = FindActionByKind(ActionKind::Submit);
    if (submit && submit->destStateId)
        return submit->destStateId;
    return states.empty() ? 0 : states.front().id;
}

const RecordTypeDef *SchemaModel::FindType(std::wstring_view name) const {
    return FindByName(types, name,
                      [](const RecordTypeDef &t) -> const std::wstring & { return t.name; });
}

RecordTypeDef *SchemaModel::FindType(std::wstring_view name) {
    return FindByName(types, name,
                      [](const RecordTypeDef &t) -> const std::wstring & { return t.name; });
}

const RecordTypeDef *SchemaModel::FindTypeById(long id) const { return FindById(types, id); }

RecordTypeDef *SchemaModel::FindTypeById(long id) { return FindById(types, id); }

const RecordTypeDef *SchemaModel::FindSystemType(int systemKind) const {
    for (const RecordTypeDef &type : types) {
        if (type.systemKind == systemKind)
            return &type;
    }
    return nullptr;
}

const ListDef *SchemaModel::FindList(std::wstring_view name) const {
    return FindByName(lists, name, [](const ListDef &l) -> const std::wstring & { return l.name; });
}

const ListDef *SchemaModel::FindListById(long id) const { return FindById(lists, id); }

// The caller gets no hint of which type owns the field; the field's recordTypeId tells that.
const FieldDef *SchemaModel::FindFieldById(long id) const {
    for (const RecordTypeDef &type : types) {
        if (const FieldDef *field = type.FindFieldById(id))
            return field;
    }
    return nullptr;
}

const StateDef *SchemaModel::FindStateById(long id) const {
    for (const RecordTypeDef &type : types) {
        if (const StateDef *state = type.FindStateById(id))
            return state;
    }
    return nullptr;
}

const ActionDef *SchemaModel::FindActionById(long id) const {
    for (const RecordTypeDef &type : types) {
        if (const ActionDef *action = type.FindActionById(id))
            return action;
    }
    return nullptr;
}

const FormDef *SchemaModel::FindFormById(long id) const {
    for (const RecordTypeDef &type : types) {
        if (const FormDef *form = FindById(type.forms, id))
            return form;
    }
    return nullptr;
}

const HookDef *SchemaModel::FindHookById(long id) const {
    for (const RecordTypeDef &type : types) {
        if (const HookDef *hook = FindById(type.hooks, id))
            return hook;
    }
    return nullptr;
}

// Goes from a script's id back to the hook that holds it, by searching every hook of each type.
const HookDef *SchemaModel::FindHookOfScript(long scriptId) const {
    for (const RecordTypeDef &type : types) {
        for (const HookDef &hook : type.hooks) {
            for (const ScriptDef &script : hook.scripts) {
                if (script.id == scriptId)
                    return &hook;
            }
        }
    }
    return nullptr;
}

} // namespace lumarc::store
