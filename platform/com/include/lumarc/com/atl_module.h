// The server module of an in-process server: its object map, instance handle, library id and
// lock count (live objects plus server locks), class factories, self-registration from its
// registrar scripts and type library, and DllCanUnloadNow. One CComModule object per server
// library; Init makes it that library's module (what the object classes lock and register
// through). Also the thread models, critical sections and AtlReportError.
#pragma once

#include "oleauto.h"

#include <atomic>
#include <mutex>

// ---- thread models: how an object counts its references ----
class CComFakeCriticalSection {
public:
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }
    HRESULT Lock() { return S_OK; }
    HRESULT Unlock() { return S_OK; }
};

// A recursive lock; Init must succeed before use, as creation code checks.
class CComCriticalSection {
public:
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }
    HRESULT Lock() {
        mutex_.lock();
        return S_OK;
    }
    HRESULT Unlock() {
        mutex_.unlock();
        return S_OK;
    }

private:
    std::recursive_mutex mutex_;
};
typedef CComCriticalSection CComAutoCriticalSection;

// Objects used on one thread only: a plain counter.
class CComSingleThreadModel {
public:
    static ULONG Increment(LONG *count) { return static_cast<ULONG>(++*count); }
    static ULONG Decrement(LONG *count) { return static_cast<ULONG>(--*count); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComSingleThreadModel ThreadModelNoCS;
};

class CComMultiThreadModel {
public:
    static ULONG Increment(LONG *count) {
        return static_cast<ULONG>(__atomic_add_fetch(count, 1, __ATOMIC_SEQ_CST));
    }
    static ULONG Decrement(LONG *count) {
        return static_cast<ULONG>(__atomic_sub_fetch(count, 1, __ATOMIC_SEQ_CST));
    }
    typedef CComAutoCriticalSection AutoCriticalSection;
    typedef CComCriticalSection CriticalSection;
    typedef CComMultiThreadModel ThreadModelNoCS;
};

// ---- the object map and registrar replacements ----
struct _ATL_OBJMAP_ENTRY {
    const CLSID *pclsid;
    HRESULT(WINAPI *pfnUpdateRegistry)(BOOL registering);
    // Creates an instance; `outer` (null or the controlling unknown) as in IClassFactory.
    HRESULT(WINAPI *pfnCreateInstance)(void *outer, REFIID iid, LPVOID *object);
};

// An extra %NAME% replacement for a registrar script; a list ends with a null szKey.
struct _ATL_REGMAP_ENTRY {
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

class CComModule {
public:
    constexpr CComModule() = default;
    CComModule(const CComModule &) = delete;
    CComModule &operator=(const CComModule &) = delete;

    // Makes this the module of the library that calls it: object classes lock it and register
    // through it. Hidden and inline, so "the library" is always the caller's own.
    __attribute__((visibility("hidden"))) HRESULT
    Init(const _ATL_OBJMAP_ENTRY *objectMap, HINSTANCE instance, const GUID *libid = nullptr);
    __attribute__((visibility("hidden"))) void Term();

    HINSTANCE GetModuleInstance() const { return instance_; }
    HINSTANCE GetResourceInstance() const { return instance_; }
    HINSTANCE GetTypeLibInstance() const { return instance_; }

    LONG Lock() { return ++lockCount_; }
    LONG Unlock() { return --lockCount_; }
    LONG GetLockCount() const { return lockCount_.load(); }

    // A class factory (IClassFactory) of a class in the object map; CLASS_E_CLASSNOTAVAILABLE
    // for any other class. Factories do not lock the module; IClassFactory::LockServer does.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, LPVOID *object);
    // Runs each class's registrar script (all, or only `clsid`'s) in object-map order, then
    // registers the module's own type library when asked; stops at the first failure and
    // returns it unchanged.
    HRESULT RegisterServer(BOOL registerTypeLib = FALSE, const CLSID *clsid = nullptr);
    HRESULT UnregisterServer(BOOL unregisterTypeLib, const CLSID *clsid = nullptr);
    // Runs the module's script `id` with %MODULE% (the module's path) and the extra
    // replacements.
    HRESULT UpdateRegistryFromResource(UINT id, BOOL registering,
                                       const _ATL_REGMAP_ENTRY *replacements = nullptr);
    HRESULT RegisterTypeLib();
    HRESULT UnRegisterTypeLib();

    // The four standard exports in their usual form.
    HRESULT DllCanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }
    HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *object) {
        return GetClassObject(clsid, iid, object);
    }
    HRESULT DllRegisterServer(BOOL registerTypeLib = TRUE) {
        return RegisterServer(registerTypeLib);
    }
    HRESULT DllUnregisterServer(BOOL unregisterTypeLib = TRUE) {
        return UnregisterServer(unregisterTypeLib);
    }

private:
    HRESULT Attach(const _ATL_OBJMAP_ENTRY *objectMap, HINSTANCE instance, const GUID *libid);
    void Detach();

    std::atomic<LONG> lockCount_{0};
    const _ATL_OBJMAP_ENTRY *objectMap_ = nullptr;
    HINSTANCE instance_ = nullptr;
    // The library id given to Init; the module's own type library gives it otherwise.
    GUID libid_{};
    bool hasLibid_ = false;
};

namespace lumarc::com::detail {

// The module of the shared object that compiles this (hidden, so each library has its own).
__attribute__((visibility("hidden"))) inline CComModule *&ThisModuleSlot() {
    static CComModule *module = nullptr;
    return module;
}

__attribute__((visibility("hidden"))) inline void LockThisModule() {
    if (CComModule *module = ThisModuleSlot())
        module->Lock();
}

__attribute__((visibility("hidden"))) inline void UnlockThisModule() {
    if (CComModule *module = ThisModuleSlot())
        module->Unlock();
}

__attribute__((visibility("hidden"))) inline HRESULT UpdateThisModuleRegistry(UINT id,
                                                                              BOOL registering) {
    CComModule *module = ThisModuleSlot();
    return module ? module->UpdateRegistryFromResource(id, registering) : E_UNEXPECTED;
}

} // namespace lumarc::com::detail

inline HRESULT CComModule::Init(const _ATL_OBJMAP_ENTRY *objectMap, HINSTANCE instance,
                                const GUID *libid) {
    lumarc::com::detail::ThisModuleSlot() = this;
    return Attach(objectMap, instance, libid);
}

inline void CComModule::Term() {
    Detach();
    if (lumarc::com::detail::ThisModuleSlot() == this)
        lumarc::com::detail::ThisModuleSlot() = nullptr;
}

// Sets the thread's error information: GUID `iid`, source the ProgID registered for `clsid`
// (none when there is none), the description; no help. Returns `result`, or DISP_E_EXCEPTION
// when `result` is 0.
HRESULT WINAPI AtlReportError(const CLSID &clsid, LPCOLESTR description, const IID &iid = GUID_NULL,
                              HRESULT result = 0);
