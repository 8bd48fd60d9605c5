// The COM core: result codes, GUIDs, IUnknown and IClassFactory, the per-thread apartment
// (CoInitialize counting), creation of in-process classes registered under HKCR, the ProgID and
// CLSID lookups and the task memory allocator. Everything here lives in libplatcom.
#pragma once

#include "windef.h"

#include <cstring>

// ---- result codes ----
typedef LONG SCODE;

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define FACILITY_CONTROL 10

#define MAKE_HRESULT(severity, facility, code)                                                     \
    static_cast<HRESULT>((static_cast<uint32_t>(severity) << 31) |                                 \
                         (static_cast<uint32_t>(facility) << 16) | static_cast<uint32_t>(code))
#define MAKE_SCODE(severity, facility, code) MAKE_HRESULT(severity, facility, code)
#define HRESULT_CODE(hr) (static_cast<uint32_t>(hr) & 0xFFFFu)
#define HRESULT_FACILITY(hr) ((static_cast<uint32_t>(hr) >> 16) & 0x1FFFu)
#define HRESULT_SEVERITY(hr) ((static_cast<uint32_t>(hr) >> 31) & 0x1u)

// A Windows error code as a result: 0 stays S_OK, anything else gets the Win32 facility.
inline HRESULT HRESULT_FROM_WIN32(unsigned long error) {
    return static_cast<HRESULT>(error) <= 0
               ? static_cast<HRESULT>(error)
               : static_cast<HRESULT>((error & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

#define LUMARC_HRESULT(value) static_cast<HRESULT>(static_cast<uint32_t>(value))

#define S_OK LUMARC_HRESULT(0x00000000u)
#define S_FALSE LUMARC_HRESULT(0x00000001u)
#define NOERROR S_OK

#define E_UNEXPECTED LUMARC_HRESULT(0x8000FFFFu)
#define E_NOTIMPL LUMARC_HRESULT(0x80004001u)
#define E_NOINTERFACE LUMARC_HRESULT(0x80004002u)
#define E_POINTER LUMARC_HRESULT(0x80004003u)
#define E_ABORT LUMARC_HRESULT(0x80004004u)
#define E_FAIL LUMARC_HRESULT(0x80004005u)
#define E_ACCESSDENIED LUMARC_HRESULT(0x80070005u)
#define E_HANDLE LUMARC_HRESULT(0x80070006u)
#define E_OUTOFMEMORY LUMARC_HRESULT(0x8007000Eu)
#define E_INVALIDARG LUMARC_HRESULT(0x80070057u)

#define CLASS_E_NOAGGREGATION LUMARC_HRESULT(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE LUMARC_HRESULT(0x80040111u)
#define REGDB_E_READREGDB LUMARC_HRESULT(0x80040150u)
#define REGDB_E_WRITEREGDB LUMARC_HRESULT(0x80040151u)
#define REGDB_E_CLASSNOTREG LUMARC_HRESULT(0x80040154u)
#define SELFREG_E_TYPELIB LUMARC_HRESULT(0x80040200u)
#define SELFREG_E_CLASS LUMARC_HRESULT(0x80040201u)
#define CO_E_NOTINITIALIZED LUMARC_HRESULT(0x800401F0u)
#define CO_E_CLASSSTRING LUMARC_HRESULT(0x800401F3u)
#define CO_E_DLLNOTFOUND LUMARC_HRESULT(0x800401F8u)
#define CO_E_ERRORINDLL LUMARC_HRESULT(0x800401F9u)
#define RPC_E_CHANGED_MODE LUMARC_HRESULT(0x80010106u)

#define DISP_E_UNKNOWNINTERFACE LUMARC_HRESULT(0x80020001u)
#define DISP_E_MEMBERNOTFOUND LUMARC_HRESULT(0x80020003u)
#define DISP_E_PARAMNOTFOUND LUMARC_HRESULT(0x80020004u)
#define DISP_E_TYPEMISMATCH LUMARC_HRESULT(0x80020005u)
#define DISP_E_UNKNOWNNAME LUMARC_HRESULT(0x80020006u)
#define DISP_E_NONAMEDARGS LUMARC_HRESULT(0x80020007u)
#define DISP_E_BADVARTYPE LUMARC_HRESULT(0x80020008u)
#define DISP_E_EXCEPTION LUMARC_HRESULT(0x80020009u)
#define DISP_E_OVERFLOW LUMARC_HRESULT(0x8002000Au)
#define DISP_E_BADINDEX LUMARC_HRESULT(0x8002000Bu)
#define DISP_E_ARRAYISLOCKED LUMARC_HRESULT(0x8002000Du)
#define DISP_E_BADPARAMCOUNT LUMARC_HRESULT(0x8002000Eu)
#define DISP_E_PARAMNOTOPTIONAL LUMARC_HRESULT(0x8002000Fu)
#define DISP_E_NOTACOLLECTION LUMARC_HRESULT(0x80020011u)
#define TYPE_E_REGISTRYACCESS LUMARC_HRESULT(0x8002801Cu)
#define TYPE_E_LIBNOTREGISTERED LUMARC_HRESULT(0x8002801Du)
#define TYPE_E_ELEMENTNOTFOUND LUMARC_HRESULT(0x8002802Bu)
#define TYPE_E_CANTLOADLIBRARY LUMARC_HRESULT(0x80029C4Au)

// ---- GUIDs ----
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef GUID *LPGUID;
typedef IID *LPIID;
typedef CLSID *LPCLSID;
typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;

inline bool operator==(const GUID &a, const GUID &b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID &a, const GUID &b) { return !(a == b); }
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b ? TRUE : FALSE; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// ---- IUnknown and IClassFactory ----
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

namespace lumarc::com {
// The interface id of an interface type, for the templates that need one (CComQIPtr,
// QueryInterface(Q**)). Specialised with LUMARC_DECLARE_IID_OF(I) next to IID_I.
template <class I> struct IidOf;
} // namespace lumarc::com

#define LUMARC_DECLARE_IID_OF(I)                                                                   \
    namespace lumarc::com {                                                                        \
    template <> struct IidOf<I> { static constexpr const IID &value = IID_##I; };                  \
    }

extern "C" {
extern const GUID GUID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;
}
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// Interfaces are abstract classes whose virtual functions come in the standard order; an object
// is freed by its own Release, never through an interface pointer, so none has a destructor.
struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID iid, void **object) = 0;
    STDMETHOD_(ULONG, AddRef)() = 0;
    STDMETHOD_(ULONG, Release)() = 0;

    template <class Q> HRESULT QueryInterface(Q **object) {
        return QueryInterface(lumarc::com::IidOf<Q>::value, reinterpret_cast<void **>(object));
    }
};
typedef IUnknown *LPUNKNOWN;
LUMARC_DECLARE_IID_OF(IUnknown)

struct IClassFactory : IUnknown {
    STDMETHOD(CreateInstance)(IUnknown *outer, REFIID iid, void **object) = 0;
    STDMETHOD(LockServer)(BOOL lock) = 0;
};
LUMARC_DECLARE_IID_OF(IClassFactory)

// ---- the run time ----
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL                                                                                 \
    (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// The entry points an in-process server library exports.
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID clsid, REFIID iid, LPVOID *object);
typedef HRESULT (*LPFNCANUNLOADNOW)();

extern "C" {

// Each thread counts its own initialisations: the first gives S_OK, later ones S_FALSE (and
// must be matched by CoUninitialize too); asking for the other concurrency model while the
// thread is initialised gives RPC_E_CHANGED_MODE. When the count returns to zero, the server
// libraries the thread loaded are unloaded, newest first. A CoUninitialize without a matching
// successful initialisation does nothing.
HRESULT WINAPI CoInitialize(LPVOID reserved);
HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD model);
void WINAPI CoUninitialize();

// Creation of classes registered under HKCR\CLSID\{clsid}\InprocServer32 (default value: the
// library's path). The thread must be initialised (CO_E_NOTINITIALIZED); only in-process
// servers exist (any other context alone gives REGDB_E_CLASSNOTREG). The library is loaded with
// LoadLibraryW, so a library whose attach routine refuses gives
// HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED); a missing file
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND); a library without DllGetClassObject CO_E_ERRORINDLL. The
// thread keeps every library it loaded until CoFreeUnusedLibraries finds it unused or its last
// CoUninitialize.
HRESULT WINAPI CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID serverInfo, REFIID iid,
                                LPVOID *object);
