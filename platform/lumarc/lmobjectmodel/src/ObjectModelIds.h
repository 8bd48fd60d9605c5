// The object model's COM identity: library, class and interface ids, the dual interfaces as C++
// sees them, their fixed dispatch ids, and the type library description that drives IDispatch.
#pragma once

#include "lumarc/com/type_description.h"
#include "oleauto.h"

extern "C" {
// These are declarations: each id needs exactly one definition in the program, also with C
// linkage, or the link fails.
extern const GUID LIBID_LUMARCOBJECTMODELLib;
// The class ids are the keys of the server's object map. An object without one is reached through
// a member that hands it out as an IDispatch.
extern const CLSID CLSID_OMSession;
extern const CLSID CLSID_OMWorkspace;
extern const IID IID_IOMSession;
extern const IID IID_IOMWorkspace;
extern const IID IID_IOMEntityDef;
extern const IID IID_IOMEntity;
extern const IID IID_IOMFieldInfo;
extern const IID IID_IOMAttachmentFields;
extern const IID IID_IOMAttachmentField;
extern const IID IID_IOMAttachments;
extern const IID IID_IOMQueryDef;
extern const IID IID_IOMFilterNode;
extern const IID IID_IOMResultSet;
extern const IID IID_IOMDatabaseDesc;
extern const IID IID_IOMReportMgr;
extern const IID IID_IOMChartMgr;
}

// Dispatch ids that clients compiled against the platform's own interface call directly.
enum SessionFixedDispid : DISPID {
    // Compiled clients carry these numbers, so changing one makes them call a different member or
    // none. They are independent of declaration order: GetEntityDef is the second member of
    // IOMSession but has id 15. A new member must not take a number already listed here.
    kDispGetEntityDefNames = 5,
    kDispGetEntityDef = 15,
    kDispUserLogon = 21,
    kDispGetDatabaseDescriptions = 28,
    kDispGetConnectionSetNames = 32,
    kDispLogoff = 44,
};

// Declaration order is the binary contract. IUnknown and IDispatch fill vtable slots 0 to 6, so
// GetEntityDefNames is slot 7, GetEntityDef slot 8 and Logoff slot 12, whatever their dispatch
// ids. Inserting, removing or reordering a member shifts the later slots and breaks callers bound
// to the vtable.
struct IOMSession : IDispatch {
    STDMETHOD(GetEntityDefNames)(VARIANT *names) = 0;
    // Under COM rules an interface pointer handed out carries a reference that the caller
    // releases. A caller that wants the typed interface has to query for it.
    STDMETHOD(GetEntityDef)(BSTR name, IDispatch **entityDef) = 0;
    STDMETHOD(UserLogon)
    (BSTR login, BSTR password, BSTR database, SHORT sessionType, BSTR dbSet) = 0;
    STDMETHOD(GetDatabaseDescriptions)
    (BSTR repository, BSTR login, BSTR dbSet, VARIANT *descriptions) = 0;
    STDMETHOD(GetConnectionSetNames)(VARIANT *names, VARIANT *count) = 0;
    STDMETHOD(Logoff)() = 0;
    STDMETHOD(SetBasicReturnStringMode)(LONG mode, LONG *previous) = 0;
    STDMETHOD(GetBasicReturnStringMode)(LONG *mode) = 0;
    STDMETHOD(ClearNameValues)() = 0;
    // A true VARIANT_BOOL is -1, not 1, so implementations store VARIANT_TRUE and callers compare
    // with VARIANT_FALSE; a test against TRUE would fail.
    STDMETHOD(HasValue)(BSTR name, VARIANT_BOOL *has) = 0;
    STDMETHOD(get_NameValue)(BSTR name, VARIANT *value) = 0;
    STDMETHOD(put_NameValue)(BSTR name, VARIANT value) = 0;
    // Automation tells plain assignment from assignment by reference, as in Basic's Set, so the
    // property needs both setters. The VARIANT is an input that stays the caller's, so an
    // implementation copies what it keeps and does not clear it.
    STDMETHOD(putref_NameValue)(BSTR name, VARIANT value) = 0;
    STDMETHOD(GetEntity)(BSTR typeName, BSTR displayId, IDispatch **record) = 0;
    STDMETHOD(GetEntityByDbId)(BSTR typeName, LONG dbid, IDispatch **record) = 0;
    STDMETHOD(BuildEntity)(BSTR typeName, IDispatch **record) = 0;
    // The record arrives as a bare IDispatch that could belong to any object. NativeOf gives null
    // for one that lacks the expected interface, and that result has to be checked before use.
    STDMETHOD(EditEntity)(IDispatch *record, BSTR actionName) = 0;
    STDMETHOD(BuildQuery)(BSTR typeName, IDispatch **queryDef) = 0;
    STDMETHOD(BuildResultSet)(IDispatch *queryDef, IDispatch **resultSet) = 0;
    STDMETHOD(GetWorkSpace)(IDispatch **workspace) = 0;
    // The Windows headers define this name as a macro, so C++ may really see OutputDebugStringW.
    // The implementing class must be compiled with the same macro in force, or its method does not
    // override this one.
    STDMETHOD(OutputDebugString)(BSTR text) = 0;
    STDMETHOD(GetUserEmail)(BSTR *email) = 0;
    STDMETHOD(GetUserLoginName)(BSTR *login) = 0;
    STDMETHOD(GetSessionDatabaseName)(BSTR *name) = 0;
    STDMETHOD(DeleteEntity)(IDispatch *record, BSTR actionName, BSTR *error) = 0;
};
// NativeOf looks an interface's id up through IidOf, so an interface used with it needs its id
// tied to the struct.
LUMARC_DECLARE_IID_OF(IOMSession)

