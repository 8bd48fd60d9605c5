// glyphaudit's mapping of a bad value to the schema: the row's mastering replica, its record's
// state, its schema revision, the schema object the value belongs to, and the two filters that
// drop values of rows mastered elsewhere and of columns that are no field.
#include "RepairUtil.h"

#include "DottedNames.h"
#include "Messages.h"

#include <AdActionDef.h>
#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdEntityMgr.h>
#include <AdFieldDef.h>
#include <AdFormDef.h>
#include <AdHookDef.h>
#include <AdMessageUtil.h>
#include <AdMetadataFunctions.h>
#include <AdMetadataMgr.h>
#include <AdNumberText.h>
#include <AdSchema.h>
#include <AdUserDataFunctions.h>
#include <KeMsgException.h>

namespace {

// The value of key column `name`; false when the row has no such key column.
bool KeyValue(const PdRowColumnDesc &col, const wchar_t *name, CString &value) {
    // The names and values sit in parallel arrays, and the values may be the shorter one, so an
    // index past their end counts as a missing key instead of being read.
    int index = 0;
    if (!RUStringIndexInArray(name, col.m_KeyColumnNames, index) ||
        index >= col.m_KeyValues.GetSize())
        return false;
    value = col.m_KeyValues[index];
    return true;
}

// Counterpart of KeyValue for keys a row must have: a missing one raises an exception instead of
// returning false. The caller passes its own condition text and line so that the message points at
// the failed lookup and not at this helper.
long RequiredKey(const PdRowColumnDesc &col, const wchar_t *name, const wchar_t *condition,
                 int line) {
    CString value;
    if (!KeyValue(col, name, value))
        AdThrowMsgExcept(AdGetBadValue0MsgID(), condition, L"repairutil", line);
    return AdStrToLong(value);
}

// A null object gives an empty name. DescribeMetadataRow relies on this, since it picks its
// message by which names are empty.
CString NameOf(AdObject *object) { return object ? object->GetName() : CString(); }

// Runs a lookup whose failures count as "not found".
template <class Lookup> auto Guarded(Lookup lookup) -> decltype(lookup()) {
    // The lookup must return a pointer type, because a failure is turned into nullptr. Only
    // exceptions thrown as CException pointers are absorbed, and they must be released with
    // Delete; anything else still reaches the caller.
    try {
        return lookup();
    } catch (CException *e) {
        e->Delete();
        return nullptr;
    }
}

} // namespace

// Tries the sources from most to least direct: the row's own mastership column, the working
// master, the record behind a multiline text, then the record that owns a parent/child link. Null
// means no replica could be named, and IsMasteredElsewhere then keeps the row.
AdReplica *RepairUtil::GetRowMasteringReplica(const PdRowColumnDesc &col) {
    if (!m_session->IsReplicated())
        return nullptr;
    // The first mastership column decides, even if its id resolves to no replica; the later
    // sources are not tried then. The length test keeps a missing value from being read past the
    // end of the array.
    for (INT_PTR i = 0; i < col.m_KeyColumnNames.GetSize(); ++i)
        if (RUIsColumnNamed(col.m_KeyColumnNames[i], MastershipColumn()))
            return AdReplica::GetReplicaByDbId(
                m_session, AdStrToLong(i < col.m_KeyValues.GetSize() ? col.m_KeyValues[i] : L""));
    if (m_isMASTR)
        return m_session->LookupReplicaByUuid(
            AdMasterdataMgr::Get(m_session)->GetWorkingMasterUUID(), 0);
    AdEntityPtr record;
    AdFieldDef *fieldDef = nullptr;
    if (FindMultilineRecord(col, record, fieldDef))
        return record->GetMasteringReplica();
    if (!RUIsTableNamed(col, L"parent_child_links"))
        return nullptr;
    // A link row has no mastering replica of its own here, so it takes the one of a linked record.
    // The link type says which end that is, so it has to be read and checked before either id.
    long linkType = RequiredKey(
        col, L"link_type_enum",
        L"RUStringIndexInArray(L\"link_type_enum\", col.m_KeyColumnNames, index)", __LINE__);
    RU_CHECK_TEXT(AdIsValidParentChildLinkType(static_cast<AdParentChildLinkType_t>(linkType)),
                  L"AdIsValidParentChildLinkType(linkType)");
    long typeId = 0, dbid = 0;
    // A parent-mastered link follows the parent record and a duplicate link follows the child
    // record. For a duplicate link with child_dbid 12 and child_entitydef_id 5, the replica is
    // that of record 12 of type 5, and the parent keys are not looked at.
    if (linkType == AD_PARENT_MASTERED_LINK) {
        dbid = RequiredKey(col, L"parent_dbid",
                           L"RUStringIndexInArray( L\"parent_dbid\", col.m_KeyColumnNames, index)",
                           __LINE__);
        typeId = RequiredKey(
            col, L"parent_entitydef_id",
            L"RUStringIndexInArray( L\"parent_entitydef_id\", col.m_KeyColumnNames, index)",
            __LINE__);
    } else if (linkType == AD_DUPLICATE_LINK) {
        dbid = RequiredKey(col, L"child_dbid",
                           L"RUStringIndexInArray( L\"child_dbid\",col.m_KeyColumnNames, index)",
                           __LINE__);
        typeId = RequiredKey(
            col, L"child_entitydef_id",
            L"RUStringIndexInArray( L\"child_entitydef_id\",col.m_KeyColumnNames, index)",
            __LINE__);
    } else {
        // Other valid link types name no owner, so their rows pass the mastership filter.
        return nullptr;
    }
    AdEntityDef *recordType = GetEntityDefById(m_session, typeId);
    if (!recordType)
        return nullptr;
    AdEntityPtr linked = GetEntityById(m_session, recordType, dbid);
    return linked != nullptr ? linked->GetMasteringReplica() : nullptr;
}

