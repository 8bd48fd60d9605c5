// VaultAuto's application object: one per loaded library; its start-up decides whether the
// library may load at all.
#pragma once

#include "objbase.h"

#include <afxwin.h>

class CVaultAutoApp : public CWinApp {
public:
    CVaultAutoApp();

    BOOL InitInstance() override;
    int ExitInstance() override;

    // The outside object held for the library's lifetime; null until its creation succeeded.
    IUnknown *m_pHeldUnknown = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    bool m_comInitialized = false;
};
