// OLE Automation: VARIANT and its conversions, SAFEARRAY, IDispatch and the dispatch
// structures, per-thread error information, IEnumVARIANT, records (IRecordInfo) and type
// libraries. BSTR is platmfc's (oleauto_bstr.h). Everything here lives in libplatcom.
#pragma once

#include "objbase.h"
#include "oleauto_bstr.h"

typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef double DATE;
typedef double DOUBLE;
typedef float FLOAT;
typedef LONG DISPID;
typedef DISPID MEMBERID;

#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_I8 = 20,
    VT_INT = 22,
    VT_RECORD = 36,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;
struct IRecordInfo;
struct ITypeInfo;
struct ITypeLib;

typedef struct tagSAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

// Bounds are kept last dimension first, as the layout has always been; the functions take and
// give dimension 1 as the first.
typedef struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

typedef struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
        SAFEARRAY *parray;
        BYTE *pbVal;
        SHORT *piVal;
        LONG *plVal;
        DOUBLE *pdblVal;
        VARIANT_BOOL *pboolVal;
        SCODE *pscode;
        DATE *pdate;
        BSTR *pbstrVal;
        IUnknown **ppunkVal;
        IDispatch **ppdispVal;
        SAFEARRAY **pparray;
        struct tagVARIANT *pvarVal;
        PVOID byref;
        INT intVal;
        INT *pintVal;
        struct {
            PVOID pvRecord;
            IRecordInfo *pRecInfo;
        };
    };
} VARIANT, VARIANTARG, *LPVARIANT, *LPVARIANTARG;

#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) ((V_VT(v) & VT_BYREF) != 0)
#define V_ISARRAY(v) ((V_VT(v) & VT_ARRAY) != 0)
#define V_UI1(v) ((v)->bVal)
#define V_UI1REF(v) ((v)->pbVal)
#define V_I2(v) ((v)->iVal)
#define V_I2REF(v) ((v)->piVal)
#define V_I4(v) ((v)->lVal)
#define V_I4REF(v) ((v)->plVal)
#define V_INT(v) ((v)->intVal)
#define V_INTREF(v) ((v)->pintVal)
#define V_R8(v) ((v)->dblVal)
#define V_R8REF(v) ((v)->pdblVal)
#define V_DATE(v) ((v)->date)
#define V_DATEREF(v) ((v)->pdate)
#define V_BOOL(v) ((v)->boolVal)
#define V_BOOLREF(v) ((v)->pboolVal)
#define V_ERROR(v) ((v)->scode)
#define V_ERRORREF(v) ((v)->pscode)
#define V_BSTR(v) ((v)->bstrVal)
#define V_BSTRREF(v) ((v)->pbstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_UNKNOWNREF(v) ((v)->ppunkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_DISPATCHREF(v) ((v)->ppdispVal)
#define V_VARIANTREF(v) ((v)->pvarVal)
#define V_ARRAY(v) ((v)->parray)
#define V_ARRAYREF(v) ((v)->pparray)
#define V_BYREF(v) ((v)->byref)
#define V_RECORD(v) ((v)->pvRecord)
#define V_RECORDINFO(v) ((v)->pRecInfo)

// ---- dispatch ----
typedef struct tagDISPPARAMS {
    VARIANTARG *rgvarg; // last argument first
    DISPID *rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDMETHODCALLTYPE *pfnDeferredFillIn)(struct tagEXCEPINFO *);
    SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)

#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400
#endif

extern "C" {
extern const IID IID_IDispatch;
extern const IID IID_IEnumVARIANT;
extern const IID IID_ISupportErrorInfo;
extern const IID IID_IErrorInfo;
extern const IID IID_ICreateErrorInfo;
extern const IID IID_IRecordInfo;
extern const IID IID_ITypeInfo;
extern const IID IID_ITypeLib;
}