// Reads the state from the row itself if it has a state column and its table maps to a record
// type; otherwise it goes through the record a multiline text belongs to. recordDbId is written
// only when an id is found, so the caller must initialise it. It can be set even though the
// returned state is null.
AdStateDef *RepairUtil::GetRowState(const PdRowColumnDesc &col, long &recordDbId) {
    CString stateValue;
    if (KeyValue(col, StateColumn(), stateValue)) {
        if (AdEntityDef *recordType = LookupTableEntityDef(col.m_TableName)) {
            CString dbid;
            // A row without "dbid" keeps the caller's id; its state is still named.
            if (KeyValue(col, L"dbid", dbid))
                recordDbId = AdStrToLong(dbid);
            return FindStateDef(recordType, AdStrToLong(stateValue));
        }
    }
    AdEntityPtr record;
    AdFieldDef *fieldDef = nullptr;
    if (FindMultilineRecord(col, record, fieldDef)) {
        recordDbId = record->GetDbId();
        return record->LookupState();
    }
    return nullptr;
}

// Accepts a null definition, and gives null for one that fails IsType(1), so callers can pass on a
// lookup result or walk over mixed definitions without testing first.
AdStateDef *RepairUtil::FindStateDef(AdEntityDef *def, long stateDbId) {
    if (!def || !def->IsType(1))
        return nullptr;
    AdStateDefSetPtr states = def->GetStateDefs(0, nullptr);
    for (int i = 0; states != nullptr && i < states->GetLength(); ++i)
        if (states->GetItem(i)->GetDbId() == stateDbId)
            return states->GetItem(i);
    return nullptr;
}

// Gives a revision only when m_isMASTR is set and the row has both schema keys.
// DescribeMetadataRow reads the same two keys but works only when the flag is clear, so a row
// never gets its result from both.
AdSchemaRev *RepairUtil::GetRowSchemaRev(const PdRowColumnDesc &col) {
    CString schemaId, schemaRev;
    if (!m_isMASTR || !KeyValue(col, L"schema_id", schemaId) ||
        !KeyValue(col, L"schema_rev", schemaRev))
        return nullptr;
    AdSchemaSetPtr schemas = GetSchemas(m_session);
    for (int i = 0; schemas != nullptr && i < schemas->GetLength(); ++i)
        if (schemas->GetItem(i)->GetSchemaNum() == AdStrToLong(schemaId))
            return schemas->GetItem(i)->GetSchemaRev(AdStrToLong(schemaRev));
    return nullptr;
}

// Only the last part of a dotted table name is looked up, so a qualifier in front of the table
// does not matter.
AdEntityDef *RepairUtil::LookupTableEntityDef(const CString &tableName) {
    return LookupEntityDefOrFamily(m_session, RUGetLastDotName(tableName), 1);
}

