// Extension libraries: the AFX_EXTENSION_MODULE record, CDynLinkLibrary and the chains of the
// module states they join.
#include "lumarc/mfc/extension_module.h"

#include "internal.h"
#include "lumarc/mfc/exceptions.h"

#include <lumarc/dllentry.h>

using lumarc::mfc::internal::FrameworkLock;

// Gathers the runtime classes of an extension library into a record and keeps the loaded libraries
// in a list per module state. AfxInitExtensionModule must fill the record first, because the
// CDynLinkLibrary constructor copies its handles and class chain. Constructor and destructor link
// and unlink the object themselves, under the framework lock.
IMPLEMENT_DYNAMIC(CDynLinkLibrary, CCmdTarget)

namespace lumarc::mfc {

void LibraryChain::AddHead(CDynLinkLibrary *library) {
    library->m_pNextDLL = head_;
    head_ = library;
}

void LibraryChain::AddTail(CDynLinkLibrary *library) {
    library->m_pNextDLL = nullptr;
    // `link` points at the pointer to be changed, head or member, so an empty list needs no
    // special case.
    CDynLinkLibrary **link = &head_;
    while (*link != nullptr)
        link = &(*link)->m_pNextDLL;
    *link = library;
}

BOOL LibraryChain::Remove(CDynLinkLibrary *library) {
    for (CDynLinkLibrary **link = &head_; *link != nullptr; link = &(*link)->m_pNextDLL) {
        if (*link == library) {
            *link = library->m_pNextDLL;
            // Cleared on removal, so anyone walking the list must read the next pointer before
            // this call.
            library->m_pNextDLL = nullptr;
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace lumarc::mfc

BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE &state, HMODULE module) {
    // A repeated call succeeds and leaves the existing record and class chain alone.
    if (state.bInitialized)
        return TRUE;
    state.bInitialized = TRUE;
    state.hModule = module;
    state.hResource = module;
    state.pFirstSharedClass = nullptr;
    state.pFirstSharedFactory = nullptr;
    // The module's classes registered when it was loaded; linked in registration order.
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    CRuntimeClass **link = &state.pFirstSharedClass;
    for (CRuntimeClass *runtimeClass : lumarc::mfc::internal::ClassRegistry()) {
        // A class belongs to the module whose memory holds its CRuntimeClass object. If A, B and C
        // are registered and B lies elsewhere, the chain becomes A, C, null.
        if (lumarc::win::ModuleFromAddress(runtimeClass) != module)
            continue;
        *link = runtimeClass;
        link = &runtimeClass->m_pNextClass;
    }
    *link = nullptr;
    return TRUE;
}

void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE &state, BOOL all) {
    if (!state.bInitialized)
        return;
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    AFX_MODULE_STATE *current = AfxGetModuleState();
    lumarc::mfc::internal::ForEachModuleState([&](AFX_MODULE_STATE &moduleState) {
        CDynLinkLibrary *library = moduleState.m_libraryList.GetHead();
        while (library != nullptr) {
            // Read before the delete, since the destructor unlinks the library and clears
            // m_pNextDLL. That destructor also takes the lock held here, which works because the
            // mutex is recursive.
            CDynLinkLibrary *next = library->m_pNextDLL;
            // Libraries of this module go from every module state; with `all`, the current state
            // loses all its libraries. They must therefore come from new.
            if (library->m_hModule == state.hModule || (all && &moduleState == current))
                delete library;
            library = next;
        }
    });
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE &state, BOOL system)
    : m_hModule(state.hModule), m_hResource(state.hResource),
      m_pFirstSharedClass(state.pFirstSharedClass), m_bSystem(system), m_pNextDLL(nullptr),
      m_pModuleState(AfxGetModuleState()) {
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    // System libraries go to the end, so a walk from the head meets the others first.
    if (system)
        m_pModuleState->m_libraryList.AddTail(this);
    else
        m_pModuleState->m_libraryList.AddHead(this);
}

CDynLinkLibrary::CDynLinkLibrary(HINSTANCE module, HINSTANCE resource)
    : m_hModule(module), m_hResource(resource), m_pFirstSharedClass(nullptr), m_bSystem(FALSE),
      m_pNextDLL(nullptr), m_pModuleState(AfxGetModuleState()) {
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    m_pModuleState->m_libraryList.AddHead(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    std::lock_guard<std::recursive_mutex> lock(FrameworkLock());
    // Uses the state remembered at construction, as another may be current by now.
    m_pModuleState->m_libraryList.Remove(this);
}