struct IDispatch : IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT *count) = 0;
    STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo **typeInfo) = 0;
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) = 0;
    STDMETHOD(Invoke)
    (DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
     EXCEPINFO *exception, UINT *argumentError) = 0;
};
typedef IDispatch *LPDISPATCH;
LUMARC_DECLARE_IID_OF(IDispatch)

struct IEnumVARIANT : IUnknown {
    STDMETHOD(Next)(ULONG count, VARIANT *items, ULONG *fetched) = 0;
    STDMETHOD(Skip)(ULONG count) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumVARIANT **copy) = 0;
};
LUMARC_DECLARE_IID_OF(IEnumVARIANT)

// ---- error information ----
struct ISupportErrorInfo : IUnknown {
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) = 0;
};
LUMARC_DECLARE_IID_OF(ISupportErrorInfo)

struct IErrorInfo : IUnknown {
    STDMETHOD(GetGUID)(GUID *guid) = 0;
    STDMETHOD(GetSource)(BSTR *source) = 0;
    STDMETHOD(GetDescription)(BSTR *description) = 0;
    STDMETHOD(GetHelpFile)(BSTR *helpFile) = 0;
    STDMETHOD(GetHelpContext)(DWORD *helpContext) = 0;
};
LUMARC_DECLARE_IID_OF(IErrorInfo)

struct ICreateErrorInfo : IUnknown {
    STDMETHOD(SetGUID)(REFGUID guid) = 0;
    STDMETHOD(SetSource)(LPOLESTR source) = 0;
    STDMETHOD(SetDescription)(LPOLESTR description) = 0;
    STDMETHOD(SetHelpFile)(LPOLESTR helpFile) = 0;
    STDMETHOD(SetHelpContext)(DWORD helpContext) = 0;
};
LUMARC_DECLARE_IID_OF(ICreateErrorInfo)

// ---- records ----
#define INVOKE_PROPERTYPUT 0x4

// A record type of a type library: its instances are plain memory laid out like a C++ struct of
// the fields in order (natural alignment). Field names compare without letter case.
struct IRecordInfo : IUnknown {
    STDMETHOD(RecordInit)(PVOID record) = 0;
    STDMETHOD(RecordClear)(PVOID record) = 0;
    STDMETHOD(RecordCopy)(PVOID existing, PVOID target) = 0;
    STDMETHOD(GetGuid)(GUID *guid) = 0;
    STDMETHOD(GetName)(BSTR *name) = 0;
    STDMETHOD(GetSize)(ULONG *size) = 0;
    STDMETHOD(GetField)(PVOID record, LPCOLESTR name, VARIANT *value) = 0;
    STDMETHOD(PutField)(ULONG flags, PVOID record, LPCOLESTR name, VARIANT *value) = 0;
    // With names null, only the count; otherwise up to *count names (the caller frees them).
    STDMETHOD(GetFieldNames)(ULONG *count, BSTR *names) = 0;
    STDMETHOD_(BOOL, IsMatchingType)(IRecordInfo *other) = 0;
    STDMETHOD_(PVOID, RecordCreate)() = 0;
    STDMETHOD(RecordCreateCopy)(PVOID source, PVOID *copy) = 0;
    STDMETHOD(RecordDestroy)(PVOID record) = 0;
};
LUMARC_DECLARE_IID_OF(IRecordInfo)

// ---- type libraries ----
typedef enum tagSYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 } SYSKIND;

typedef struct tagTLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
} TLIBATTR, *LPTLIBATTR;