// Returns whether the table maps to a record type; noField tells separately whether the column
// lacks a field in it. A false return leaves noField false, so a table without a definition is not
// mistaken for one with a non-field column. Both answers are cached in the name maps, which
// DescribeObject and the summaries read later.
bool RepairUtil::LookupDefNames(const PdRowColumnDesc &col, CString &entName, CString &fieldDefName,
                                bool &noField) {
    entName.Empty();
    fieldDefName.Empty();
    noField = false;
    CString table = RUToUpper(RUGetLastDotName(col.m_TableName));
    switch (m_EntityNameMap.GetDefExists(table, entName)) {
    case RUDbToDefMap::defAbsent:
        return false;
    case RUDbToDefMap::defExists: {
        // The table can be known while this column is still new, because the table entry is made
        // with the first column seen. Only an unmapped column needs the schema lookup; a column
        // already marked absent is answered from the map.
        int known = m_FieldNameMap.GetDefExists(
            RUDbToDefMap::ColumnKey(col.m_TableName, col.m_ColumnName), fieldDefName);
        if (known != RUDbToDefMap::defUnmapped)
            noField = known == RUDbToDefMap::defAbsent;
        else
            LookupFieldName(col, LookupTableEntityDef(col.m_TableName), fieldDefName, noField);
        return true;
    }
    default: {
        AdEntityDef *entDef = LookupTableEntityDef(col.m_TableName);
        if (!entDef) {
            // The miss is remembered too, so later findings in this table return at the defAbsent
            // case without another schema lookup.
            m_EntityNameMap.SetNoDef(table);
            return false;
        }
        entName = entDef->GetName();
        m_EntityNameMap.SetDef(table, entName);
        LookupFieldName(col, entDef, fieldDefName, noField);
        return true;
    }
    }
}

// Resolves one column and stores the outcome, found or not, under the key that LookupDefNames
// tests first. When there is no field, fieldDefName is left as the caller passed it.
void RepairUtil::LookupFieldName(const PdRowColumnDesc &col, AdEntityDef *entDef,
                                 CString &fieldDefName, bool &noField) {
    RU_CHECK_TEXT(entDef != nullptr, L"entDef != 0");
    CString key = RUDbToDefMap::ColumnKey(col.m_TableName, col.m_ColumnName);
    AdFieldDef *field = entDef->LookupFieldDef(RUGetLastDotName(col.m_ColumnName), 1);
    if (!field) {
        m_FieldNameMap.SetNoDef(key);
        noField = true;
        return;
    }
    fieldDefName = field->GetName();
    m_FieldNameMap.SetDef(key, fieldDefName);
    noField = false;
}

// True only for a column without a field in a table that has a record type. Columns of other
// tables, such as list_member, give false when no record type is found, so their findings stay.
// The call also fills the name maps that DescribeObject depends on.
bool RepairUtil::IsNonFieldColumn(const PdRowColumnDesc &col) {
    CString entName, fieldDefName;
    bool noField = false;
    return LookupDefNames(col, entName, fieldDefName, noField) && noField;
}

// Without a chosen replica nothing is filtered. A row whose replica cannot be determined is kept
// as well, so only a known and different database id drops it.
bool RepairUtil::IsMasteredElsewhere(const PdRowColumnDesc &col) {
    if (!m_masterReplica)
        return false;
    AdReplica *replica = GetRowMasteringReplica(col);
    return replica && replica->GetDbId() != m_masterReplica->GetDbId();
}

// Must run after IsNonFieldColumn has seen the same finding and let it pass. That call enters the
// table and column in the maps, and the check below insists on a field for each column of a mapped
// table.
RUObjectDesc RepairUtil::DescribeObject(const PdRowColumnDesc &col) {
    CString entName, fieldDefName;
    if (m_EntityNameMap.GetDefExists(RUToUpper(RUGetLastDotName(col.m_TableName)), entName) ==
        RUDbToDefMap::defExists) {
        RU_CHECK_TEXT(
            m_FieldNameMap.GetDefExists(RUDbToDefMap::ColumnKey(col.m_TableName, col.m_ColumnName),
                                        fieldDefName) == RUDbToDefMap::defExists,
            L"m_FieldNameMap.GetDefExists(col.m_ColumnName, fieldDefName) == "
            L"RUDbToDefMap::defExists");
        return RUObjectDesc(
            L"Field",
            RUCoreMessageText(28032, {{L"_ENTNAME_", entName}, {L"_FIELDNAME_", fieldDefName}}, 0,
                              __LINE__));
    }
    // For tables without a record type, the more specific readings are tried in turn, and each
    // runs only if the one before gave an invalid description. If none fits, the result stays
    // invalid and ProcessInvalidRows leaves the finding out of its object counts when the text is
    // empty.
    RUObjectDesc desc = DescribeMetadataRow(col);
    if (!desc.IsValid())
        desc = DescribeListMember(col);
    if (!desc.IsValid())
        desc = DescribeMultilineField(col);
    return desc;
}

