// The headless desktop client's application object: the host that loads deskpanes, logs on,
// owns the main frame and the document templates, and answers the requests the library sends
// the application through OnCmdMsg (session, templates, database name, new records, the
// stale-result and before-database-access probes), recording each for tests and the demo.
#pragma once

#include "DeskClientFormMgr.h"
#include "DeskClientFrame.h"

#include <AdSession.h>
#include <afxwin.h>

#include <vector>

// The host's own resources (deskclient/strings.tsv): the main frame and the three templates.
constexpr UINT IDR_DESKCLIENT = 128;
constexpr UINT IDR_DESKCLIENT_GRID = 129;
constexpr UINT IDR_DESKCLIENT_CHART = 130;
constexpr UINT IDR_DESKCLIENT_REPORT = 131;

// One request the library sent the application, as it arrived.
struct DeskClientRequest {
    UINT id = 0;
    void *data = nullptr;
    // UM_SUBMITNEW: the record type's name ("" for none).
    CString recordType;
};

class CDeskClientApp : public CWinApp {
public:
    CDeskClientApp();
    ~CDeskClientApp() override;

    // The application object of the running client (null when there is none).
    static CDeskClientApp *Get();

    // Makes the templates and the main frame.
    BOOL InitInstance() override;
    // Ends the session first, so the open items close their documents while the templates live.
    int ExitInstance() override;

    // Logs on to a user database of a connection set (after InitInstance) and starts the
    // library's open-item list, which takes the main window as the owner of its save prompt. A
    // refusal is shown to the person, as the client's logon shows it, and gives FALSE; a session
    // already open is logged off first.
    BOOL LogOn(const wchar_t *login, const wchar_t *password, const wchar_t *database,
               const wchar_t *connectionSet);
    // Ends the open-item list (its items close their documents), then logs off. Nothing happens
    // without a session.
    void LogOff();
    BOOL IsLoggedOn() const { return m_session != nullptr; }
    AdSessionPtr GetSession() const { return m_session; }
    const CString &GetDatabaseName() const { return m_database; }

    // Before the main window closes: the person is asked to save modified open items; FALSE when
    // they cancel, and the client stays open.
    BOOL QuerySaveItems();

    // The main frame while it lives (it deletes itself when it closes).
    CDeskClientFrame *GetMainFrame() const;
    CMultiDocTemplate *m_pGridTemplate = nullptr;
    CMultiDocTemplate *m_pChartTemplate = nullptr;
    CMultiDocTemplate *m_pReportTemplate = nullptr;

    // Every request the library sent, in order, and those of one id.
    std::vector<DeskClientRequest> m_requests;
    std::vector<DeskClientRequest> Requests(UINT id) const {
        return RecordedOf(m_requests, &DeskClientRequest::id, id);
    }
    // Whether logon fills the workspace tree and runs the start-up items (tests of the items
    // alone switch it off and show their own tree).
    BOOL m_showWorkspace = TRUE;
    // What the stale-result probe answers: non-zero suppresses the reconnect prompt.
    BOOL m_staleProbeAnswer = FALSE;
    // The form manager the workspace pane hands the library.
    CDeskClientFormMgr m_formMgr;

protected:
    BOOL OnGetSession(void *extra);
    BOOL OnGetGridTemplate(void *extra);
    BOOL OnGetChartTemplate(void *extra);
    BOOL OnGetReportTemplate(void *extra);
    BOOL OnGetDbName(void *extra);
    BOOL OnSubmitNew(void *extra);
    BOOL OnStaleProbe(void *extra);
    BOOL OnBeforeDbAccess(void *extra);

    DECLARE_MESSAGE_MAP()

private:
    void Record(UINT id, void *data, const CString &recordType = CString());
    BOOL AnswerTemplate(UINT id, void *extra, CDocTemplate *docTemplate);

    AdSessionPtr m_session;
    CString m_database;
};
