// The client's application object (see DeskClientApp.h).
#include "DeskClientApp.h"

#include "CChartView.h"
#include "CGridView.h"
#include "CPFormDoc.h"
#include "CPQueryList.h"
#include "CUtils.h"
#include "DeskClientDocuments.h"
#include "DeskClientReportDoc.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"

#include <AdEntityDef.h>

// Carries the client from start to end: starting makes the three document templates and the main
// frame, logon puts a session into m_session, and logoff takes it out again. In between, the
// library's requests arrive through this message map. Each handler first records the request and
// then answers, in several cases by writing through the pointer that came with it. Logon, exit and
// the destructor all go through LogOff, which returns at once when there is no session, so their
// order does not matter to it.
BEGIN_MESSAGE_MAP(CDeskClientApp, CWinApp)
ON_COMMAND_PEXTRA(UM_GETSESSION, OnGetSession)
ON_COMMAND_PEXTRA(UM_GETGRIDTEMPLATE, OnGetGridTemplate)
ON_COMMAND_PEXTRA(UM_GETCHARTTEMPLATE, OnGetChartTemplate)
ON_COMMAND_PEXTRA(UM_GETREPORTTEMPLATE, OnGetReportTemplate)
ON_COMMAND_PEXTRA(UM_GETDBNAME, OnGetDbName)
ON_COMMAND_PEXTRA(UM_SUBMITNEW, OnSubmitNew)
ON_COMMAND_PEXTRA(UM_STALEPROBE, OnStaleProbe)
ON_COMMAND_PEXTRA(UM_BEFOREDBACCESS, OnBeforeDbAccess)
END_MESSAGE_MAP()

CDeskClientApp::CDeskClientApp() : CWinApp(L"Lumarc") {}

CDeskClientApp::~CDeskClientApp() { LogOff(); }

// The cast gives null both when there is no application object and when it is of another class, so
// callers need only one test.
CDeskClientApp *CDeskClientApp::Get() { return dynamic_cast<CDeskClientApp *>(AfxGetApp()); }

CDeskClientFrame *CDeskClientApp::GetMainFrame() const {
    return dynamic_cast<CDeskClientFrame *>(m_pMainWnd);
}

BOOL CDeskClientApp::InitInstance() {
    // The grid and chart settings a fresh installation needs, written once as the client starts.
    CGridDoc::InstallRegistryValues();
    CChartDoc::InstallRegistryValues();
    CPFormDoc::InstallRegistryValues();
    // AddDocTemplate hands each template to the framework, which deletes it at the end. The member
    // pointers only serve to answer the template requests and must not be deleted here.
    m_pGridTemplate =
        new CMultiDocTemplate(IDR_DESKCLIENT_GRID, RUNTIME_CLASS(CPFormDoc),
                              RUNTIME_CLASS(CDeskClientFormFrame), RUNTIME_CLASS(CGridView));
    AddDocTemplate(m_pGridTemplate);
    m_pChartTemplate =
        new CMultiDocTemplate(IDR_DESKCLIENT_CHART, RUNTIME_CLASS(CChartDoc),
                              RUNTIME_CLASS(CDeskClientChartFrame), RUNTIME_CLASS(CChartView));
    AddDocTemplate(m_pChartTemplate);
    m_pReportTemplate = new CMultiDocTemplate(
        IDR_DESKCLIENT_REPORT, RUNTIME_CLASS(CDeskClientReportDoc),
        RUNTIME_CLASS(CDeskClientChildFrame), RUNTIME_CLASS(CDeskClientReportView));
    AddDocTemplate(m_pReportTemplate);

    auto *frame = new CDeskClientFrame;
    if (!frame->LoadFrame(IDR_DESKCLIENT))
        return FALSE; // the frame deleted itself
    // GetMainFrame casts this pointer, so before this line logon and logoff would find no frame
    // and leave out its menu and tree.
    m_pMainWnd = frame;
    // GetFormMgr gives a reference to the tree's own pointer, which is set here. The manager stays
    // a member of the application, so the tree must not free it.
    frame->GetTree().GetFormMgr() = &m_formMgr;
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
}

int CDeskClientApp::ExitInstance() {
    LogOff();
    return CWinApp::ExitInstance();
}