RUObjectDesc RepairUtil::DescribeListMember(const PdRowColumnDesc &col) {
    CString listId, member;
    if (!RUIsTableNamed(col, L"list_member") || !KeyValue(col, L"listdef_id", listId) ||
        !KeyValue(col, L"member", member))
        return RUObjectDesc();
    // Guarded, so a list id that makes the lookup throw ends in an empty description and does not
    // stop the analysis.
    AdListDef *list =
        Guarded([&] { return AdMetadataMgr::Get(m_session)->GetListDefById(AdStrToLong(listId)); });
    if (!list)
        return RUObjectDesc();
    return RUObjectDesc(
        L"ListMember",
        RUCoreMessageText(28032, {{L"_ENTNAME_", list->GetName()}, {L"_FIELDNAME_", member}}, 0,
                          __LINE__));
}

RUObjectDesc RepairUtil::DescribeMultilineField(const PdRowColumnDesc &col) {
    AdEntityPtr record;
    AdFieldDef *fieldDef = nullptr;
    if (!FindMultilineRecord(col, record, fieldDef))
        return RUObjectDesc();
    return RUObjectDesc(L"Field", RUCoreMessageText(28032,
                                                    {{L"_ENTNAME_", NameOf(record->GetEntityDef())},
                                                     {L"_FIELDNAME_", fieldDef->GetName()}},
                                                    0, __LINE__));
}

// The field definition comes first because it supplies the record type needed to load the record
// by id. Use record and fieldDef only after a true return: fieldDef may already be set when the
// record is not found.
bool RepairUtil::FindMultilineRecord(const PdRowColumnDesc &col, AdEntityPtr &record,
                                     AdFieldDef *&fieldDef) {
    CString fieldId, recordId;
    if (!RUIsTableNamed(col, L"multiline_text") || !KeyValue(col, L"entity_fielddef_id", fieldId) ||
        !KeyValue(col, L"entity_dbid", recordId))
        return false;
    fieldDef = AdMetadataMgr::Get(m_session)->GetFieldDefById(AdStrToLong(fieldId));
    if (!fieldDef)
        return false;
    record = GetEntityById(m_session, fieldDef->GetEntityDef(), AdStrToLong(recordId));
    return record != nullptr;
}