struct IOMWorkspace : IDispatch {
    STDMETHOD(SetSession)(IDispatch *session) = 0;
    STDMETHOD(GetQueryList)(LONG folders, VARIANT *paths) = 0;
    STDMETHOD(GetQueryDef)(BSTR pathOrName, IDispatch **queryDef) = 0;
    STDMETHOD(GetReportMgr)(BSTR pathOrName, IDispatch **manager) = 0;
    STDMETHOD(GetChartMgr)(IDispatch **manager) = 0;
    STDMETHOD(GetUneditedQueries)(LONG folders, VARIANT *paths) = 0;
};
LUMARC_DECLARE_IID_OF(IOMWorkspace)

struct IOMEntityDef : IDispatch {
    STDMETHOD(GetName)(BSTR *name) = 0;
    STDMETHOD(GetType)(LONG *type) = 0;
    STDMETHOD(GetActionDefNames)(VARIANT *names) = 0;
    STDMETHOD(GetActionDefType)(BSTR name, LONG *type) = 0;
    STDMETHOD(GetFieldDefNames)(VARIANT *names) = 0;
    STDMETHOD(GetFieldDefType)(BSTR name, LONG *type) = 0;
    // The lower-case "by" is part of the name. C++ overrides must spell it exactly so, unlike the
    // next member's "By".
    STDMETHOD(LookupFieldDefNamebyDbName)(BSTR dbName, BSTR *name) = 0;
    STDMETHOD(LookupFieldDefDbNameByName)(BSTR name, BSTR *dbName) = 0;
    STDMETHOD(IsFieldDefName)(BSTR name, VARIANT_BOOL *is) = 0;
    STDMETHOD(GetFieldReferenceEntityDef)(BSTR name, IDispatch **entityDef) = 0;
};
LUMARC_DECLARE_IID_OF(IOMEntityDef)

struct IOMEntity : IDispatch {
    // Reading and writing are not symmetric: a value comes out as an object, while SetFieldValue
    // takes plain text.
    STDMETHOD(GetFieldValue)(BSTR name, IDispatch **value) = 0;
    STDMETHOD(GetFieldOriginalValue)(BSTR name, IDispatch **value) = 0;
    STDMETHOD(GetFieldType)(BSTR name, LONG *type) = 0;
    STDMETHOD(GetFieldRequiredness)(BSTR name, LONG *requiredness) = 0;
    // There are two results to look at, the HRESULT and the error text. The caller owns the
    // returned string and frees it with SysFreeString.
    STDMETHOD(SetFieldValue)(BSTR name, BSTR value, BSTR *error) = 0;
    STDMETHOD(AddFieldValue)(BSTR name, BSTR value, BSTR *error) = 0;
    STDMETHOD(Validate)(BSTR *error) = 0;
    STDMETHOD(Commit)(BSTR *error) = 0;
    STDMETHOD(Revert)() = 0;
    STDMETHOD(IsEditable)(VARIANT_BOOL *editable) = 0;
    STDMETHOD(GetActionName)(BSTR *name) = 0;
    STDMETHOD(GetActionType)(LONG *type) = 0;
    STDMETHOD(GetDisplayName)(BSTR *name) = 0;
    STDMETHOD(GetEntityDefName)(BSTR *name) = 0;
    STDMETHOD(GetFieldNames)(VARIANT *names) = 0;
    STDMETHOD(LookupStateName)(BSTR *name) = 0;
    STDMETHOD(GetFieldsUpdatedThisEntireAction)(VARIANT *values) = 0;
    STDMETHOD(GetDbId)(LONG *dbid) = 0;
    STDMETHOD(get_AttachmentFields)(IDispatch **fields) = 0;
};
LUMARC_DECLARE_IID_OF(IOMEntity)

