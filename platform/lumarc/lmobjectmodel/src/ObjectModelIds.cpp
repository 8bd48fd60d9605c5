// The object model's identifiers and its type library, one table per interface.
#include "ObjectModelIds.h"

extern "C" {
// These values are the contract with registered type libraries and existing clients, so a changed
// one breaks both. A const at namespace scope is local to its file unless an extern declaration
// came first, so the definitions depend on such declarations being in view. ObjectBase uses this
// library id to find the type library; it must be the one the description below carries.
const GUID LIBID_LUMARCOBJECTMODELLib = {
    0xEA761AD9, 0x2A04, 0x485B, {0xAC, 0x88, 0xFF, 0x7E, 0xEA, 0x65, 0xE0, 0xDD}};
// Names the class that clients create, while the id after it names the interface they talk to. The
// two are joined in the coclass list at the end.
const CLSID CLSID_OMSession = {
    0xD4DBAB74, 0x441D, 0x474B, {0xAE, 0x71, 0x83, 0x95, 0xED, 0xB2, 0x5D, 0xD9}};
// Each interface id must be the same in its description, in the class that implements it and in
// the error information that class reports; using this one constant keeps them equal.
const IID IID_IOMSession = {
    0x0FA81596, 0x62C5, 0x445F, {0xB7, 0x54, 0x96, 0x20, 0x6F, 0x23, 0x69, 0x8C}};
const CLSID CLSID_OMWorkspace = {
    0xD7EC85AF, 0x3874, 0x467C, {0xBE, 0x28, 0x31, 0x42, 0xDA, 0x3B, 0xA7, 0x19}};
const IID IID_IOMWorkspace = {
    0x89CF162F, 0xBBDC, 0x478D, {0xB2, 0xE0, 0xD9, 0x88, 0x9D, 0xD1, 0x07, 0x25}};
// From here on there are interface ids without a class id: clients do not create these objects but
// receive them from the methods of others.
const IID IID_IOMEntityDef = {
    0x9D023675, 0x992B, 0x4BBD, {0x8F, 0x3D, 0xD4, 0xEB, 0xC4, 0x5F, 0x94, 0x2D}};
const IID IID_IOMEntity = {
    0xE7649586, 0xA308, 0x4364, {0xA6, 0x2B, 0x80, 0xF1, 0xB5, 0xFB, 0xC3, 0x80}};
const IID IID_IOMFieldInfo = {
    0x87517E44, 0xFDFE, 0x46F8, {0x91, 0x90, 0xB7, 0x8C, 0xB5, 0x62, 0x82, 0xC5}};
const IID IID_IOMAttachmentFields = {
    0x1A1F89C4, 0xABF8, 0x4861, {0xBE, 0x3E, 0x5D, 0x9D, 0x63, 0xDA, 0x94, 0x91}};
const IID IID_IOMAttachmentField = {
    0x3166446F, 0x31D8, 0x4148, {0x93, 0x05, 0xDC, 0xBB, 0xAB, 0x08, 0x44, 0x4C}};
const IID IID_IOMAttachments = {
    0xEF756186, 0x088A, 0x4BE7, {0x84, 0x7C, 0xE7, 0xC7, 0x25, 0x60, 0x69, 0xF9}};
const IID IID_IOMQueryDef = {
    0xE5D82D8A, 0x41AF, 0x424D, {0xA7, 0xF0, 0x42, 0x88, 0x52, 0xBA, 0x6F, 0x81}};
const IID IID_IOMFilterNode = {
    0x3B90AA47, 0x6E2A, 0x4300, {0x8A, 0xB3, 0x16, 0x8C, 0x75, 0xE3, 0x2C, 0x6E}};
const IID IID_IOMResultSet = {
    0xE25098BE, 0xBA94, 0x4213, {0x8B, 0x02, 0xDB, 0xB1, 0x9B, 0x5D, 0x73, 0x92}};
const IID IID_IOMDatabaseDesc = {
    0xD934228A, 0xEFBA, 0x459C, {0x9B, 0x3D, 0x6D, 0x9A, 0x72, 0xA1, 0x26, 0xBB}};
const IID IID_IOMReportMgr = {
    0x41951FAC, 0xADB4, 0x4A8F, {0x84, 0xDA, 0x4B, 0xDF, 0xB5, 0x21, 0x59, 0x75}};
const IID IID_IOMChartMgr = {
    0x02EA79FC, 0x89E9, 0x4793, {0x83, 0x36, 0x00, 0x63, 0xAC, 0x13, 0xB0, 0x45}};
}

