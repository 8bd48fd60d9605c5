// Changing a schema model: the designer's operations (record types, fields, states, actions,
// hooks, unique keys, lists) and the check of a whole revision.
//
// New definitions take ids from a DefinitionIds source, which the repository backs with a
// counter shared by every revision of every schema, so ids never repeat.
#pragma once

#include "lumarc/store/Schema.h"
#include "lumarc/store/StoreError.h"

#include <functional>
#include <string>
#include <vector>

namespace lumarc::store {

// Hands out ids for new definitions.
using DefinitionIds = std::function<long()>;

// A new record type with its system fields (dbid, id, vlmr_mastership, history, and State for a
// state-based type). Refuses taken and reserved names.
RecordTypeDef &AddRecordType(SchemaModel &model, const DefinitionIds &ids, const std::wstring &name,
                             RecordKind kind);
// A family over existing record types.
RecordTypeDef &AddFamily(SchemaModel &model, const DefinitionIds &ids, const std::wstring &name,
                         const std::vector<std::wstring> &members);
// Removes a record type that no other type refers to; system types cannot be removed.
void RemoveRecordType(SchemaModel &model, const std::wstring &name);

FieldDef &AddField(RecordTypeDef &type, const DefinitionIds &ids, const std::wstring &name,
                   FieldType fieldType);
void RemoveField(RecordTypeDef &type, const std::wstring &name);

StateDef &AddState(RecordTypeDef &type, const DefinitionIds &ids, const std::wstring &name);
ActionDef &AddAction(RecordTypeDef &type, const DefinitionIds &ids, const std::wstring &name,
                     ActionKind kind, const std::wstring &destState = {},
                     const std::vector<std::wstring> &sourceStates = {});
FormDef &AddForm(RecordTypeDef &type, const DefinitionIds &ids, const std::wstring &name,
                 std::vector<unsigned char> layout);
HookDef &AddHook(RecordTypeDef &type, const DefinitionIds &ids, const std::wstring &name, int kind);
void RemoveHook(RecordTypeDef &type, const std::wstring &name);
// Sets (or replaces) the hook's program in one language.
void SetHookProgram(HookDef &hook, const DefinitionIds &ids, int language,
                    const HookProgram &program);
ListDef &AddList(SchemaModel &model, const DefinitionIds &ids, const std::wstring &name);

// Places the field at 1-based position `sequence` of the unique key (appended when the position
// is beyond the end); a field already in the key moves.
void AddUniqueKeyField(RecordTypeDef &type, const std::wstring &fieldName, int sequence);
void ClearUniqueKey(RecordTypeDef &type);

// Gives every field of a state-based type an explicit requiredness for every state (the field's
// default where none is set), and drops entries of states that are gone.
void RepairMissingStateBehaviours(RecordTypeDef &type);

// The problems that keep a revision from being checked in; empty when it is valid.
std::vector<Problem> ValidateSchema(const SchemaModel &model);

// The column (or side-table key) a new field of that name gets in its type.
std::wstring MakeFieldDbName(const RecordTypeDef &type, const std::wstring &fieldName);

} // namespace lumarc::store
