// Module states: which module's resources, instance handle, application object, application
// name and extension-library chain are current. Each thread has a current state (by default the
// application's, the state of the main program); AFX_MANAGE_STATE switches it for a scope.
// Every other shared object has a state of its own, AfxGetStaticModuleState(), kept by the
// framework and dropped when that object is unloaded.
#pragma once

#include "lumarc/mfc/afx_defs.h"
#include "winuser.h"

#include <atomic>
#include <vector>

class CWinApp;
class CDynLinkLibrary;
struct CRuntimeClass;

namespace lumarc::mfc {

// The extension libraries of one module state, in search order: each new library goes to the
// head, a system library to the tail. Linked through CDynLinkLibrary::m_pNextDLL.
class LibraryChain {
public:
    CDynLinkLibrary *GetHead() const { return head_; }
    operator CDynLinkLibrary *() const { return head_; }
    BOOL IsEmpty() const { return head_ == nullptr; }
    void AddHead(CDynLinkLibrary *library);
    void AddTail(CDynLinkLibrary *library);
    BOOL Remove(CDynLinkLibrary *library);

private:
    CDynLinkLibrary *head_ = nullptr;
};

} // namespace lumarc::mfc

struct AFX_MODULE_STATE {
    // `module` is the shared object (or program) the state belongs to.
    AFX_MODULE_STATE(HINSTANCE module, BOOL dll);
    // Frees the extension libraries still in the chain and the application name.
    ~AFX_MODULE_STATE();
    AFX_MODULE_STATE(const AFX_MODULE_STATE &) = delete;
    AFX_MODULE_STATE &operator=(const AFX_MODULE_STATE &) = delete;

    CWinApp *m_pCurrentWinApp = nullptr;
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    // malloc'd (wcsdup); whoever replaces it frees the old text with free().
    LPCTSTR m_lpszCurrentAppName = nullptr;
    BOOL m_bDLL = FALSE;
    BOOL m_bSystem = FALSE;
    lumarc::mfc::LibraryChain m_libraryList;
    // The run-time classes registered while this state was current.
    std::vector<CRuntimeClass *> m_classList;
    // Objects this module serves to outside clients (AfxOleLockApp); a library may be unloaded
    // only while it is 0.
    std::atomic<LONG> m_nObjectCount{0};
};

struct _AFX_THREAD_STATE {
    // Null: the application's state.
    AFX_MODULE_STATE *m_pModuleState = nullptr;
    // The message being handled; a console application leaves its exit status in wParam.
    MSG m_msgCur{};
    // The message the framework's window procedure is handling (CWnd::Default passes it on).
    MSG m_lastSentMsg{};
};

_AFX_THREAD_STATE *AFXAPI AfxGetThreadState();
AFX_MODULE_STATE *AFXAPI AfxGetModuleState();
AFX_MODULE_STATE *AFXAPI AfxGetAppModuleState();
// Makes `state` current for this thread (null: the application's) and returns the previous one.
AFX_MODULE_STATE *AFXAPI AfxSetModuleState(AFX_MODULE_STATE *state);

HINSTANCE AFXAPI AfxGetResourceHandle();
void AFXAPI AfxSetResourceHandle(HINSTANCE resource);
HINSTANCE AFXAPI AfxGetInstanceHandle();
LPCTSTR AFXAPI AfxGetAppName();

namespace lumarc::mfc {

// The state of the module that holds `anchor`: the application's for the main program, else
// one per shared object, created on first use.
AFX_MODULE_STATE *ModuleStateFromAddress(const void *anchor);

// Keeps a shared object's state while the object is loaded (a static of that object).
class ModuleStateReference {
public:
    explicit ModuleStateReference(const void *anchor);
    ~ModuleStateReference();
    ModuleStateReference(const ModuleStateReference &) = delete;
    ModuleStateReference &operator=(const ModuleStateReference &) = delete;
    AFX_MODULE_STATE *state() const { return state_; }

private:
    AFX_MODULE_STATE *state_;
    bool owned_;
};

} // namespace lumarc::mfc

// Hidden, so that every shared object gets its own copy and with it its own state.
__attribute__((visibility("hidden"))) inline AFX_MODULE_STATE *AFXAPI AfxGetStaticModuleState() {
    static const lumarc::mfc::ModuleStateReference reference(
        reinterpret_cast<const void *>(&AfxGetStaticModuleState));
    return reference.state();
}

struct AFX_MAINTAIN_STATE2 {
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE *state) : previous_(AfxSetModuleState(state)) {}
    ~AFX_MAINTAIN_STATE2() { AfxSetModuleState(previous_); }
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2 &) = delete;
    AFX_MAINTAIN_STATE2 &operator=(const AFX_MAINTAIN_STATE2 &) = delete;

private:
    AFX_MODULE_STATE *previous_;
};
typedef AFX_MAINTAIN_STATE2 AFX_MAINTAIN_STATE;

#define AFX_MANAGE_STATE(state) AFX_MAINTAIN_STATE2 afxManagedState(state)
