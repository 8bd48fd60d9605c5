// The object classes of a server: the object root (reference count, QueryInterface through the
// class's COM map), the COM map macros, the concrete objects (CComObject, CComObjectNoLock,
// CComAggObject with its CComContainedObject), the creators, CComCoClass, the object map, the
// registry and construction macros, and the macro for the four standard server exports.
//
//   class CCalc : public CComObjectRootEx<CComSingleThreadModel>,
//                 public CComCoClass<CCalc, &CLSID_Calc>,
//                 public ISupportErrorInfo,
//                 public IDispatchImpl<ICalc, &IID_ICalc, &LIBID_CalcLib> {
//   public:
//       DECLARE_REGISTRY_RESOURCEID(101)
//       BEGIN_COM_MAP(CCalc)
//           COM_INTERFACE_ENTRY(ICalc)
//           COM_INTERFACE_ENTRY(IDispatch)
//           COM_INTERFACE_ENTRY(ISupportErrorInfo)
//       END_COM_MAP()
//       ...
//   };
//   BEGIN_OBJECT_MAP(ObjectMap)
//       OBJECT_ENTRY(CLSID_Calc, CCalc)
//   END_OBJECT_MAP()
//
// The first COM map entry is the object's IUnknown identity.
#pragma once

#include "lumarc/com/atl_module.h"
#include "lumarc/dllentry.h"

#include <cstdint>
#include <new>

namespace lumarc::com {

struct InterfaceMapEntry {
    const IID *iid;
    IUnknown *(*cast)(void *object); // from the class to its interface
};

template <class Class, class I> IUnknown *CastToInterface(void *object) {
    return static_cast<I *>(static_cast<Class *>(object));
}

template <class Class, class I, class Via> IUnknown *CastToInterfaceVia(void *object) {
    return static_cast<I *>(static_cast<Via *>(static_cast<Class *>(object)));
}

// What a reference count is set to while an object is being destroyed, so that an AddRef and
// Release pair during FinalRelease cannot destroy it a second time.
constexpr LONG kDestroyingReferenceCount = -(INT32_MAX / 2);

} // namespace lumarc::com

class CComObjectRootBase {
public:
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    void SetVoid(void *) {}
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}

    // The interface of `object` (an instance of the map's class) listed for `iid`, AddRef'd;
    // IID_IUnknown gives the first entry. E_NOINTERFACE (and null) otherwise.
    static HRESULT WINAPI InternalQueryInterface(void *object,
                                                 const lumarc::com::InterfaceMapEntry *entries,
                                                 REFIID iid, void **result);

    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void **object) {
        return m_pOuterUnknown->QueryInterface(iid, object);
    }

    LONG m_dwRef = 0;
    // The controlling unknown of an aggregated object.
    IUnknown *m_pOuterUnknown = nullptr;
};

template <class ThreadModel> class CComObjectRootEx : public CComObjectRootBase {
public:
    typedef ThreadModel _ThreadModel;
    typedef typename ThreadModel::AutoCriticalSection _CritSec;

    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

private:
    _CritSec m_critsec;
};
typedef CComObjectRootEx<CComSingleThreadModel> CComObjectRoot;