// The members IDispatchImpl and the registration need; a type is an interface of the library.
struct ITypeInfo : IUnknown {
    // One member name (case-insensitive) and optionally its parameter names.
    STDMETHOD(GetIDsOfNames)(LPOLESTR *names, UINT count, MEMBERID *ids) = 0;
    // Calls the member on `instance`, the interface pointer of this type. `result` is an out
    // parameter: emptied first, whatever it held is not freed.
    STDMETHOD(Invoke)
    (PVOID instance, MEMBERID id, WORD flags, DISPPARAMS *params, VARIANT *result,
     EXCEPINFO *exception, UINT *argumentError) = 0;
    // MEMBERID -1 describes the type itself. Any output may be null.
    STDMETHOD(GetDocumentation)
    (MEMBERID id, BSTR *name, BSTR *docString, DWORD *helpContext, BSTR *helpFile) = 0;
    STDMETHOD(GetContainingTypeLib)(ITypeLib **typeLib, UINT *index) = 0;
};
LUMARC_DECLARE_IID_OF(ITypeInfo)

struct ITypeLib : IUnknown {
    STDMETHOD_(UINT, GetTypeInfoCount)() = 0;
    STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo **typeInfo) = 0;
    STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo **typeInfo) = 0;
    STDMETHOD(GetLibAttr)(TLIBATTR **attributes) = 0;
    // Index -1 describes the library itself.
    STDMETHOD(GetDocumentation)
    (INT index, BSTR *name, BSTR *docString, DWORD *helpContext, BSTR *helpFile) = 0;
    STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR *attributes) = 0;
};
LUMARC_DECLARE_IID_OF(ITypeLib)

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02

extern "C" {

// ---- variants ----
void WINAPI VariantInit(VARIANTARG *value);
// Frees what the variant owns (text, object reference, array, record; nothing for by-reference
// kinds) and leaves VT_EMPTY. DISP_E_BADVARTYPE for a kind not listed in VARENUM.
HRESULT WINAPI VariantClear(VARIANTARG *value);
// Clears `target`, then copies deeply (texts, arrays and records are duplicated, objects
// AddRef'd); by-reference kinds copy the reference.
HRESULT WINAPI VariantCopy(VARIANTARG *target, const VARIANTARG *source);
// As VariantCopy, with a by-reference source copied as the value it refers to.
HRESULT WINAPI VariantCopyInd(VARIANT *target, const VARIANTARG *source);
// Converts a value (a by-reference source is read through) to `type`, a by-value kind. Numbers
// and texts use the invariant form: "-12", "2.5", "1E+20" (15 significant digits); booleans are
// "True"/"False" (and -1/0 as numbers; a text converts by name or as a number); dates are
// "MM/dd/yyyy HH:mm:ss" (date alone when the time is midnight, time alone on 30 Dec 1899) and
// read also as "yyyy-MM-dd[ HH:mm[:ss]]" or a time alone, with optional AM/PM. Numbers round
// half to even into integers; out of range gives DISP_E_OVERFLOW; anything else that does not
// convert DISP_E_TYPEMISMATCH (Null converts to nothing but Null). An object converts through
// its DISPID_VALUE property unless VARIANT_NOVALUEPROP is given. `target` may be `source`.
HRESULT WINAPI VariantChangeType(VARIANTARG *target, const VARIANTARG *source, USHORT flags,
                                 VARTYPE type);
HRESULT WINAPI VariantChangeTypeEx(VARIANTARG *target, const VARIANTARG *source, LCID lcid,
                                   USHORT flags, VARTYPE type);

// ---- safe arrays ----
// Element kinds: VT_I2, VT_I4, VT_INT, VT_UI1, VT_BOOL, VT_R8, VT_DATE, VT_BSTR, VT_ERROR,
// VT_DISPATCH, VT_UNKNOWN, VT_VARIANT and (with a record type) VT_RECORD. Elements start zeroed
// (empty variants, null texts). `bounds[0]` describes dimension 1, and index arrays give
// dimension 1 first; dimension 1 varies fastest in memory.
SAFEARRAY *WINAPI SafeArrayCreate(VARTYPE type, UINT dims, SAFEARRAYBOUND *bounds);
SAFEARRAY *WINAPI SafeArrayCreateEx(VARTYPE type, UINT dims, SAFEARRAYBOUND *bounds, PVOID extra);
SAFEARRAY *WINAPI SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements);
SAFEARRAY *WINAPI SafeArrayCreateVectorEx(VARTYPE type, LONG lowerBound, ULONG elements,
                                          PVOID extra);
