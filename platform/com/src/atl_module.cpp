// The server module (class factories, self-registration, the lock count), the standard class
// factory, QueryInterface through COM maps and AtlReportError.
#include "lumarc/com/atl_module.h"
#include "single_interface_object.h"

#include "lumarc/com/atl_object.h"
#include "lumarc/com/module_resources.h"
#include "lumarc/com/registrar.h"

#include "winbase.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace {

// The standard class factory: creates through the object map's creator; only LockServer
// counts in the module's lock count.
class ClassFactory final : public lumarc::com::SingleInterfaceObject<ClassFactory, IClassFactory> {
    // The last Release deletes the object.
    friend class lumarc::com::SingleInterfaceObject<ClassFactory, IClassFactory>;

public:
    // The module is kept as a plain pointer, so the CComModule must outlive every factory it hands
    // out.
    ClassFactory(HRESULT(WINAPI *create)(void *, REFIID, LPVOID *), CComModule *module)
        : create_(create), module_(module) {}

    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // An aggregate hands out its own IUnknown only.
        if (outer && iid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        // Aggregation with any interface but IUnknown has been refused above, so the creator sees
        // outer only together with IID_IUnknown. Its result goes back unchanged.
        return create_(outer, iid, object);
    }
    // Each call with TRUE needs a matching call with FALSE, as both act on the one count of the
    // module.
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            module_->Lock();
        else
            module_->Unlock();
        return S_OK;
    }

private:
    ~ClassFactory() = default;

    HRESULT(WINAPI *create_)(void *, REFIID, LPVOID *);
    CComModule *module_;
};

// Gives an empty string when the name cannot be read.
std::wstring ModulePath(HINSTANCE instance) {
    wchar_t path[4096];
    DWORD length = GetModuleFileNameW(instance, path, 4096);
    return length ? std::wstring(path, length) : std::wstring();
}

} // namespace

// The map is kept by pointer and must stay valid until Detach, while the libid is copied and may
// be a temporary. hasLibid_ records whether one was given at all.
HRESULT CComModule::Attach(const _ATL_OBJMAP_ENTRY *objectMap, HINSTANCE instance,
                           const GUID *libid) {
    objectMap_ = objectMap;
    instance_ = instance;
    hasLibid_ = libid != nullptr;
    libid_ = libid ? *libid : GUID_NULL;
    return S_OK;
}