namespace {

using namespace lumarc::com;

// The session's members without a fixed id start here, clear of the fixed ones.
constexpr DISPID kSessionOwnIds = 101;

// Offsets 0 to 16 give the members without a fixed id the numbers 101 to 117, so a new one takes
// 118. Ids in use should not be moved, since clients may have them built in. NameValue has one id,
// 105, for its get, put and putref entries: Automation tells a property's accessors apart by the
// kind of call, not by number. Script clients reach put by plain assignment and putref by Set.
InterfaceDescription DescribeSession() {
    // The parameter entries follow the order of the C++ parameters, with the result last.
    // GetConnectionSetNames has no result entry: it fills two variants that the caller passes in.
    // UserLogon has none either, so a failed logon can show only as a failed call. Its sessionType
    // is the one 16-bit integer in these tables, and the C++ parameter has to have the same width.
    return InterfaceBuilder<IOMSession>(L"IOMSession", IID_IOMSession, L"The session")
        .Method(L"GetEntityDefNames", kDispGetEntityDefNames, &IOMSession::GetEntityDefNames,
                L"record type names in database order", Retval<VT_VARIANT>(L"names"))
        .Method(L"GetEntityDef", kDispGetEntityDef, &IOMSession::GetEntityDef, L"a record type",
                In<VT_BSTR>(L"name"), Retval<VT_DISPATCH>(L"entityDef"))
        .Method(L"UserLogon", kDispUserLogon, &IOMSession::UserLogon, L"logs on",
                In<VT_BSTR>(L"login"), In<VT_BSTR>(L"password"), In<VT_BSTR>(L"database"),
                In<VT_I2>(L"sessionType"), In<VT_BSTR>(L"dbSet"))
        .Method(L"GetDatabaseDescriptions", kDispGetDatabaseDescriptions,
                &IOMSession::GetDatabaseDescriptions, L"the databases of a connection set",
                In<VT_BSTR>(L"repository"), In<VT_BSTR>(L"login"), In<VT_BSTR>(L"dbSet"),
                Retval<VT_VARIANT>(L"descriptions"))
        .Method(L"GetConnectionSetNames", kDispGetConnectionSetNames,
                &IOMSession::GetConnectionSetNames, L"the registered connection sets",
                InOut<VT_VARIANT>(L"names"), InOut<VT_VARIANT>(L"count"))
        .Method(L"Logoff", kDispLogoff, &IOMSession::Logoff, L"ends the session")
        .Method(L"SetBasicReturnStringMode", kSessionOwnIds + 0,
                &IOMSession::SetBasicReturnStringMode, L"sets the string mode", In<VT_I4>(L"mode"),
                Retval<VT_I4>(L"previous"))
        .Method(L"GetBasicReturnStringMode", kSessionOwnIds + 1,
                &IOMSession::GetBasicReturnStringMode, L"the string mode", Retval<VT_I4>(L"mode"))
        .Method(L"ClearNameValues", kSessionOwnIds + 2, &IOMSession::ClearNameValues,
                L"forgets every named value")
        .Method(L"HasValue", kSessionOwnIds + 3, &IOMSession::HasValue,
                L"whether a named value exists", In<VT_BSTR>(L"name"), Retval<VT_BOOL>(L"has"))
        .PropertyGet(L"NameValue", kSessionOwnIds + 4, &IOMSession::get_NameValue, L"a named value",
                     In<VT_BSTR>(L"name"), Retval<VT_VARIANT>(L"value"))
        .PropertyPut(L"NameValue", kSessionOwnIds + 4, &IOMSession::put_NameValue, L"a named value",
                     In<VT_BSTR>(L"name"), In<VT_VARIANT>(L"value"))
        .PropertyPutRef(L"NameValue", kSessionOwnIds + 4, &IOMSession::putref_NameValue,
                        L"a named value", In<VT_BSTR>(L"name"), In<VT_VARIANT>(L"value"))
        .Method(L"GetEntity", kSessionOwnIds + 5, &IOMSession::GetEntity, L"a record by display id",
                In<VT_BSTR>(L"typeName"), In<VT_BSTR>(L"displayId"), Retval<VT_DISPATCH>(L"record"))
        .Method(L"GetEntityByDbId", kSessionOwnIds + 6, &IOMSession::GetEntityByDbId,
                L"a record by dbid", In<VT_BSTR>(L"typeName"), In<VT_I4>(L"dbid"),
                Retval<VT_DISPATCH>(L"record"))
        .Method(L"BuildEntity", kSessionOwnIds + 7, &IOMSession::BuildEntity, L"a new record",
                In<VT_BSTR>(L"typeName"), Retval<VT_DISPATCH>(L"record"))
        .Method(L"EditEntity", kSessionOwnIds + 8, &IOMSession::EditEntity,
                L"puts a record into an action", In<VT_DISPATCH>(L"record"),
                In<VT_BSTR>(L"actionName"))
        .Method(L"BuildQuery", kSessionOwnIds + 9, &IOMSession::BuildQuery,
                L"a new query definition", In<VT_BSTR>(L"typeName"),
                Retval<VT_DISPATCH>(L"queryDef"))
        .Method(L"BuildResultSet", kSessionOwnIds + 10, &IOMSession::BuildResultSet,
                L"a result set of a query definition", In<VT_DISPATCH>(L"queryDef"),
                Retval<VT_DISPATCH>(L"resultSet"))
        .Method(L"GetWorkSpace", kSessionOwnIds + 11, &IOMSession::GetWorkSpace,
                L"the session's workspace", Retval<VT_DISPATCH>(L"workspace"))
        .Method(L"OutputDebugString", kSessionOwnIds + 12, &IOMSession::OutputDebugString,
                L"writes to the debugger output", In<VT_BSTR>(L"text"))
        .Method(L"GetUserEmail", kSessionOwnIds + 13, &IOMSession::GetUserEmail,
                L"the user's mail address", Retval<VT_BSTR>(L"email"))
        .Method(L"GetUserLoginName", kSessionOwnIds + 14, &IOMSession::GetUserLoginName,
                L"the user's login", Retval<VT_BSTR>(L"login"))
        .Method(L"GetSessionDatabaseName", kSessionOwnIds + 15, &IOMSession::GetSessionDatabaseName,
                L"the database logged on to", Retval<VT_BSTR>(L"name"))
        .Method(L"DeleteEntity", kSessionOwnIds + 16, &IOMSession::DeleteEntity,
                L"deletes a record through a delete action; the error text or empty",
                In<VT_DISPATCH>(L"record"), In<VT_BSTR>(L"actionName"), Retval<VT_BSTR>(L"error"))
        .Build();
}

// Ids count from 1 here and in the tables below; they are scoped to their interface, so they do
// not clash with one another. A workspace can be created on its own, as it has a class id, and
// SetSession is there to give it a session; the session's GetWorkSpace is the other way to get
// one.
InterfaceDescription DescribeWorkspace() {
    // Query definitions and managers come back as plain dispatch objects, while the two path lists
    // come back as a variant, since each holds several texts.
    return InterfaceBuilder<IOMWorkspace>(L"IOMWorkspace", IID_IOMWorkspace, L"The workspace")
        .Method(L"SetSession", 1, &IOMWorkspace::SetSession, L"binds the session",
                In<VT_DISPATCH>(L"session"))
        .Method(L"GetQueryList", 2, &IOMWorkspace::GetQueryList, L"paths of the runnable items",
                In<VT_I4>(L"folders"), Retval<VT_VARIANT>(L"paths"))
        .Method(L"GetQueryDef", 3, &IOMWorkspace::GetQueryDef, L"a stored query definition",
                In<VT_BSTR>(L"pathOrName"), Retval<VT_DISPATCH>(L"queryDef"))
        .Method(L"GetReportMgr", 4, &IOMWorkspace::GetReportMgr, L"a report manager",
                In<VT_BSTR>(L"pathOrName"), Retval<VT_DISPATCH>(L"manager"))
        .Method(L"GetChartMgr", 5, &IOMWorkspace::GetChartMgr, L"a chart manager",
                Retval<VT_DISPATCH>(L"manager"))
        .Method(L"GetUneditedQueries", 6, &IOMWorkspace::GetUneditedQueries,
                L"paths of the stored items", In<VT_I4>(L"folders"), Retval<VT_VARIANT>(L"paths"))
        .Build();
}

// Shows how the entries map to C++: GetActionDefType(BSTR name, LONG *type) becomes In<VT_BSTR>
// and Retval<VT_I4>. Likewise BSTR * is VT_BSTR, VARIANT * is VT_VARIANT, VARIANT_BOOL * is
// VT_BOOL and IDispatch ** is VT_DISPATCH. A changed signature in CEntityDefObject needs its entry
// changed too.
InterfaceDescription DescribeEntityDef() {
    // Members are called by the names given here. Automation ignores case when it looks a name up,
    // so the small "by" in LookupFieldDefNamebyDbName matters only to the C++ side.
    return InterfaceBuilder<IOMEntityDef>(L"IOMEntityDef", IID_IOMEntityDef, L"A record type")
        .Method(L"GetName", 1, &IOMEntityDef::GetName, L"the name", Retval<VT_BSTR>(L"name"))
        .Method(L"GetType", 2, &IOMEntityDef::GetType, L"1 state-based, 2 stateless",
                Retval<VT_I4>(L"type"))
        .Method(L"GetActionDefNames", 3, &IOMEntityDef::GetActionDefNames, L"action names",
                Retval<VT_VARIANT>(L"names"))
        .Method(L"GetActionDefType", 4, &IOMEntityDef::GetActionDefType, L"an action's kind",
                In<VT_BSTR>(L"name"), Retval<VT_I4>(L"type"))
        .Method(L"GetFieldDefNames", 5, &IOMEntityDef::GetFieldDefNames, L"field names",
                Retval<VT_VARIANT>(L"names"))
        .Method(L"GetFieldDefType", 6, &IOMEntityDef::GetFieldDefType, L"a field's kind",
                In<VT_BSTR>(L"name"), Retval<VT_I4>(L"type"))
        .Method(L"LookupFieldDefNamebyDbName", 7, &IOMEntityDef::LookupFieldDefNamebyDbName,
                L"a field's name from its column name", In<VT_BSTR>(L"dbName"),
                Retval<VT_BSTR>(L"name"))
        .Method(L"LookupFieldDefDbNameByName", 8, &IOMEntityDef::LookupFieldDefDbNameByName,
                L"a field's column name", In<VT_BSTR>(L"name"), Retval<VT_BSTR>(L"dbName"))
        .Method(L"IsFieldDefName", 9, &IOMEntityDef::IsFieldDefName, L"whether a field exists",
                In<VT_BSTR>(L"name"), Retval<VT_BOOL>(L"is"))
        .Method(L"GetFieldReferenceEntityDef", 10, &IOMEntityDef::GetFieldReferenceEntityDef,
                L"the record type a reference field refers to", In<VT_BSTR>(L"name"),
                Retval<VT_DISPATCH>(L"entityDef"))
        .Build();
}

// The ids 1 to 19 follow the order of the methods in CEntityObject. AttachmentFields has only a
// get entry, so clients read it like a variable and cannot assign to it; its C++ member carries
// the get_ prefix.
InterfaceDescription DescribeEntity() {
    // SetFieldValue, AddFieldValue, Validate and Commit return their error text as the result. A
    // script that ignores the result of Commit therefore does not notice a refusal, because the
    // call raises no error for it. Revert has no result to look at.
    return InterfaceBuilder<IOMEntity>(L"IOMEntity", IID_IOMEntity, L"A record")
        .Method(L"GetFieldValue", 1, &IOMEntity::GetFieldValue, L"a field's value",
                In<VT_BSTR>(L"name"), Retval<VT_DISPATCH>(L"value"))
        .Method(L"GetFieldOriginalValue", 2, &IOMEntity::GetFieldOriginalValue,
                L"a field's value before the action", In<VT_BSTR>(L"name"),
                Retval<VT_DISPATCH>(L"value"))
        .Method(L"GetFieldType", 3, &IOMEntity::GetFieldType, L"a field's kind",
                In<VT_BSTR>(L"name"), Retval<VT_I4>(L"type"))
        .Method(L"GetFieldRequiredness", 4, &IOMEntity::GetFieldRequiredness,
                L"a field's requiredness", In<VT_BSTR>(L"name"), Retval<VT_I4>(L"requiredness"))
        .Method(L"SetFieldValue", 5, &IOMEntity::SetFieldValue, L"sets a value; error text",
                In<VT_BSTR>(L"name"), In<VT_BSTR>(L"value"), Retval<VT_BSTR>(L"error"))
        .Method(L"AddFieldValue", 6, &IOMEntity::AddFieldValue, L"adds a value; error text",
                In<VT_BSTR>(L"name"), In<VT_BSTR>(L"value"), Retval<VT_BSTR>(L"error"))
        .Method(L"Validate", 7, &IOMEntity::Validate, L"error text", Retval<VT_BSTR>(L"error"))
        .Method(L"Commit", 8, &IOMEntity::Commit, L"error text", Retval<VT_BSTR>(L"error"))
        .Method(L"Revert", 9, &IOMEntity::Revert, L"abandons the action")
        .Method(L"IsEditable", 10, &IOMEntity::IsEditable, L"whether in an action",
                Retval<VT_BOOL>(L"editable"))
        .Method(L"GetActionName", 11, &IOMEntity::GetActionName, L"the action's name",
                Retval<VT_BSTR>(L"name"))
        .Method(L"GetActionType", 12, &IOMEntity::GetActionType, L"the action's kind",
                Retval<VT_I4>(L"type"))
        .Method(L"GetDisplayName", 13, &IOMEntity::GetDisplayName, L"the display id",
                Retval<VT_BSTR>(L"name"))
        .Method(L"GetEntityDefName", 14, &IOMEntity::GetEntityDefName, L"the record type's name",
                Retval<VT_BSTR>(L"name"))
        .Method(L"GetFieldNames", 15, &IOMEntity::GetFieldNames, L"every field's name",
                Retval<VT_VARIANT>(L"names"))
        .Method(L"LookupStateName", 16, &IOMEntity::LookupStateName, L"the state's name",
                Retval<VT_BSTR>(L"name"))
        .Method(L"GetFieldsUpdatedThisEntireAction", 17,
                &IOMEntity::GetFieldsUpdatedThisEntireAction, L"the fields the action changed",
                Retval<VT_VARIANT>(L"values"))
        .Method(L"GetDbId", 18, &IOMEntity::GetDbId, L"the dbid", Retval<VT_I4>(L"dbid"))
        .PropertyGet(L"AttachmentFields", 19, &IOMEntity::get_AttachmentFields,
                     L"the attachment fields", Retval<VT_DISPATCH>(L"fields"))
        .Build();
}

// GetValueAsList is declared as a variant and not as an array, because a field without values
// answers with something that is no array. GetValue gives the same field as one text.
InterfaceDescription DescribeFieldInfo() {
    return InterfaceBuilder<IOMFieldInfo>(L"IOMFieldInfo", IID_IOMFieldInfo, L"A field value")
        .Method(L"GetName", 1, &IOMFieldInfo::GetName, L"the field's name",
                Retval<VT_BSTR>(L"name"))
        .Method(L"GetValue", 2, &IOMFieldInfo::GetValue, L"the value as text",
                Retval<VT_BSTR>(L"value"))
        .Method(L"GetValueAsList", 3, &IOMFieldInfo::GetValueAsList, L"the values one by one",
                Retval<VT_VARIANT>(L"values"))
        .Method(L"GetType", 4, &IOMFieldInfo::GetType, L"the field's kind", Retval<VT_I4>(L"type"))
        .Method(L"GetValueStatus", 5, &IOMFieldInfo::GetValueStatus, L"2 when it has a value",
                Retval<VT_I4>(L"status"))
        .Build();
}

// DISPID_VALUE makes Item the default member, so a client may write fields(1) for fields.Item(1).
// No enumerator is described, so clients loop from 1 to Count; with two fields the valid numbers
// are 1 and 2.
InterfaceDescription DescribeAttachmentFields() {
    return InterfaceBuilder<IOMAttachmentFields>(L"IOMAttachmentFields", IID_IOMAttachmentFields,
                                                 L"The attachment fields of a record")
        .PropertyGet(L"Count", 1, &IOMAttachmentFields::get_Count, L"how many",
                     Retval<VT_I4>(L"count"))
        .Method(L"Item", DISPID_VALUE, &IOMAttachmentFields::Item, L"one field, from 1",
                In<VT_I4>(L"index"), Retval<VT_DISPATCH>(L"field"))
        .Build();
}

// Both members are properties that can only be read. Attachments is typed as a plain dispatch
// object, so the library does not say which interface is behind it: it is the one described next.
InterfaceDescription DescribeAttachmentField() {
    return InterfaceBuilder<IOMAttachmentField>(L"IOMAttachmentField", IID_IOMAttachmentField,
                                                L"An attachment field")
        .PropertyGet(L"fieldname", 1, &IOMAttachmentField::get_fieldname, L"the field's name",
                     Retval<VT_BSTR>(L"name"))
        .PropertyGet(L"Attachments", 2, &IOMAttachmentField::get_Attachments,
                     L"the field's attachments", Retval<VT_DISPATCH>(L"attachments"))
        .Build();
}

// Add reports a refused file through its Boolean result, not as an error, so scripts have to test
// it. There is no Item: the collection can be counted and extended, but not read one by one.
InterfaceDescription DescribeAttachments() {
    return InterfaceBuilder<IOMAttachments>(L"IOMAttachments", IID_IOMAttachments,
                                            L"The attachments of a field")
        .PropertyGet(L"Count", 1, &IOMAttachments::get_Count, L"how many", Retval<VT_I4>(L"count"))
        .Method(L"Add", 2, &IOMAttachments::Add, L"attaches a file", In<VT_BSTR>(L"path"),
                In<VT_BSTR>(L"description"), Retval<VT_BOOL>(L"added"))
        .Build();
}

// Columns appear in the result in the order of the BuildField calls, so that order is part of the
// query. BuildFilterOperator and CreateTopNode have the same parameters and both give a filter
// group; they differ in what happens to a filter already there, which CreateTopNode keeps and
// combines with the new group.
InterfaceDescription DescribeQueryDef() {
    return InterfaceBuilder<IOMQueryDef>(L"IOMQueryDef", IID_IOMQueryDef, L"A query definition")
        .Method(L"BuildField", 1, &IOMQueryDef::BuildField, L"adds the next result column",
                In<VT_BSTR>(L"fieldName"))
        .Method(L"BuildFilterOperator", 2, &IOMQueryDef::BuildFilterOperator,
                L"a new top filter group", In<VT_I4>(L"boolOp"), Retval<VT_DISPATCH>(L"node"))
        .Method(L"CreateTopNode", 3, &IOMQueryDef::CreateTopNode,
                L"a group combined with the existing filter", In<VT_I4>(L"boolOp"),
                Retval<VT_DISPATCH>(L"node"))
        .Method(L"GetPrimaryEntityDefName", 4, &IOMQueryDef::GetPrimaryEntityDefName,
                L"the record type queried", Retval<VT_BSTR>(L"name"))
        .Build();
}

// BuildFilterOperator gives another object of this same interface, so groups nest to any depth.
// For "A and (B or C)" a client takes an "and" group from the query definition, adds A with
// BuildFilter, asks that group for a nested "or" group and adds B and C there. The value is a
// variant, so it is not limited to text.
InterfaceDescription DescribeFilterNode() {
    return InterfaceBuilder<IOMFilterNode>(L"IOMFilterNode", IID_IOMFilterNode, L"A filter group")
        .Method(L"BuildFilter", 1, &IOMFilterNode::BuildFilter, L"adds a comparison",
                In<VT_BSTR>(L"fieldName"), In<VT_I4>(L"compOp"), In<VT_VARIANT>(L"value"))
        .Method(L"BuildFilterOperator", 2, &IOMFilterNode::BuildFilterOperator, L"a nested group",
                In<VT_I4>(L"boolOp"), Retval<VT_DISPATCH>(L"node"))
        .Build();
}

// Meant to be used in order: Execute, then MoveNext before the first row is read, and on for as
// long as it gives 1. Labels are text, but values are variants, so a client should not take a
// value for a string.
InterfaceDescription DescribeResultSet() {
    return InterfaceBuilder<IOMResultSet>(L"IOMResultSet", IID_IOMResultSet, L"A result set")
        .Method(L"Execute", 1, &IOMResultSet::Execute, L"runs the query")
        .Method(L"MoveNext", 2, &IOMResultSet::MoveNext, L"1 on the next row",
                Retval<VT_I4>(L"status"))
        .Method(L"GetNumberOfColumns", 3, &IOMResultSet::GetNumberOfColumns, L"columns",
                Retval<VT_I4>(L"count"))
        .Method(L"GetColumnLabel", 4, &IOMResultSet::GetColumnLabel, L"a column's label",
                In<VT_I4>(L"column"), Retval<VT_BSTR>(L"label"))
        .Method(L"GetColumnValue", 5, &IOMResultSet::GetColumnValue, L"a column's value",
                In<VT_I4>(L"column"), Retval<VT_VARIANT>(L"value"))
        .Build();
}

// Three methods without arguments that each return a text. They are methods and not properties, so
// they have no put counterpart and a description cannot be changed through this interface.
InterfaceDescription DescribeDatabaseDesc() {
    return InterfaceBuilder<IOMDatabaseDesc>(L"IOMDatabaseDesc", IID_IOMDatabaseDesc,
                                             L"A database description")
        .Method(L"GetDatabaseName", 1, &IOMDatabaseDesc::GetDatabaseName, L"the name",
                Retval<VT_BSTR>(L"name"))
        .Method(L"GetDatabaseSetName", 2, &IOMDatabaseDesc::GetDatabaseSetName,
                L"the connection set", Retval<VT_BSTR>(L"name"))
        .Method(L"GetDescription", 3, &IOMDatabaseDesc::GetDescription, L"the description",
                Retval<VT_BSTR>(L"text"))
        .Build();
}

// ExecuteReport takes no path, so SetHTMLFileName has to be called before it. It returns no result
// either; a client follows progress by asking for the status until it is no longer 2.
InterfaceDescription DescribeReportMgr() {
    return InterfaceBuilder<IOMReportMgr>(L"IOMReportMgr", IID_IOMReportMgr, L"A report manager")
        .Method(L"SetHTMLFileName", 1, &IOMReportMgr::SetHTMLFileName, L"where to write",
                In<VT_BSTR>(L"path"))
        .Method(L"ExecuteReport", 2, &IOMReportMgr::ExecuteReport, L"writes the report")
        .Method(L"GetReportPrintJobStatus", 3, &IOMReportMgr::GetReportPrintJobStatus,
                L"2 while running", Retval<VT_I4>(L"status"))
        .Build();
}

// Width and Height each use one id for reading and writing, 2 and 3, which leaves 4 for MakeJPEG
// and 5 for the next member. They hold numbers, so there is no putref entry. MakeJPEG takes only a
// path: the data and the size have to be set before it, and its Boolean result tells whether the
// file was made.
InterfaceDescription DescribeChartMgr() {
    return InterfaceBuilder<IOMChartMgr>(L"IOMChartMgr", IID_IOMChartMgr, L"A chart manager")
        .Method(L"SetResultSet", 1, &IOMChartMgr::SetResultSet, L"the data to draw",
                In<VT_DISPATCH>(L"resultSet"))
        .PropertyGet(L"Width", 2, &IOMChartMgr::get_Width, L"pixels", Retval<VT_I4>(L"width"))
        .PropertyPut(L"Width", 2, &IOMChartMgr::put_Width, L"pixels", In<VT_I4>(L"width"))
        .PropertyGet(L"Height", 3, &IOMChartMgr::get_Height, L"pixels", Retval<VT_I4>(L"height"))
        .PropertyPut(L"Height", 3, &IOMChartMgr::put_Height, L"pixels", In<VT_I4>(L"height"))
        .Method(L"MakeJPEG", 4, &IOMChartMgr::MakeJPEG, L"writes the chart as JPEG",
                In<VT_BSTR>(L"path"), Retval<VT_BOOL>(L"made"))
        .Build();
}

} // namespace