// Frees the elements and the array; DISP_E_ARRAYISLOCKED while data is accessed.
HRESULT WINAPI SafeArrayDestroy(SAFEARRAY *array);
UINT WINAPI SafeArrayGetDim(SAFEARRAY *array);
UINT WINAPI SafeArrayGetElemsize(SAFEARRAY *array);
// `dim` counts from 1; DISP_E_BADINDEX outside 1..dims.
HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY *array, UINT dim, LONG *bound);
HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY *array, UINT dim, LONG *bound);
HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY *array, VARTYPE *type);
HRESULT WINAPI SafeArrayGetRecordInfo(SAFEARRAY *array, IRecordInfo **recordInfo);
// Copies of elements. `value` is: for VT_BSTR a BSTR (Put) / BSTR* (Get), for objects the
// interface pointer / a pointer to one, for VT_VARIANT a VARIANT*, for records the record's
// memory, else a pointer to the value. DISP_E_BADINDEX outside the bounds.
HRESULT WINAPI SafeArrayGetElement(SAFEARRAY *array, LONG *indices, void *value);
HRESULT WINAPI SafeArrayPutElement(SAFEARRAY *array, LONG *indices, void *value);
HRESULT WINAPI SafeArrayPtrOfIndex(SAFEARRAY *array, LONG *indices, void **element);
HRESULT WINAPI SafeArrayLock(SAFEARRAY *array);
HRESULT WINAPI SafeArrayUnlock(SAFEARRAY *array);
HRESULT WINAPI SafeArrayAccessData(SAFEARRAY *array, void **data);
HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY *array);
HRESULT WINAPI SafeArrayCopy(SAFEARRAY *source, SAFEARRAY **copy);

// ---- error information, one object per thread ----
HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo **errorInfo);
// Replaces the thread's error information (null clears it).
HRESULT WINAPI SetErrorInfo(ULONG reserved, IErrorInfo *errorInfo);
// Takes the thread's error information, leaving none; S_FALSE and null when there is none.
HRESULT WINAPI GetErrorInfo(ULONG reserved, IErrorInfo **errorInfo);

// ---- type libraries ----
// A type library is a description compiled into a module (lumarc/com/type_description.h).
// LoadTypeLib loads the module at `path` (TYPE_E_CANTLOADLIBRARY when it fails or carries no
// library); the library object keeps the module loaded.
HRESULT WINAPI LoadTypeLib(LPCOLESTR path, ITypeLib **typeLib);
// Registered libraries: HKCR\TypeLib\{libid}\<major>.<minor>\<lcid>\win64 (or win32) = path;
// TYPE_E_LIBNOTREGISTERED when that is missing.
HRESULT WINAPI LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib **typeLib);
HRESULT WINAPI QueryPathOfRegTypeLib(REFGUID libid, USHORT major, USHORT minor, LCID lcid,
                                     BSTR *path);
// Writes TypeLib\{libid}\<ver> (default: the help string), \0\win64 = path, \FLAGS = "0",
// \HELPDIR (the path's folder unless given), and per interface Interface\{iid} (default: name)
// with ProxyStubClsid32 and TypeLib (default {libid}, value Version "<ver>").
HRESULT WINAPI RegisterTypeLib(ITypeLib *typeLib, LPCOLESTR path, LPCOLESTR helpDir);
// Removes the version's key (and the library's key when no version is left) and every
// Interface key that names this library and version.
HRESULT WINAPI UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
// The record type `typeGuid` of the registered library.
HRESULT WINAPI GetRecordInfoFromGuids(REFGUID libid, ULONG major, ULONG minor, LCID lcid,
                                      REFGUID typeGuid, IRecordInfo **recordInfo);

} // extern "C"