// Each branch fills type and whichever of owner and object apply, and the end of the method
// chooses the message from those two. A definition that cannot be found gives an empty
// description.
RUObjectDesc RepairUtil::DescribeMetadataRow(const PdRowColumnDesc &col) {
    CString schemaId, schemaRev, idText;
    if (m_isMASTR || !KeyValue(col, L"schema_id", schemaId) ||
        !KeyValue(col, L"schema_rev", schemaRev) || !KeyValue(col, L"id", idText))
        return RUObjectDesc();
    long id = AdStrToLong(idText);
    AdMetadataMgr *mgr = AdMetadataMgr::Get(m_session);
    CString owner, object, type;
    if (RUIsTableNamed(col, L"entitydef")) {
        AdEntityDef *def = mgr->GetEntityDefById(id);
        if (!def)
            return RUObjectDesc();
        owner = def->GetName();
        type = L"EntityDef";
    } else if (RUIsTableNamed(col, L"listdef")) {
        AdListDef *def = mgr->GetListDefById(id);
        if (!def)
            return RUObjectDesc();
        object = def->GetName();
        type = L"ListDef";
    } else if (RUIsTableNamed(col, L"formdef")) {
        AdFormDef *def = Guarded([&] { return mgr->GetFormDefById(id); });
        if (!def)
            return RUObjectDesc();
        owner = NameOf(def->GetEntityDef());
        object = def->GetName();
        type = L"FormDef";
    } else if (RUIsTableNamed(col, L"actiondef")) {
        AdActionDef *def = Guarded([&] { return FindActionDefById(id); });
        if (!def)
            return RUObjectDesc();
        owner = NameOf(def->GetEntityDef());
        object = def->GetName();
        type = L"ActionDef";
    } else if (RUIsTableNamed(col, L"statedef")) {
        AdStateDef *def = Guarded([&] { return FindStateDefById(id); });
        if (!def)
            return RUObjectDesc();
        owner = NameOf(def->GetEntityDef());
        object = def->GetName();
        type = L"StateDef";
    } else if (RUIsTableNamed(col, L"fielddef")) {
        AdFieldDef *def = Guarded([&] { return FindFieldDefById(id); });
        if (!def)
            return RUObjectDesc();
        owner = NameOf(def->GetEntityDef());
        object = def->GetName();
        type = L"FieldDef";
    } else if (RUIsTableNamed(col, L"scriptdef")) {
        // The row holds a script, but what gets described is the hook that uses it, so a script
        // without a hook has no description.
        AdHookDef *hook = Guarded([&]() -> AdHookDef * {
            AdScriptDef *script = mgr->GetScriptDefById(id);
            return script ? script->GetHookDef() : nullptr;
        });
        if (!hook)
            return RUObjectDesc();
        type = L"HookDef";
        // A hook on an action or field is named after that object plus the hook type, and the
        // owner is one level further up. For a field Severity, the object is "Severity." followed
        // by the type text, and the owner is the record type of Severity. For other owner types
        // owner stays empty, which leads to the one-name message.
        switch (hook->GetHookOwnerType()) {
        case AD_HOOK_OWNER_ENTITY:
            owner = NameOf(hook->GetEntityDef());
            object = hook->GetName();
            break;
        case AD_HOOK_OWNER_ACTION: {
            AdActionDef *action = hook->GetActionDef();
            object = NameOf(action) + L"." + AdActionHookTypeToString(hook->GetActionHookType());
            owner = action ? NameOf(action->GetEntityDef()) : CString();
            break;
        }
        case AD_HOOK_OWNER_FIELD: {
            AdFieldDef *field = hook->GetFieldDef();
            object = NameOf(field) + L"." + AdFieldHookTypeToString(hook->GetFieldHookType());
            owner = field ? NameOf(field->GetEntityDef()) : CString();
            break;
        }
        default:
            object = hook->GetName();
        }
    } else {
        return RUObjectDesc();
    }
    CString text;
    // Two names use the message with entity and field parts; a single name uses the one with one
    // part. An entitydef row sets only owner and a listdef row only object, so both take the
    // single-name form.
    if (!owner.IsEmpty() && !object.IsEmpty())
        text = RUCoreMessageText(28032, {{L"_ENTNAME_", owner}, {L"_FIELDNAME_", object}}, 0,
                                 __LINE__);
    else if (!owner.IsEmpty())
        text = RUCoreMessageText(28044, {{L"_METADATA_", owner}}, 0, __LINE__);
    else if (!object.IsEmpty())
        text = RUCoreMessageText(28044, {{L"_METADATA_", object}}, 0, __LINE__);
    else
        return RUObjectDesc();
    return RUObjectDesc(type, text);
}

// Walks the actions of the record types one by one and stops at the first matching id, so the cost
// grows with the whole schema on every call.
AdActionDef *RepairUtil::FindActionDefById(long id) {
    AdEntityDefSetPtr types = GetEntityDefs(m_session);
    for (int i = 0; types != nullptr && i < types->GetLength(); ++i) {
        AdActionDefSetPtr actions = types->GetItem(i)->GetActionDefs();
        for (int j = 0; actions != nullptr && j < actions->GetLength(); ++j)
            if (actions->GetItem(j)->GetDbId() == id)
                return actions->GetItem(j);
    }
    return nullptr;
}

AdStateDef *RepairUtil::FindStateDefById(long id) {
    AdEntityDefSetPtr types = GetEntityDefs(m_session);
    // FindStateDef gives null for types that fail its type test, so they need no separate check
    // here.
    for (int i = 0; types != nullptr && i < types->GetLength(); ++i)
        if (AdStateDef *state = FindStateDef(types->GetItem(i), id))
            return state;
    return nullptr;
}

AdFieldDef *RepairUtil::FindFieldDefById(long id) {
    AdEntityDefSetPtr types = GetEntityDefs(m_session);
    for (int i = 0; types != nullptr && i < types->GetLength(); ++i) {
        AdFieldDefSetPtr fields = types->GetItem(i)->GetFieldDefs(L"");
        for (int j = 0; fields != nullptr && j < fields->GetLength(); ++j)
            if (fields->GetItem(j)->GetDbId() == id)
                return fields->GetItem(j);
    }
    return nullptr;
}
