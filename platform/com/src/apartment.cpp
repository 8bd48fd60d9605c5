// The per-thread apartment: CoInitialize counting, loading in-process servers for
// CoGetClassObject and unloading them again (CoFreeUnusedLibraries, the last CoUninitialize,
// thread exit).
#include "class_registry.h"
#include "thread_state.h"

#include "winbase.h"

namespace lumarc::com::detail {
namespace {

// Unloads servers newest first. Each is taken out of the list before FreeLibrary, because its
// detach may come back here (releasing objects of other servers, uninitialising).
void UnloadAll(ThreadState &state) {
    while (!state.servers.empty()) {
        HMODULE module = state.servers.back().module;
        state.servers.pop_back();
        FreeLibrary(module);
    }
}

bool CanUnload(HMODULE module) {
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
    return canUnload && canUnload() == S_OK;
}

// The thread's copy of the server at `path`, loading it on first use.
HRESULT LoadServer(ThreadState &state, const std::wstring &path, HMODULE *module) {
    for (const auto &server : state.servers)
        if (server.path == path) {
            *module = server.module;
            return S_OK;
        }
    HMODULE loaded = LoadLibraryW(path.c_str());
    if (!loaded)
        return HRESULT_FROM_WIN32(GetLastError());
    // Another path may name a library this thread already holds.
    for (const auto &server : state.servers)
        if (server.module == loaded) {
            FreeLibrary(loaded);
            *module = loaded;
            return S_OK;
        }
    state.servers.push_back({path, loaded});
    *module = loaded;
    return S_OK;
}

void DropServer(ThreadState &state, HMODULE module) {
    for (auto it = state.servers.begin(); it != state.servers.end(); ++it)
        if (it->module == module) {
            state.servers.erase(it);
            FreeLibrary(module);
            return;
        }
}

} // namespace

ThreadState::~ThreadState() {
    UnloadAll(*this);
    if (errorInfo)
        errorInfo->Release();
    errorInfo = nullptr;
}

ThreadState &CurrentThread() {
    thread_local ThreadState state;
    return state;
}

} // namespace lumarc::com::detail

using lumarc::com::detail::CurrentThread;
using lumarc::com::detail::ThreadState;

extern "C" {

HRESULT WINAPI CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD flags) {
    if (flags & ~static_cast<DWORD>(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE |
                                    COINIT_SPEED_OVER_MEMORY))
        return E_INVALIDARG;
    // The other flags tune what does not exist here.
    DWORD model = flags & COINIT_APARTMENTTHREADED;
    ThreadState &state = CurrentThread();
    if (state.initCount > 0 && state.model != model)
        return RPC_E_CHANGED_MODE;
    state.model = model;
    return state.initCount++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize() {
    ThreadState &state = CurrentThread();
    if (state.initCount == 0)
        return;
    if (--state.initCount == 0)
        lumarc::com::detail::UnloadAll(state);
}

HRESULT WINAPI CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID iid, LPVOID *object) {
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    ThreadState &state = CurrentThread();
    if (state.initCount == 0)
        return CO_E_NOTINITIALIZED;
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    auto path = lumarc::com::detail::InprocServerPath(clsid);
    if (!path)
        return REGDB_E_CLASSNOTREG;
    HMODULE module = nullptr;
    HRESULT hr = lumarc::com::detail::LoadServer(state, *path, &module);
    if (FAILED(hr))
        return hr;
    auto getClassObject =
        reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject) {
        lumarc::com::detail::DropServer(state, module);
        return CO_E_ERRORINDLL;
    }
    return getClassObject(clsid, iid, object);
}

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                                LPVOID *object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer && iid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;
    IClassFactory *factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void **>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    if (FAILED(hr))
        *object = nullptr;
    return hr;
}

void WINAPI CoFreeUnusedLibraries() {
    ThreadState &state = CurrentThread();
    // Unloading one server may release the last objects of another: look again until a whole
    // pass unloads nothing.
    for (bool unloaded = true; unloaded;) {
        unloaded = false;
        for (size_t i = state.servers.size(); i-- > 0;) {
            if (i >= state.servers.size() ||
                !lumarc::com::detail::CanUnload(state.servers[i].module))
                continue;
            HMODULE module = state.servers[i].module;
            state.servers.erase(state.servers.begin() + static_cast<ptrdiff_t>(i));
            FreeLibrary(module);
            unloaded = true;
            break;
        }
    }
}

} // extern "C"
