// CWinThread and CWinApp: the start-up and shut-down of the application object, the message
// loop, and the document templates the application owns.
#include "lumarc/mfc/win_app.h"

#include "afxres.h"
#include "handle_maps.h"
#include "internal.h"
#include "lumarc/mfc/doc_template.h"
#include "lumarc/mfc/exceptions.h"
#include "lumarc/mfc/window.h"
#include "lumarc/mfc/window_manager.h"

#include <lumarc/dllentry.h>
#include <windows.h>

#include <cstdlib>
#include <cwchar>

// Carries an application object from start-up to exit. AfxWinMain fills in the module state and
// the application's names, calls InitApplication and InitInstance, and then enters Run, or
// ExitInstance if InitInstance fails. Run alternates idle work with PumpMessage, which offers a
// message to PreTranslateMessage before dispatching it. The thread state's m_msgCur holds the
// message being pumped and supplies the exit code at the end. The CWinApp constructor registers
// the object in its module state, so the object must exist before AfxWinMain runs.
IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

// Keeps a private copy of text, or clears the target when text is null. The old string is freed
// first, so text must not point into the target's own buffer, and the target must hold null or a
// string from the malloc family.
void ReplaceText(LPCTSTR &target, const wchar_t *text) {
    std::free(const_cast<wchar_t *>(target));
    target = text == nullptr ? nullptr : ::wcsdup(text);
}

// False for the main executable as well as for an address that belongs to no module.
bool InSharedObject(const void *address) {
    HMODULE module = lumarc::win::ModuleFromAddress(address);
    return module != nullptr && module != GetModuleHandleW(nullptr);
}

} // namespace

CWinThread::CWinThread() : m_pMainWnd(nullptr), m_bAutoDelete(TRUE) {}

CWinThread::~CWinThread() = default;

BOOL CWinThread::InitInstance() { return FALSE; }

// While the queue is empty, OnIdle is called with 0, 1 and so on until it returns FALSE; then
// PumpMessage blocks until a message arrives. The count starts over after a pumped message, so
// idle work runs again once the queue drains.
int CWinThread::Run() {
    LONG idle = 0;
    for (;;) {
        MSG msg;
        // The message stays in the queue, because PumpMessage is what removes it.
        while (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            // Without a main window nothing this thread runs could still post a message.
            if (m_pMainWnd == nullptr)
                return ExitInstance();
            if (!OnIdle(idle++))
                break;
        }
        if (!PumpMessage())
            return ExitInstance();
        idle = 0;
    }
}

BOOL CWinThread::PreTranslateMessage(MSG *pMsg) {
    // A message posted to the thread has no window to be dispatched to, so the thread's own
    // message map is the place to handle it.
    if (pMsg->hwnd == nullptr) {
        const AFX_MSGMAP_ENTRY *entry = lumarc::mfc::FindMessageEntry(this, pMsg->message, 0, 0);
        if (entry != nullptr) {
            lumarc::mfc::MessageArgs args;
            args.message = pMsg->message;
            args.wParam = pMsg->wParam;
            args.lParam = pMsg->lParam;
            entry->pfn(this, args);
            return TRUE;
        }
        return FALSE;
    }
    CWnd *mainWindow = m_pMainWnd;
    // Asks the windows from the message's target up to the main window.
    if (CWnd::WalkPreTranslateTree(CWnd::GetSafeHwndOf(mainWindow), pMsg))
        return TRUE;
    // A window outside the main window's tree (a modeless window) still passes the main
    // window's translation.
    if (mainWindow != nullptr && mainWindow->m_hWnd != nullptr) {
        // Inside the main window's tree the walk above has already asked the main window, and a
        // second call would translate the message twice.
        CWnd *target = CWnd::FromHandle(pMsg->hwnd);
        if (target != nullptr && target->GetTopLevelParent() != mainWindow)
            return mainWindow->PreTranslateMessage(pMsg);
    }
    return FALSE;
}