// With the map null, the loops over it end at once, so GetClassObject answers
// CLASS_E_CLASSNOTAVAILABLE until the next Attach. The libid is left as it was.
void CComModule::Detach() {
    objectMap_ = nullptr;
    instance_ = nullptr;
}

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID iid, LPVOID *object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // An entry with a null pclsid ends the map; a null map counts as empty.
    for (const _ATL_OBJMAP_ENTRY *entry = objectMap_; entry && entry->pclsid; ++entry) {
        if (*entry->pclsid != clsid)
            continue;
        auto *factory = new (std::nothrow) ClassFactory(entry->pfnCreateInstance, this);
        if (!factory)
            return E_OUTOFMEMORY;
        // QueryInterface takes the caller's reference and Release drops the one from creation. If
        // iid is not supported, that Release is the last and deletes the factory.
        HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// A null clsid registers every entry. The first failure ends the run, and entries registered
// before it stay registered.
HRESULT CComModule::RegisterServer(BOOL registerTypeLib, const CLSID *clsid) {
    for (const _ATL_OBJMAP_ENTRY *entry = objectMap_; entry && entry->pclsid; ++entry) {
        if (clsid && *entry->pclsid != *clsid)
            continue;
        HRESULT hr = entry->pfnUpdateRegistry(TRUE);
        if (FAILED(hr))
            return hr;
    }
    // The type library belongs to the whole module, so the clsid filter does not apply to it. A
    // module without one still succeeds.
    if (registerTypeLib && lumarc::com::FindTypeLibrary(instance_))
        return RegisterTypeLib();
    return S_OK;
}

HRESULT CComModule::UnregisterServer(BOOL unregisterTypeLib, const CLSID *clsid) {
    for (const _ATL_OBJMAP_ENTRY *entry = objectMap_; entry && entry->pclsid; ++entry) {
        if (clsid && *entry->pclsid != *clsid)
            continue;
        // A failure here returns before the type library is reached, which then remains
        // registered.
        HRESULT hr = entry->pfnUpdateRegistry(FALSE);
        if (FAILED(hr))
            return hr;
    }
    if (unregisterTypeLib && lumarc::com::FindTypeLibrary(instance_))
        return UnRegisterTypeLib();
    return S_OK;
}

HRESULT CComModule::UpdateRegistryFromResource(UINT id, BOOL registering,
                                               const _ATL_REGMAP_ENTRY *replacements) {
    const wchar_t *script = lumarc::com::FindRegistryScript(instance_, id);
    if (!script)
        return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    // Scripts can always use MODULE for this module's path. The caller's pairs follow it up to a
    // null szKey, and a null szData becomes empty text.
    std::vector<lumarc::com::RegistrarReplacement> all = {{L"MODULE", ModulePath(instance_)}};
    for (const _ATL_REGMAP_ENTRY *entry = replacements; entry && entry->szKey; ++entry)
        all.push_back({entry->szKey, entry->szData ? entry->szData : L""});
    return lumarc::com::RunRegistrarScript(script, registering != FALSE, all);
}

HRESULT CComModule::RegisterTypeLib() {
    std::wstring path = ModulePath(instance_);
    ITypeLib *typeLib = nullptr;
    HRESULT hr = ::LoadTypeLib(path.c_str(), &typeLib);
    if (FAILED(hr))
        return hr;
    // The global qualifier is needed because the member of the same name hides the function. A
    // null help folder makes the path's own folder the HELPDIR.
    hr = ::RegisterTypeLib(typeLib, path.c_str(), nullptr);
    typeLib->Release();
    return hr;
}

// The library compiled into the module decides which id, version and language are removed. The
// libid from Attach serves only when there is none, and then stands for version 1.0 with language
// 0.
HRESULT CComModule::UnRegisterTypeLib() {
    const auto *description = lumarc::com::FindTypeLibrary(instance_);
    if (!description && !hasLibid_)
        return TYPE_E_CANTLOADLIBRARY;
    if (!description)
        return ::UnRegisterTypeLib(libid_, 1, 0, 0, SYS_WIN64);
    return ::UnRegisterTypeLib(description->libid, description->major, description->minor,
                               description->lcid, SYS_WIN64);
}

// Looks iid up in a table ended by a null iid. An empty table refuses even IUnknown, and a pointer
// that is handed out already carries the caller's reference.
HRESULT WINAPI CComObjectRootBase::InternalQueryInterface(
    void *object, const lumarc::com::InterfaceMapEntry *entries, REFIID iid, void **result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (!entries || !entries->iid)
        return E_NOINTERFACE;
    // The first entry is the object's identity.
    if (iid == IID_IUnknown) {
        // Taking the same entry each time gives the same IUnknown pointer for an object, which COM
        // clients compare to tell whether two interfaces belong to one object.
        IUnknown *identity = entries->cast(object);
        identity->AddRef();
        *result = identity;
        return S_OK;
    }
    for (const auto *entry = entries; entry->iid; ++entry)
        if (*entry->iid == iid) {
            // The cast function turns the untyped object pointer into the right base; using object
            // directly would give a wrong address for a base that is not at its start.
            IUnknown *found = entry->cast(object);
            found->AddRef();
            *result = found;
            return S_OK;
        }
    return E_NOINTERFACE;
}

HRESULT WINAPI AtlReportError(const CLSID &clsid, LPCOLESTR description, const IID &iid,
                              HRESULT result) {
    // A zero result would read as success to the caller, so it becomes DISP_E_EXCEPTION. Failures
    // further down do not change the value returned.
    if (result == 0)
        result = DISP_E_EXCEPTION;
    ICreateErrorInfo *created = nullptr;
    if (FAILED(CreateErrorInfo(&created)))
        return result;
    created->SetGUID(iid);
    LPOLESTR progId = nullptr;
    // A class without a ProgID is reported without a source. The text is the caller's to free once
    // SetSource has been given it.
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId))) {
        created->SetSource(progId);
        CoTaskMemFree(progId);
    }
    created->SetDescription(const_cast<LPOLESTR>(description ? description : L""));
    IErrorInfo *errorInfo = nullptr;
    // The object is filled through ICreateErrorInfo, but the thread's slot takes IErrorInfo, hence
    // the second interface pointer with its own Release.
    if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&errorInfo)))) {
        SetErrorInfo(0, errorInfo);
        errorInfo->Release();
    }
    created->Release();
    return result;
}