#define BEGIN_COM_MAP(x)                                                                           \
public:                                                                                            \
    typedef x _ComMapClass;                                                                        \
    HRESULT _InternalQueryInterface(REFIID iid, void **object) {                                   \
        return InternalQueryInterface(this, _GetEntries(), iid, object);                           \
    }                                                                                              \
    IUnknown *GetUnknown() { return _GetEntries()->cast(this); }                                   \
    static const ::lumarc::com::InterfaceMapEntry *WINAPI _GetEntries() {                          \
        static const ::lumarc::com::InterfaceMapEntry entries[] = {
#define COM_INTERFACE_ENTRY(x) {&IID_##x, &::lumarc::com::CastToInterface<_ComMapClass, x>},
#define COM_INTERFACE_ENTRY_IID(iid, x) {&(iid), &::lumarc::com::CastToInterface<_ComMapClass, x>},
// Interface x reached through its base x2, where the class has x more than once.
#define COM_INTERFACE_ENTRY2(x, x2)                                                                \
    {&IID_##x, &::lumarc::com::CastToInterfaceVia<_ComMapClass, x, x2>},
#define END_COM_MAP()                                                                              \
    { nullptr, nullptr }                                                                           \
    }                                                                                              \
    ;                                                                                              \
    return entries;                                                                                \
    }                                                                                              \
    STDMETHOD_(ULONG, AddRef)() override = 0;                                                      \
    STDMETHOD_(ULONG, Release)() override = 0;                                                     \
    STDMETHOD(QueryInterface)(REFIID, void **) override = 0;

// A plain object: it counts in the module's lock count for its lifetime.
template <class Base> class CComObject : public Base {
public:
    typedef Base _BaseClass;
    explicit CComObject(void * = nullptr) { lumarc::com::detail::LockThisModule(); }
    virtual ~CComObject() {
        this->m_dwRef = lumarc::com::kDestroyingReferenceCount;
        this->FinalRelease();
        lumarc::com::detail::UnlockThisModule();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void **object) override {
        return this->_InternalQueryInterface(iid, object);
    }
    template <class Q> HRESULT QueryInterface(Q **object) {
        return QueryInterface(lumarc::com::IidOf<Q>::value, reinterpret_cast<void **>(object));
    }
    // A new object with a reference count of 0, after FinalConstruct succeeded.
    static HRESULT WINAPI CreateInstance(CComObject<Base> **object);
};

// An object that does not count in the module's lock count (class factories, helpers).
template <class Base> class CComObjectNoLock : public Base {
public:
    typedef Base _BaseClass;
    explicit CComObjectNoLock(void * = nullptr) {}
    virtual ~CComObjectNoLock() {
        this->m_dwRef = lumarc::com::kDestroyingReferenceCount;
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void **object) override {
        return this->_InternalQueryInterface(iid, object);
    }
};

// The inner object of an aggregate: its IUnknown methods are the controlling unknown's.
template <class Base> class CComContainedObject : public Base {
public:
    typedef Base _BaseClass;
    explicit CComContainedObject(void *outer) {
        this->m_pOuterUnknown = static_cast<IUnknown *>(outer);
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void **object) override {
        return this->OuterQueryInterface(iid, object);
    }
    IUnknown *GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// An aggregated object: its own IUnknown (the one the outer object holds) counts references
// and answers for the contained object's interfaces, which delegate to the outer unknown.
template <class contained>
class CComAggObject : public IUnknown,
                      public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
public:
    typedef contained _BaseClass;
    explicit CComAggObject(void *outer) : m_contained(outer) {
        lumarc::com::detail::LockThisModule();
    }
    virtual ~CComAggObject() {
        this->m_dwRef = lumarc::com::kDestroyingReferenceCount;
        FinalRelease();
        lumarc::com::detail::UnlockThisModule();
    }
    void SetVoid(void *outer) { m_contained.SetVoid(outer); }
    HRESULT FinalConstruct() { return m_contained.FinalConstruct(); }
    void FinalRelease() { m_contained.FinalRelease(); }
    void InternalFinalConstructAddRef() { this->InternalAddRef(); }
    void InternalFinalConstructRelease() { this->InternalRelease(); }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void **object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown) {
            *object = static_cast<IUnknown *>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, object);
    }

    CComContainedObject<contained> m_contained;
};

// ---- creators ----
template <class T> class CComCreator {
public:
    static HRESULT WINAPI CreateInstance(void *outer, REFIID iid, LPVOID *object) {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        T *created = new (std::nothrow) T(outer);
        if (!created)
            return E_OUTOFMEMORY;
        created->SetVoid(outer);
        created->InternalFinalConstructAddRef();
        HRESULT hr = created->FinalConstruct();
        created->InternalFinalConstructRelease();
        if (SUCCEEDED(hr))
            hr = created->QueryInterface(iid, object);
        if (FAILED(hr))
            delete created;
        return hr;
    }
};

template <HRESULT result> class CComFailCreator {
public:
    static HRESULT WINAPI CreateInstance(void *, REFIID, LPVOID *object) {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return result;
    }
};

// T1 without an outer unknown, T2 with one.
template <class T1, class T2> class CComCreator2 {
public:
    static HRESULT WINAPI CreateInstance(void *outer, REFIID iid, LPVOID *object) {
        return outer ? T2::CreateInstance(outer, iid, object)
                     : T1::CreateInstance(outer, iid, object);
    }
};

template <class Base> HRESULT WINAPI CComObject<Base>::CreateInstance(CComObject<Base> **object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    auto *created = new (std::nothrow) CComObject<Base>();
    if (!created)
        return E_OUTOFMEMORY;
    created->SetVoid(nullptr);
    created->InternalFinalConstructAddRef();
    HRESULT hr = created->FinalConstruct();
    created->InternalFinalConstructRelease();
    if (FAILED(hr)) {
        delete created;
        return hr;
    }
    *object = created;
    return S_OK;
}