// The description is built on the first call and kept until the program ends, so callers may hold
// on to the reference. C++ guarantees that the static is set up once even if several threads
// arrive together.
const lumarc::com::TypeLibraryDescription &DescribeObjectModelLibrary() {
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription description;
        description.name = L"LUMARCOBJECTMODELLib";
        // Must be the id that ObjectBase passes to IDispatchImpl, because the objects look up
        // their type information under it.
        description.libid = LIBID_LUMARCOBJECTMODELLib;
        description.help = L"Lumarc object model 1.0 Type Library";
        // An interface missing from this list would not be in the registered type library, and
        // objects implementing it could not answer IDispatch calls. A new Describe function
        // therefore has to be added here as well.
        description.interfaces = {
            DescribeSession(),         DescribeWorkspace(),   DescribeEntityDef(),
            DescribeEntity(),          DescribeFieldInfo(),   DescribeAttachmentFields(),
            DescribeAttachmentField(), DescribeAttachments(), DescribeQueryDef(),
            DescribeFilterNode(),      DescribeResultSet(),   DescribeDatabaseDesc(),
            DescribeReportMgr(),       DescribeChartMgr()};
        // Only the session and the workspace are listed as classes; each entry joins a class id to
        // the interface its objects offer.
        description.coclasses.push_back(
            {L"Session", CLSID_OMSession, L"Session Class", {IID_IOMSession}});
        description.coclasses.push_back(
            {L"Workspace", CLSID_OMWorkspace, L"Workspace Class", {IID_IOMWorkspace}});
        return description;
    }();
    return library;
}
