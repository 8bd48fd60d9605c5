// The application object. One CWinApp registers itself with the module state of the module it
// lives in (a static object in a shared object belongs to that object's state, any other to the
// current state); AfxGetApp returns the current state's one. AfxWinMain runs its start-up:
// InitInstance, then Run (no window yet: it returns ExitInstance), or ExitInstance at once
// when InitInstance fails; the result is the exit status.
#pragma once

#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/runtime_class.h"

class CWnd;

class CWinThread : public CObject {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;

    virtual BOOL InitInstance();
    virtual int Run();
    // The exit status the thread state's current message holds (wParam), 0 by default.
    virtual int ExitInstance();

    CWnd *m_pMainWnd;
    BOOL m_bAutoDelete;
};

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // A null name is filled at start-up from the module's file name.
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;

    // malloc'd, freed by the destructor.
    LPCTSTR m_pszAppName;
    LPCTSTR m_pszExeName;
    HINSTANCE m_hInstance;
    LPTSTR m_lpCmdLine;
    int m_nCmdShow;

private:
    AFX_MODULE_STATE *moduleState_;
    lumarc::mfc::ModuleStateReference *stateReference_ = nullptr;
};

CWinApp *AFXAPI AfxGetApp();
CWnd *AFXAPI AfxGetMainWnd();
CWinThread *AFXAPI AfxGetThread();

// Sets the current application's handles, command line and names.
BOOL AFXAPI AfxWinInit(HINSTANCE instance, HINSTANCE previous, LPTSTR commandLine, int showCommand);
void AFXAPI AfxWinTerm();
// Start-up and shut-down of the current application object; returns the exit status (-1 when
// there is no application object or AfxWinInit fails).
int AFXAPI AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPTSTR commandLine, int showCommand);

namespace lumarc::mfc {

// AfxWinMain for the main program, with the executable's handle and an empty command line.
int RunApplication();

} // namespace lumarc::mfc