// CoGetClassObject, then IClassFactory::CreateInstance; any failure is returned unchanged and
// *object is null.
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                                LPVOID *object);
// Unloads the thread's server libraries whose DllCanUnloadNow answers S_OK.
void WINAPI CoFreeUnusedLibraries();

// Task memory: malloc-compatible blocks, freed with CoTaskMemFree (which accepts null).
LPVOID WINAPI CoTaskMemAlloc(SIZE_T size);
LPVOID WINAPI CoTaskMemRealloc(LPVOID block, SIZE_T size);
void WINAPI CoTaskMemFree(LPVOID block);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits; StringFromGUID2 returns the
// characters written with the terminator (39), or 0 when the buffer is too small.
int WINAPI StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
// The same text in task memory.
HRESULT WINAPI StringFromCLSID(REFCLSID clsid, LPOLESTR *text);
HRESULT WINAPI StringFromIID(REFIID iid, LPOLESTR *text);
// The braced form (either letter case); CLSIDFromString also takes a ProgID. Anything else
// gives CO_E_CLASSSTRING (IIDFromString: E_INVALIDARG) and GUID_NULL.
HRESULT WINAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT WINAPI IIDFromString(LPCOLESTR text, LPIID iid);

// HKCR\<ProgID>\CLSID; an unknown ProgID gives CO_E_CLASSSTRING.
HRESULT WINAPI CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// HKCR\CLSID\{clsid}\ProgID in task memory; REGDB_E_CLASSNOTREG when there is none.
HRESULT WINAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR *progId);

} // extern "C"