BOOL CDeskClientApp::LogOn(const wchar_t *login, const wchar_t *password, const wchar_t *database,
                           const wchar_t *connectionSet) {
    // This comes before the attempt, so a refused logon leaves the client without a session
    // instead of going back to the former one.
    LogOff();
    AdSessionPtr session = DeskpanesReported<AdSessionPtr>(
        [&] { return AdSessionMgr::UserLogon(login, password, database, 1, connectionSet, 3, 0); });
    if (session == nullptr)
        return FALSE;
    // Both members are set before the tree is filled, so a request for the session or database
    // name sent while the start-up items run gets the new values.
    m_session = session;
    m_database = session->GetSessionDatabaseName();
    CUtils::Initialize();
    CDeskClientFrame *frame = GetMainFrame();
    if (frame != nullptr)
        frame->FillNamedListMenu(m_session);
    if (m_showWorkspace && frame != nullptr) {
        CWkspTree &tree = frame->GetTree();
        tree.EmptyTree();
        tree.InitTree(m_session);
        tree.RunStartUpQuery();
    }
    return TRUE;
}

void CDeskClientApp::LogOff() {
    if (m_session == nullptr)
        return;
    // The tree's items go first (the open-item list would free them too), then the rest of the
    // open items; they close their documents while the session they read from is still there.
    if (CDeskClientFrame *frame = GetMainFrame()) {
        frame->EmptyTrees();
        frame->FillNamedListMenu(nullptr);
    }
    CUtils::Terminate();
    // The local copy keeps the session for the call below while the members are already cleared. A
    // request arriving during the logoff is therefore told there is no session, and a second
    // LogOff returns at once.
    AdSessionPtr session = m_session;
    m_session = nullptr;
    m_database.Empty();
    DeskpanesReported<int>([&] {
        AdSessionMgr::UserLogoff(session);
        return 0;
    });
}

BOOL CDeskClientApp::QuerySaveItems() {
    // With no open items there is nothing to ask about, and the list is not fetched at all.
    if (CUtils::IsLeafListEmpty())
        return TRUE;
    return CUtils::GetLeafList().QuerySaveAll() != 0;
}

void CDeskClientApp::Record(UINT id, void *data, const CString &recordType) {
    // The pointer is kept just as it arrived and may point to a variable of the sender that has
    // since gone. Compare it later, but do not read through it.
    m_requests.push_back({id, data, recordType});
}

// Without a session the caller's pointer is still overwritten, with null, and the answer is FALSE.
BOOL CDeskClientApp::OnGetSession(void *extra) {
    Record(UM_GETSESSION, extra);
    if (extra == nullptr)
        return FALSE;
    *static_cast<AdSessionPtr *>(extra) = m_session;
    return m_session != nullptr;
}

BOOL CDeskClientApp::AnswerTemplate(UINT id, void *extra, CDocTemplate *docTemplate) {
    Record(id, extra);
    if (extra == nullptr)
        return FALSE;
    *static_cast<CDocTemplate **>(extra) = docTemplate;
    return docTemplate != nullptr;
}

BOOL CDeskClientApp::OnGetGridTemplate(void *extra) {
    return AnswerTemplate(UM_GETGRIDTEMPLATE, extra, m_pGridTemplate);
}

BOOL CDeskClientApp::OnGetChartTemplate(void *extra) {
    return AnswerTemplate(UM_GETCHARTTEMPLATE, extra, m_pChartTemplate);
}

BOOL CDeskClientApp::OnGetReportTemplate(void *extra) {
    return AnswerTemplate(UM_GETREPORTTEMPLATE, extra, m_pReportTemplate);
}

BOOL CDeskClientApp::OnGetDbName(void *extra) {
    Record(UM_GETDBNAME, extra);
    // Unlike the session request, this one leaves the caller's string untouched when there is no
    // session.
    if (extra == nullptr || m_session == nullptr)
        return FALSE;
    *static_cast<CString *>(extra) = m_database;
    return TRUE;
}

BOOL CDeskClientApp::OnSubmitNew(void *extra) {
    auto *recordType = static_cast<AdEntityDef *>(extra);
    Record(UM_SUBMITNEW, extra, recordType != nullptr ? recordType->GetName() : CString());
    return TRUE;
}

BOOL CDeskClientApp::OnStaleProbe(void *extra) {
    Record(UM_STALEPROBE, extra);
    return m_staleProbeAnswer;
}

BOOL CDeskClientApp::OnBeforeDbAccess(void *extra) {
    Record(UM_BEFOREDBACCESS, extra);
    return TRUE;
}
