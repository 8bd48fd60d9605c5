// Extension libraries: a shared object that adds its resources and run-time classes to the
// module state current when it joins, by creating a CDynLinkLibrary over its
// AFX_EXTENSION_MODULE record. The framework owns every CDynLinkLibrary: AfxTermExtensionModule
// frees the ones over a record, and a module state frees what is left in its chain.
#pragma once

#include "lumarc/mfc/cmd_target.h"
#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/runtime_class.h"

class COleObjectFactory;

struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;
    HMODULE hModule;
    // The module whose strings the library's CDynLinkLibrary offers: the library itself, or a
    // localized resource library put here before the CDynLinkLibrary is created.
    HMODULE hResource;
    // The run-time classes of the module, linked through m_pNextClass.
    CRuntimeClass *pFirstSharedClass;
    COleObjectFactory *pFirstSharedFactory;
};

// Fills the record once (later calls keep it and return TRUE).
BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE &state, HMODULE module);
// Frees every CDynLinkLibrary over the record's module in every module state's chain; with
// `all`, also every other library of the current state's chain.
void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE &state, BOOL all = FALSE);

class CDynLinkLibrary : public CCmdTarget {
    DECLARE_DYNAMIC(CDynLinkLibrary)
public:
    // Joins the chain of the module state current now (at the head; a system library at the
    // tail). Create with new; the framework deletes it.
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE &state, BOOL system = FALSE);
    CDynLinkLibrary(HINSTANCE module, HINSTANCE resource);
    // Leaves whichever chain holds it.
    ~CDynLinkLibrary() override;

    HMODULE m_hModule;
    HMODULE m_hResource;
    CRuntimeClass *m_pFirstSharedClass;
    BOOL m_bSystem;
    CDynLinkLibrary *m_pNextDLL;
    AFX_MODULE_STATE *m_pModuleState;
};
