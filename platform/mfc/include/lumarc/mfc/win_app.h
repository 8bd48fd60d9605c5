// The application object. One CWinApp registers itself with the module state of the module it
// lives in (a static object in a shared object belongs to that object's state, any other to the
// current state); AfxGetApp returns the current state's one. AfxWinMain runs its start-up:
// InitInstance, then Run, or ExitInstance at once when InitInstance fails; the result is the exit
// status. Run pumps the thread's messages until WM_QUIT, or returns at once when there is no main
// window and nothing is queued (nothing could then arrive). The application owns its document
// templates and is the last target of command routing.
#pragma once

#include "afxcoll.h"
#include "lumarc/mfc/cmd_target.h"
#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/runtime_class.h"

class CWnd;
class CDocTemplate;
class CDocument;

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;

    virtual BOOL InitInstance();
    virtual int Run();
    // The exit status the thread state's current message holds (wParam), 0 by default.
    virtual int ExitInstance();
    // Thread messages through the ON_THREAD_MESSAGE entries, then the message's window and its
    // parents up to the main window.
    virtual BOOL PreTranslateMessage(MSG *pMsg);
    // One message: FALSE for WM_QUIT.
    virtual BOOL PumpMessage();
    // lCount 0: nothing; from 1 on, frees the temporary window, menu and drawing objects.
    // Returns whether more idle time is wanted.
    virtual BOOL OnIdle(LONG lCount);
    CWnd *GetMainWnd() { return m_pMainWnd; }

    CWnd *m_pMainWnd;
    BOOL m_bAutoDelete;
};

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // A null name is filled at start-up from the module's file name.
    explicit CWinApp(LPCTSTR appName = nullptr);
    // Deletes the auto-deleting document templates.
    ~CWinApp() override;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;

    // The application takes the template (and loads its strings).
    void AddDocTemplate(CDocTemplate *pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate *GetNextDocTemplate(POSITION &pos) const;
    // Through the first template; null without one.
    virtual CDocument *OpenDocumentFile(LPCTSTR lpszFileName);
    virtual BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    void HideApplication();
    // Reported to the UiDriver with the application's help file and main window.
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);
    // Commands applications map to the framework's handlers.
    // ID_FILE_NEW: a new untitled document of the first template.
    afx_msg void OnFileNew();
    // ID_APP_EXIT: closes the main window.
    afx_msg void OnAppExit();

    // malloc'd, freed by the destructor.
    LPCTSTR m_pszAppName;
    LPCTSTR m_pszExeName;
    LPCTSTR m_pszHelpFilePath;
    HINSTANCE m_hInstance;
    LPTSTR m_lpCmdLine;
    int m_nCmdShow;

protected:
    CPtrList m_templateList;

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
