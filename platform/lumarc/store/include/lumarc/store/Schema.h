// The schema model: record types with their fields, states, actions, forms, hooks and unique
// keys, and the named lists, as one revision of a schema defines them.
//
// Every definition has an id that stays the same in every revision of its schema, so that data
// written under one revision (a record's state, a multi-line text's field) keeps its meaning
// under the next. Names compare without regard to case and keep the spelling they were given.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumarc::store {

// Field kinds; the numbers are the platform's AdFieldType_t.
enum class FieldType : int {
    ShortText = 1,
    MultiLineText = 2,
    Integer = 3,
    DateTime = 4,
    Reference = 5,
    ReferenceList = 6,
    AttachmentList = 7,
    DisplayId = 8,
    State = 9,
    History = 10,
    DbId = 11,
    Mastership = 12,
};

enum class RecordKind : int { StateBased = 1, Stateless = 2 };

enum class ActionKind : int {
    Submit = 1,
    Modify = 2,
    ChangeState = 3,
    Duplicate = 4,
    Unduplicate = 5,
    Import = 6,
    Delete = 7,
    Base = 8,
    RecordScriptAlias = 9,
};

enum class Requiredness : int { Mandatory = 1, Optional = 2, ReadOnly = 3, UseHook = 4 };

enum class HookOwner : int { Field = 1, Action = 2, RecordType = 3 };

// When an action's hook runs: as the action starts, when the record is checked, around the
// write, or as the program of a record-script action.
enum class ActionHookType : int {
    Start = 1,
    Check = 2,
    BeforeWrite = 3,
    AfterWrite = 4,
    Script = 5
};

// When a field's hook runs: for a new record's value, after a change, when the record is checked,
// or to give the field's choices.
enum class FieldHookType : int { InitialValue = 1, OnChange = 2, Check = 3, Choices = 4 };

// System record types reached by number (GetSystemEntityDef).
enum SystemKind : int { kNotSystem = 0, kUsersType = 3, kGroupsType = 4 };

// Names of the columns every record-type table has besides its fields' own columns.
inline constexpr wchar_t kDbIdColumn[] = L"dbid";
inline constexpr wchar_t kDisplayIdColumn[] = L"id";
inline constexpr wchar_t kStateColumn[] = L"state";
inline constexpr wchar_t kMastershipColumn[] = L"vlmr_mastership";
inline constexpr wchar_t kRowVersionColumn[] = L"row_version";

// Names of the system fields every record type gets.
inline constexpr wchar_t kDbIdField[] = L"dbid";
inline constexpr wchar_t kDisplayIdField[] = L"id";
inline constexpr wchar_t kStateField[] = L"State";
inline constexpr wchar_t kMastershipField[] = L"vlmr_mastership";
inline constexpr wchar_t kHistoryField[] = L"history";

struct FieldDef {
    long id = 0;
    long recordTypeId = 0;
    std::wstring name;
    std::wstring dbName; // the column, or the key of its rows in a side table
    FieldType type = FieldType::ShortText;
    long referenceTypeId = 0; // reference and reference-list fields
    long maxLength = 0;       // short text; 0 = no limit
    Requiredness requiredness = Requiredness::Optional;
    std::map<long, Requiredness> stateRequiredness; // overrides per state id
    bool visible = true;
    bool system = false;
    long listId = 0; // choice list, 0 = none
    bool limitToList = false;
    std::wstring defaultValue;

    // True when the field's value is a column of the record type's table.
    bool HasColumn() const;
    bool IsList() const {
        return type == FieldType::ReferenceList || type == FieldType::AttachmentList ||
               type == FieldType::History;
    }
    Requiredness RequirednessIn(long stateId) const;
};

struct StateDef {
    long id = 0;
    long recordTypeId = 0;
    std::wstring name;
};

struct ActionDef {
    long id = 0;
    long recordTypeId = 0;
    std::wstring name;
    std::wstring label;
    std::wstring description;
    ActionKind kind = ActionKind::Modify;
    long destStateId = 0;             // 0 = the state does not change
    std::vector<long> sourceStateIds; // empty = legal in every state
};

struct FormDef {
    long id = 0;
    long recordTypeId = 0;
    std::wstring name;
    std::vector<unsigned char> layout;
};

struct HookProgram {
    std::wstring prologue;
    std::wstring body;
    std::wstring epilogue;
};

// One program of a hook in one script language.
struct ScriptDef {
    long id = 0;
    int language = 0;
    HookProgram program;
};

struct HookDef {
    long id = 0;
    long recordTypeId = 0;
    std::wstring name;
    int kind = 1;
    HookOwner owner = HookOwner::RecordType;
    long actionId = 0;
    long fieldId = 0;
    int hookType = 0; // ActionHookType or FieldHookType, by owner
    std::vector<ScriptDef> scripts;

    const ScriptDef *Script(int language) const;
};

struct ListDef {
    long id = 0;
    std::wstring name;
};

struct RecordTypeDef {
    long id = 0;
    std::wstring name;
    RecordKind kind = RecordKind::StateBased;
    bool family = false;
    bool systemOwned = false;
    int systemKind = kNotSystem;
    bool aux = false;
    bool submittable = true;
    long defaultFormId = 0;
    std::vector<FieldDef> fields;
    std::vector<StateDef> states;
    std::vector<ActionDef> actions;
    std::vector<FormDef> forms;
    std::vector<HookDef> hooks;
    std::vector<long> uniqueKey;     // field ids, in key order
    std::vector<long> familyMembers; // record type ids, for a family

    // The table of the type's records: the type's own name.
    const std::wstring &TableName() const { return name; }

    const FieldDef *FindField(std::wstring_view fieldName) const;
    const FieldDef *FindFieldByDbName(std::wstring_view dbName) const;
    const FieldDef *FindFieldById(long fieldId) const;
    FieldDef *FindField(std::wstring_view fieldName);
    const FieldDef *StateField() const;
    const StateDef *FindState(std::wstring_view stateName) const;
    const StateDef *FindStateById(long stateId) const;
    const ActionDef *FindAction(std::wstring_view actionName) const;
    const ActionDef *FindActionById(long actionId) const;
    const ActionDef *FindActionByKind(ActionKind kind) const;
    const FormDef *FindForm(std::wstring_view formName) const;
    const HookDef *FindHook(std::wstring_view hookName) const;
    HookDef *FindHook(std::wstring_view hookName);
    // The state a record enters on submit: the submit action's target, else the first state.
    long InitialStateId() const;
};

class SchemaModel {
public:
    long schemaId = 0;
    long rev = 0;
    std::wstring schemaName;
    std::vector<RecordTypeDef> types;
    std::vector<ListDef> lists;

    const RecordTypeDef *FindType(std::wstring_view name) const;
    RecordTypeDef *FindType(std::wstring_view name);
    const RecordTypeDef *FindTypeById(long id) const;
    RecordTypeDef *FindTypeById(long id);
    const RecordTypeDef *FindSystemType(int systemKind) const;
    const ListDef *FindList(std::wstring_view name) const;
    const ListDef *FindListById(long id) const;
    const FieldDef *FindFieldById(long id) const;
    const StateDef *FindStateById(long id) const;
    const ActionDef *FindActionById(long id) const;
    const FormDef *FindFormById(long id) const;
    const HookDef *FindHookById(long id) const;
    // The hook that owns a script, and the script itself.
    const HookDef *FindHookOfScript(long scriptId) const;
};

bool NamesEqual(std::wstring_view a, std::wstring_view b);

// Names no record type may take, because the store's own tables use them.
bool IsReservedTableName(std::wstring_view name);

} // namespace lumarc::store
