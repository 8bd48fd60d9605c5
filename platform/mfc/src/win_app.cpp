// CWinThread and CWinApp, and the start-up and shut-down of the application object.
#include "lumarc/mfc/win_app.h"

#include "afxres.h"
#include "internal.h"
#include "lumarc/mfc/exceptions.h"

#include <lumarc/dllentry.h>
#include <windows.h>

#include <cstdlib>
#include <cwchar>

IMPLEMENT_DYNAMIC(CWinThread, CObject)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

void ReplaceText(LPCTSTR &target, const wchar_t *text) {
    std::free(const_cast<wchar_t *>(target));
    target = text == nullptr ? nullptr : ::wcsdup(text);
}

bool InSharedObject(const void *address) {
    HMODULE module = lumarc::win::ModuleFromAddress(address);
    return module != nullptr && module != GetModuleHandleW(nullptr);
}

} // namespace

CWinThread::CWinThread() : m_pMainWnd(nullptr), m_bAutoDelete(TRUE) {}

CWinThread::~CWinThread() = default;

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() { return ExitInstance(); }

int CWinThread::ExitInstance() { return static_cast<int>(AfxGetThreadState()->m_msgCur.wParam); }

CWinApp::CWinApp(LPCTSTR appName)
    : m_pszAppName(nullptr), m_pszExeName(nullptr), m_hInstance(nullptr), m_lpCmdLine(nullptr),
      m_nCmdShow(SW_SHOWNORMAL), moduleState_(nullptr) {
    // A static application object of a shared object belongs to that object's state, whatever
    // state is current while the object is being loaded.
    if (InSharedObject(this)) {
        stateReference_ = new lumarc::mfc::ModuleStateReference(this);
        moduleState_ = stateReference_->state();
    } else {
        moduleState_ = AfxGetModuleState();
    }
    moduleState_->m_pCurrentWinApp = this;
    m_hInstance = moduleState_->m_hCurrentInstanceHandle;
    if (appName != nullptr) {
        ReplaceText(m_pszAppName, appName);
        ReplaceText(moduleState_->m_lpszCurrentAppName, appName);
    }
}

CWinApp::~CWinApp() {
    if (moduleState_->m_pCurrentWinApp == this)
        moduleState_->m_pCurrentWinApp = nullptr;
    delete stateReference_;
    ReplaceText(m_pszAppName, nullptr);
    ReplaceText(m_pszExeName, nullptr);
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() { return CWinThread::Run(); }

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

CWinApp *AFXAPI AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

CWnd *AFXAPI AfxGetMainWnd() {
    CWinApp *app = AfxGetApp();
    return app != nullptr ? app->m_pMainWnd : nullptr;
}

CWinThread *AFXAPI AfxGetThread() { return AfxGetApp(); }

BOOL AFXAPI AfxWinInit(HINSTANCE instance, HINSTANCE, LPTSTR commandLine, int showCommand) {
    AFX_MODULE_STATE *state = AfxGetModuleState();
    state->m_hCurrentInstanceHandle = instance;
    state->m_hCurrentResourceHandle = instance;
    CWinApp *app = AfxGetApp();
    if (app == nullptr)
        return TRUE;
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandLine;
    app->m_nCmdShow = showCommand;
    std::wstring stem = lumarc::mfc::internal::ModuleStem(instance);
    if (app->m_pszExeName == nullptr)
        ReplaceText(app->m_pszExeName, stem.c_str());
    if (app->m_pszAppName == nullptr) {
        CString title;
        ReplaceText(app->m_pszAppName,
                    title.LoadString(AFX_IDS_APP_TITLE) ? title.GetString() : stem.c_str());
    }
    ReplaceText(state->m_lpszCurrentAppName, app->m_pszAppName);
    return TRUE;
}

void AFXAPI AfxWinTerm() {}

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
    static wchar_t emptyCommandLine[1] = {L'\0'};
    return AfxWinMain(GetModuleHandleW(nullptr), nullptr, emptyCommandLine, SW_SHOWNORMAL);
}

} // namespace lumarc::mfc