BOOL CWinThread::PumpMessage() {
    // Read into the thread state rather than a local, because ExitInstance later takes the exit
    // code from there.
    MSG &msg = AfxGetThreadState()->m_msgCur;
    if (!::GetMessageW(&msg, nullptr, 0, 0))
        return FALSE;
    if (!PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

// The first idle call (0) does nothing but ask for a second; that one (1) frees the temporary
// wrappers and returns FALSE. Pointers to temporary objects must therefore not be kept across idle
// time.
BOOL CWinThread::OnIdle(LONG lCount) {
    if (lCount >= 1)
        lumarc::mfc::internal::FreeTemporaryObjects();
    return lCount < 1;
}

// After WM_QUIT this wParam is the code given to PostQuitMessage.
int CWinThread::ExitInstance() { return static_cast<int>(AfxGetThreadState()->m_msgCur.wParam); }

CWinApp::CWinApp(LPCTSTR appName)
    : m_pszAppName(nullptr), m_pszExeName(nullptr), m_pszHelpFilePath(nullptr),
      m_hInstance(nullptr), m_lpCmdLine(nullptr), m_nCmdShow(SW_SHOWNORMAL), moduleState_(nullptr) {
    // A static application object of a shared object belongs to that object's state, whatever
    // state is current while the object is being loaded.
    if (InSharedObject(this)) {
        stateReference_ = new lumarc::mfc::ModuleStateReference(this);
        moduleState_ = stateReference_->state();
    } else {
        moduleState_ = AfxGetModuleState();
    }
    // From here on AfxGetApp finds this object while the same module state is current.
    moduleState_->m_pCurrentWinApp = this;
    m_hInstance = moduleState_->m_hCurrentInstanceHandle;
    if (appName != nullptr) {
        ReplaceText(m_pszAppName, appName);
        ReplaceText(moduleState_->m_lpszCurrentAppName, appName);
    }
}

CWinApp::~CWinApp() {
    POSITION pos = m_templateList.GetHeadPosition();
    while (pos != nullptr) {
        // GetNext moves pos on before the template is deleted, so the walk does not depend on the
        // deleted object.
        auto *docTemplate = static_cast<CDocTemplate *>(m_templateList.GetNext(pos));
        if (docTemplate->m_bAutoDelete)
            delete docTemplate;
    }
    m_templateList.RemoveAll();
    // Another application object may have registered in this state since; its entry must survive.
    if (moduleState_->m_pCurrentWinApp == this)
        moduleState_->m_pCurrentWinApp = nullptr;
    // In a shared object moduleState_ was obtained through this reference, so it goes after the
    // last use of the state.
    delete stateReference_;
    ReplaceText(m_pszAppName, nullptr);
    ReplaceText(m_pszExeName, nullptr);
    ReplaceText(m_pszHelpFilePath, nullptr);
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() { return CWinThread::Run(); }

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

// The template is loaded before it is listed. One with m_bAutoDelete set then belongs to the
// application, which deletes it in its destructor.
void CWinApp::AddDocTemplate(CDocTemplate *pTemplate) {
    if (pTemplate == nullptr)
        return;
    pTemplate->LoadTemplate();
    m_templateList.AddTail(pTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }

CDocTemplate *CWinApp::GetNextDocTemplate(POSITION &pos) const {
    return static_cast<CDocTemplate *>(m_templateList.GetNext(pos));
}

// The first template in the list gets the file, whatever its name; without templates the result is
// null.
CDocument *CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
    if (m_templateList.IsEmpty())
        return nullptr;
    return static_cast<CDocTemplate *>(m_templateList.GetHead())->OpenDocumentFile(lpszFileName);
}

BOOL CWinApp::SaveAllModified() {
    POSITION pos = m_templateList.GetHeadPosition();
    while (pos != nullptr) {
        // The first template that refuses ends the round, and those after it are not asked.
        if (!static_cast<CDocTemplate *>(m_templateList.GetNext(pos))->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    POSITION pos = m_templateList.GetHeadPosition();
    while (pos != nullptr)
        static_cast<CDocTemplate *>(m_templateList.GetNext(pos))->CloseAllDocuments(bEndSession);
}

void CWinApp::HideApplication() {
    if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr)
        m_pMainWnd->ShowWindow(SW_HIDE);
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    ::WinHelpW(CWnd::GetSafeHwndOf(m_pMainWnd), m_pszHelpFilePath, nCmd, dwData);
}

void CWinApp::OnFileNew() {
    if (m_templateList.IsEmpty())
        return;
    static_cast<CDocTemplate *>(m_templateList.GetHead())->OpenDocumentFile(nullptr);
}

void CWinApp::OnAppExit() {
    // Sending WM_CLOSE leaves the decision to the main window's own close handling.
    if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

CWinApp *AFXAPI AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

CWnd *AFXAPI AfxGetMainWnd() {
    CWinApp *app = AfxGetApp();
    return app != nullptr ? app->m_pMainWnd : nullptr;
}

// No separate object per thread is looked up: the answer is the application of the current module
// state.
CWinThread *AFXAPI AfxGetThread() { return AfxGetApp(); }

// Sets the module handles, then fills the names that are still null, so values set earlier by the
// application win. For a module stem of "demo" the executable name becomes demo, the help file
// demo.hlp, and the title the AFX_IDS_APP_TITLE string or, without one, demo.
BOOL AFXAPI AfxWinInit(HINSTANCE instance, HINSTANCE, LPTSTR commandLine, int showCommand) {
    AFX_MODULE_STATE *state = AfxGetModuleState();
    state->m_hCurrentInstanceHandle = instance;
    state->m_hCurrentResourceHandle = instance;
    CWinApp *app = AfxGetApp();
    // A module without an application object still gets its handles, and that counts as success.
    if (app == nullptr)
        return TRUE;
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandLine;
    app->m_nCmdShow = showCommand;
    std::wstring stem = lumarc::mfc::internal::ModuleStem(instance);
    if (app->m_pszExeName == nullptr)
        ReplaceText(app->m_pszExeName, stem.c_str());
    if (app->m_pszHelpFilePath == nullptr) {
        std::wstring helpFile = stem + L".hlp";
        ReplaceText(app->m_pszHelpFilePath, helpFile.c_str());
    }
    if (app->m_pszAppName == nullptr) {
        CString title;
        ReplaceText(app->m_pszAppName,
                    title.LoadString(AFX_IDS_APP_TITLE) ? title.GetString() : stem.c_str());
    }
    ReplaceText(state->m_lpszCurrentAppName, app->m_pszAppName);
    return TRUE;
}

void AFXAPI AfxWinTerm() {}

// Returns -1 when there is no application object or when initialization fails before InitInstance
// is reached.
int AFXAPI AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPTSTR commandLine, int showCommand) {
    CWinApp *app = AfxGetApp();
    if (app == nullptr || !AfxWinInit(instance, previous, commandLine, showCommand))
        return -1;
    int result = -1;
    if (app->InitApplication()) {
        if (!app->InitInstance())
            result = app->ExitInstance();
        else
            result = app->Run();
    }
    AfxWinTerm();
    return result;
}

namespace lumarc::mfc {

int RunApplication() {
    // Static because the application stores the pointer without copying the text.
    static wchar_t emptyCommandLine[1] = {L'\0'};
    return AfxWinMain(GetModuleHandleW(nullptr), nullptr, emptyCommandLine, SW_SHOWNORMAL);
}

} // namespace lumarc::mfc