struct IOMFieldInfo : IDispatch {
    STDMETHOD(GetName)(BSTR *name) = 0;
    STDMETHOD(GetValue)(BSTR *value) = 0;
    STDMETHOD(GetValueAsList)(VARIANT *values) = 0;
    STDMETHOD(GetType)(LONG *type) = 0;
    STDMETHOD(GetValueStatus)(LONG *status) = 0;
};
LUMARC_DECLARE_IID_OF(IOMFieldInfo)

struct IOMAttachmentFields : IDispatch {
    STDMETHOD(get_Count)(LONG *count) = 0;
    // No enumerator is declared beside Count and Item, so C++ callers walk the collection by
    // index.
    STDMETHOD(Item)(LONG index, IDispatch **field) = 0;
};
LUMARC_DECLARE_IID_OF(IOMAttachmentFields)

struct IOMAttachmentField : IDispatch {
    STDMETHOD(get_fieldname)(BSTR *name) = 0;
    STDMETHOD(get_Attachments)(IDispatch **attachments) = 0;
};
LUMARC_DECLARE_IID_OF(IOMAttachmentField)

struct IOMAttachments : IDispatch {
    STDMETHOD(get_Count)(LONG *count) = 0;
    STDMETHOD(Add)(BSTR path, BSTR description, VARIANT_BOOL *added) = 0;
};
LUMARC_DECLARE_IID_OF(IOMAttachments)

struct IOMQueryDef : IDispatch {
    STDMETHOD(BuildField)(BSTR fieldName) = 0;
    STDMETHOD(BuildFilterOperator)(LONG boolOp, IDispatch **node) = 0;
    STDMETHOD(CreateTopNode)(LONG boolOp, IDispatch **node) = 0;
    STDMETHOD(GetPrimaryEntityDefName)(BSTR *name) = 0;
};
LUMARC_DECLARE_IID_OF(IOMQueryDef)

struct IOMFilterNode : IDispatch {
    STDMETHOD(BuildFilter)(BSTR fieldName, LONG compOp, VARIANT value) = 0;
    // The same member on a node lets conditions nest. For a AND (b OR c), an AND node takes a
    // through BuildFilter, then BuildFilterOperator makes an OR node that takes b and c.
    STDMETHOD(BuildFilterOperator)(LONG boolOp, IDispatch **node) = 0;
};
LUMARC_DECLARE_IID_OF(IOMFilterNode)

struct IOMResultSet : IDispatch {
    STDMETHOD(Execute)() = 0;
    // The outcome of the step is in status, separate from the HRESULT, so a loop over rows has to
    // test both.
    STDMETHOD(MoveNext)(LONG *status) = 0;
    STDMETHOD(GetNumberOfColumns)(LONG *count) = 0;
    STDMETHOD(GetColumnLabel)(LONG column, BSTR *label) = 0;
    STDMETHOD(GetColumnValue)(LONG column, VARIANT *value) = 0;
};
LUMARC_DECLARE_IID_OF(IOMResultSet)

struct IOMDatabaseDesc : IDispatch {
    STDMETHOD(GetDatabaseName)(BSTR *name) = 0;
    STDMETHOD(GetDatabaseSetName)(BSTR *name) = 0;
    STDMETHOD(GetDescription)(BSTR *text) = 0;
};
LUMARC_DECLARE_IID_OF(IOMDatabaseDesc)

struct IOMReportMgr : IDispatch {
    STDMETHOD(SetHTMLFileName)(BSTR path) = 0;
    STDMETHOD(ExecuteReport)() = 0;
    STDMETHOD(GetReportPrintJobStatus)(LONG *status) = 0;
};
LUMARC_DECLARE_IID_OF(IOMReportMgr)

struct IOMChartMgr : IDispatch {
    STDMETHOD(SetResultSet)(IDispatch *resultSet) = 0;
    STDMETHOD(get_Width)(LONG *width) = 0;
    STDMETHOD(put_Width)(LONG width) = 0;
    STDMETHOD(get_Height)(LONG *height) = 0;
    STDMETHOD(put_Height)(LONG height) = 0;
    STDMETHOD(MakeJPEG)(BSTR path, VARIANT_BOOL *made) = 0;
};
LUMARC_DECLARE_IID_OF(IOMChartMgr)

// The type library "LUMARCOBJECTMODELLib" 1.0.
const lumarc::com::TypeLibraryDescription &DescribeObjectModelLibrary();
