// Module states: the application's state, one state per other shared object (kept here, keyed
// by module handle, and dropped when that object unloads), each thread's current state, and the
// accessors of the current state's handles and name.
#include "lumarc/mfc/module_state.h"

#include "internal.h"
#include "lumarc/mfc/extension_module.h"

#include <lumarc/dllentry.h>
#include <winbase.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <map>
#include <memory>

namespace lumarc::mfc::internal {

// Keeps one state for the application and one for each other shared object, and gives every thread
// a pointer to its current one, where null means the application's. ModuleStateFromAddress creates
// a shared object's state on first use, and ModuleStateReference objects count its users and drop
// it with the last. The accessors read whichever state is current on the calling thread.
// FrameworkLock guards the lists and is recursive, because states are created and destroyed while
// it is already held.
std::recursive_mutex &FrameworkLock() {
    static std::recursive_mutex lock;
    return lock;
}

// A static inside the function exists from the first call on, so static initializers in other
// source files can use the registry whatever order they run in.
std::vector<CRuntimeClass *> &ClassRegistry() {
    static std::vector<CRuntimeClass *> registry;
    return registry;
}

namespace {
// These pointers own nothing: each state adds itself in its constructor and removes itself in its
// destructor.
std::vector<AFX_MODULE_STATE *> &AllStates() {
    static std::vector<AFX_MODULE_STATE *> states;
    return states;
}
} // namespace

void ForEachModuleState(const std::function<void(AFX_MODULE_STATE &)> &visit) {
    // Held during all the visits, so other threads wait, while a visitor on this thread may take
    // the lock again.
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    // A copy: a visitor may free libraries, which never adds or removes states.
    std::vector<AFX_MODULE_STATE *> states = AllStates();
    for (AFX_MODULE_STATE *state : states)
        visit(*state);
}

// The file name without its folder and ending: "/opt/app/libtools.so" gives "tools" and
// "viewer.exe" gives "viewer". The "lib" prefix goes only together with ".so", and a name whose
// only dot comes first stays whole. A null module stands for the program.
std::wstring ModuleStem(HMODULE module) {
    wchar_t path[4096];
    DWORD length = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
    std::wstring name(path, length);
    size_t slash = name.find_last_of(L"/\\");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, L".so") == 0) {
        name.erase(name.size() - 3);
        if (name.compare(0, 3, L"lib") == 0)
            name.erase(0, 3);
    } else if (size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

} // namespace lumarc::mfc::internal

using lumarc::mfc::internal::FrameworkLock;

namespace {

AFX_MODULE_STATE *AppState() {
    static AFX_MODULE_STATE state(GetModuleHandleW(nullptr), FALSE);
    return &state;
}

_AFX_THREAD_STATE &CurrentThreadState() {
    thread_local _AFX_THREAD_STATE state;
    return state;
}

// The states of shared objects, with the number of live references from those objects; a
// state goes when its last reference does (the object is being unloaded).
struct SharedObjectState {
    std::unique_ptr<AFX_MODULE_STATE> state;
    int references = 0;
};

std::map<HMODULE, SharedObjectState> &SharedObjectStates() {
    static std::map<HMODULE, SharedObjectState> states;
    return states;
}

HMODULE ProgramModule() { return GetModuleHandleW(nullptr); }

} // namespace

AFX_MODULE_STATE::AFX_MODULE_STATE(HINSTANCE module, BOOL dll)
    : m_hCurrentInstanceHandle(module), m_hCurrentResourceHandle(module), m_bDLL(dll) {
    // The name is copied because the string from ModuleStem dies at the end of this statement; the
    // destructor frees the copy.
    m_lpszCurrentAppName =
        ::wcsdup(lumarc::mfc::internal::ModuleStem(dll ? module : nullptr).c_str());
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    lumarc::mfc::internal::AllStates().push_back(this);
}

AFX_MODULE_STATE::~AFX_MODULE_STATE() {
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    // The loop relies on each deleted library leaving m_libraryList, so that GetHead moves on to
    // the next.
    while (CDynLinkLibrary *library = m_libraryList.GetHead())
        delete library;
    auto &states = lumarc::mfc::internal::AllStates();
    states.erase(std::remove(states.begin(), states.end(), this), states.end());
    std::free(const_cast<wchar_t *>(m_lpszCurrentAppName));
    // Makes AfxGetModuleState on this thread fall back to the application's state instead of
    // returning the one being destroyed.
    if (CurrentThreadState().m_pModuleState == this)
        CurrentThreadState().m_pModuleState = nullptr;
}

_AFX_THREAD_STATE *AFXAPI AfxGetThreadState() { return &CurrentThreadState(); }

AFX_MODULE_STATE *AFXAPI AfxGetModuleState() {
    AFX_MODULE_STATE *current = CurrentThreadState().m_pModuleState;
    return current != nullptr ? current : AppState();
}

AFX_MODULE_STATE *AFXAPI AfxGetAppModuleState() { return AppState(); }

// Returns the state that was current, never null, so a caller can pass it back to restore it. A
// null argument also selects the application's state.
AFX_MODULE_STATE *AFXAPI AfxSetModuleState(AFX_MODULE_STATE *state) {
    AFX_MODULE_STATE *previous = AfxGetModuleState();
    CurrentThreadState().m_pModuleState = state == AppState() ? nullptr : state;
    return previous;
}

HINSTANCE AFXAPI AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

// Changes the current state only; other modules keep their own resource handle.
void AFXAPI AfxSetResourceHandle(HINSTANCE resource) {
    AfxGetModuleState()->m_hCurrentResourceHandle = resource;
}

HINSTANCE AFXAPI AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

LPCTSTR AFXAPI AfxGetAppName() { return AfxGetModuleState()->m_lpszCurrentAppName; }

namespace lumarc::mfc {

AFX_MODULE_STATE *ModuleStateFromAddress(const void *anchor) {
    HMODULE module = lumarc::win::ModuleFromAddress(anchor);
    // An address in no known module counts as the application's.
    if (module == nullptr || module == ProgramModule())
        return AppState();
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    SharedObjectState &entry = SharedObjectStates()[module];
    // The constructor takes FrameworkLock again on this thread, which works only because the lock
    // is recursive.
    if (!entry.state)
        entry.state = std::make_unique<AFX_MODULE_STATE>(module, TRUE);
    return entry.state.get();
}

ModuleStateReference::ModuleStateReference(const void *anchor)
    : state_(ModuleStateFromAddress(anchor)), owned_(state_ != AppState()) {
    // The application's state is a static object, not an entry of the map, so it is not counted.
    if (!owned_)
        return;
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    for (auto &entry : SharedObjectStates()) {
        if (entry.second.state.get() == state_)
            ++entry.second.references;
    }
}

ModuleStateReference::~ModuleStateReference() {
    if (!owned_)
        return;
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    auto &states = SharedObjectStates();
    for (auto it = states.begin(); it != states.end(); ++it) {
        if (it->second.state.get() == state_) {
            if (--it->second.references <= 0)
                states.erase(it);
            break;
        }
    }
}

} // namespace lumarc::mfc