#define DECLARE_AGGREGATABLE(x)                                                                    \
public:                                                                                            \
    typedef ::CComCreator2<::CComCreator<::CComObject<x>>, ::CComCreator<::CComAggObject<x>>>      \
        _CreatorClass;
#define DECLARE_NOT_AGGREGATABLE(x)                                                                \
public:                                                                                            \
    typedef ::CComCreator2<::CComCreator<::CComObject<x>>,                                         \
                           ::CComFailCreator<CLASS_E_NOAGGREGATION>>                               \
        _CreatorClass;
#define DECLARE_ONLY_AGGREGATABLE(x)                                                               \
public:                                                                                            \
    typedef ::CComCreator2<::CComFailCreator<E_FAIL>, ::CComCreator<::CComAggObject<x>>>           \
        _CreatorClass;
// Every class has the standard class factory.
#define DECLARE_CLASSFACTORY()
// FinalConstruct runs with one reference held, so that it may hand the object out and back.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                                                          \
    void InternalFinalConstructAddRef() { InternalAddRef(); }                                      \
    void InternalFinalConstructRelease() { InternalRelease(); }
// The class registers with the module's registrar script `id`.
#define DECLARE_REGISTRY_RESOURCEID(id)                                                            \
    static HRESULT WINAPI UpdateRegistry(BOOL registering) {                                       \
        return ::lumarc::com::detail::UpdateThisModuleRegistry(id, registering);                   \
    }
#define DECLARE_NO_REGISTRY()                                                                      \
    static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }

// The class-id binding of a creatable class; aggregatable unless the class says otherwise.
template <class T, const CLSID *pclsid = &CLSID_NULL> class CComCoClass {
public:
    DECLARE_AGGREGATABLE(T)
    typedef T _CoClass;
    static const CLSID &WINAPI GetObjectCLSID() { return *pclsid; }
    // AtlReportError for this class.
    static HRESULT WINAPI Error(LPCOLESTR description, const IID &iid = GUID_NULL,
                                HRESULT result = 0) {
        return AtlReportError(GetObjectCLSID(), description, iid, result);
    }
    template <class Q> static HRESULT CreateInstance(IUnknown *outer, Q **object) {
        return T::_CreatorClass::CreateInstance(outer, lumarc::com::IidOf<Q>::value,
                                                reinterpret_cast<void **>(object));
    }
    template <class Q> static HRESULT CreateInstance(Q **object) {
        return CreateInstance(nullptr, object);
    }
};

// ---- the object map ----
#define BEGIN_OBJECT_MAP(x) static const _ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                                 \
    {&(clsid), &class ::UpdateRegistry, &class ::_CreatorClass::CreateInstance},
#define END_OBJECT_MAP()                                                                           \
    { nullptr, nullptr, nullptr }                                                                  \
    }                                                                                              \
    ;

// DllCanUnloadNow, DllGetClassObject, DllRegisterServer and DllUnregisterServer of a server
// library, answered by its module (self-registration includes the module's type library).
#define LUMARC_COM_SERVER_EXPORTS(module)                                                          \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {                  \
        return (module).DllCanUnloadNow();                                                         \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(                   \
        REFCLSID clsid, REFIID iid, LPVOID *object) {                                              \
        return (module).GetClassObject(clsid, iid, object);                                        \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {                \
        return (module).RegisterServer(TRUE);                                                      \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {              \
        return (module).UnregisterServer(TRUE);                                                    \
    }

// A plain in-process server library, written once at the end of its file after the object map
// and LUMARC_TYPE_LIBRARY: the module is initialised with the map and the library id when the
// library loads and terminated when it unloads, and it answers the four exports. Nothing else
// runs at load, so a bare process may load the library by name.
#define LUMARC_COM_SERVER_LIBRARY(module, objectMap, libid)                                        \
    namespace {                                                                                    \
    BOOL WINAPI LumarcComServerMain(HINSTANCE instance, DWORD reason, LPVOID) {                    \
        if (reason == DLL_PROCESS_ATTACH)                                                          \
            (module).Init(objectMap, instance, libid);                                             \
        else if (reason == DLL_PROCESS_DETACH)                                                     \
            (module).Term();                                                                       \
        return TRUE;                                                                               \
    }                                                                                              \
    }                                                                                              \
    LUMARC_COM_SERVER_EXPORTS(module)                                                              \
    LUMARC_DLL_ENTRY(LumarcComServerMain)
