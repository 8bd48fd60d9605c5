// A small multiple-document application written the way the system's windows are: an item
// object that answers requests (as a workspace item does) and opens documents for itself through
// a template, a document that asks its item for everything, views that take updates, posted
// notices and a form's notification that closes their own frame, child frames that answer the
// host's questions, a main frame and an application object at the end of the command route.
// Every step is written to SampleLog() for the tests to compare.
#pragma once

#include <afxwin.h>

#include <string>
#include <vector>

namespace sample {

// Resources (ui_strings.tsv).
constexpr UINT IDR_NOTE = 5000;
constexpr UINT IDR_NOTE_PAIR = 5001;
constexpr UINT IDR_MAINFRAME = 5002;

// Requests and notices, numbered as the item request protocol numbers them.
constexpr UINT UM_UPDATETITLE = WM_USER + 12;
constexpr UINT UM_RECORDCOUNT = WM_USER + 31;
constexpr UINT UM_GETFRAMETAB = WM_USER + 34;
constexpr UINT UM_GETDBNAME = WM_USER + 47;
constexpr UINT UM_GETDISPLAYNAME = WM_USER + 101;
constexpr UINT UM_ISWRITABLE = WM_USER + 105;
constexpr UINT UM_RUN = WM_USER + 110;
constexpr UINT UM_CLOSE = WM_USER + 113;
constexpr UINT UM_FRAMEREQUERY = WM_USER + 119;
constexpr UINT UM_FORMMSG = WM_USER + 1000;
// What a form sheet window is asked to do in the tests: report code 101 to its view.
constexpr UINT UM_SHEETDONE = WM_USER + 1500;

// The view's context menu (menus.mnu): one popup holding rename, the actions and save.
constexpr UINT IDR_NOTE_POPUP = 5010;

// The rename dialog (dialogs.dlg).
constexpr UINT IDD_RENAME = 202;
constexpr int IDC_RENAME_NAME = 2021;

// Commands.
constexpr UINT ID_NOTE_FRAMECMD = 33100;
constexpr UINT ID_NOTE_REQUERY = 33164;
constexpr UINT ID_NOTE_SAVE = 33167;
constexpr UINT ID_NOTE_RENAME = 33170;
constexpr UINT ID_NOTE_REVERTSKIP = 33278;
constexpr UINT ID_APP_SAMPLECMD = 33300;
constexpr UINT ID_NOTE_ACTION_FIRST = 33601;
constexpr UINT ID_NOTE_ACTION_LAST = 33856;
constexpr UINT WM_APP_PING = WM_APP + 1;

std::vector<std::string> &SampleLog();

class CNoteDoc;

// The object a document is opened for; it owns nothing of the document's.
class CNoteItem : public CCmdTarget {
public:
    explicit CNoteItem(const wchar_t *name);
    // Closes the documents opened for it (their first views hear the revert command first).
    ~CNoteItem() override;

    // Notices (UM_RECORDCOUNT) are relayed to the main window as posted messages.
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
    // The open documents whose item this is, through every template of the application.
    std::vector<CNoteDoc *> Documents() const;
    // Posts UM_UPDATETITLE to the first view of each of its documents.
    void PostTitleUpdates();

    CString name;
    BOOL writable = TRUE;
    BOOL failOpen = FALSE;
    bool closed = false;
    int runs = 0;

protected:
    BOOL OnGetDisplayName(void *extra);
    BOOL OnGetDbName(void *extra);
    BOOL OnIsWritable(void *extra);
    BOOL OnRun(void *extra);
    BOOL OnClose(void *extra);

    DECLARE_MESSAGE_MAP()
};

class CNoteDoc : public CDocument {
    DECLARE_DYNCREATE(CNoteDoc)
public:
    CNoteDoc();
    ~CNoteDoc() override;

    // The "path" is the item, passed in its place.
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    // Keeps the argument without reading it.
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
    CView *FirstView() const;

    CNoteItem *item = nullptr;
    LPCTSTR pathSeen = nullptr;

protected:
    void OnSave();
    void OnUpdateSave(CCmdUI *pCmdUI);
    void OnUpdateTitle();
    void OnRequery();

    DECLARE_MESSAGE_MAP()
};

class CNoteView : public CView {
    DECLARE_DYNCREATE(CNoteView)
public:
    CNoteView();
    ~CNoteView() override;

    CNoteDoc *GetDocument() const { return static_cast<CNoteDoc *>(m_pDocument); }
    void OnInitialUpdate() override;

    std::string label = "view";
    std::vector<LPARAM> hints;
    int initialUpdates = 0;
    int titleUpdates = 0;
    int activations = 0;
    int formMessagesDone = 0;
    bool actionsEnabled = true;

protected:
    void OnDraw(CDC *pDC) override;
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;
    void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) override;
    BOOL OnPreparePrinting(CPrintInfo *pInfo) override;
    void OnPrint(CDC *pDC, CPrintInfo *pInfo) override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnDestroy();
    void OnRevertSkipAll();
    // Asks for a new title in a modal dialog; OK renames the document.
    void OnRename();
    void OnUpdateFilePrint(CCmdUI *pCmdUI);
    void OnAction(UINT nID);
    void OnUpdateAction(CCmdUI *pCmdUI);
    // Shows the note popup with the main frame as its owner, so the frame's update loop
    // prepares it and the pick comes back through the frame's command route.
    void OnContextMenu(CWnd *pWnd, CPoint point);
    LRESULT OnUpdateTitleMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnFormMessage(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

// Asks for a document's new title, at most 64 characters.
class CRenameDlg : public CDialog {
public:
    explicit CRenameDlg(CWnd *parent) : CDialog(IDD_RENAME, parent) {}
    CString m_name;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
};

// A child window of a view that reports to it, as a form sheet does.
class CFormSheet : public CWnd {
public:
    ~CFormSheet() override;
    int reportsSent = 0;

protected:
    void PostNcDestroy() override { delete this; }
    LRESULT OnSheetDone(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

class CNoteFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CNoteFrame)
public:
    ~CNoteFrame() override;

    int frameTab = 0;
    CString requeryVeto;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    BOOL OnFrameRequery(void *extra);
    LRESULT OnGetFrameTab(WPARAM wParam, LPARAM lParam);
    void OnFrameCommand();

    DECLARE_MESSAGE_MAP()
};

// A frame with two views of the document, the second made after the first.
class CPairFrame : public CNoteFrame {
    DECLARE_DYNCREATE(CPairFrame)

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) override;
};

class CSampleMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CSampleMainFrame)
public:
    std::vector<std::pair<WPARAM, LPARAM>> recordCounts;

protected:
    LRESULT OnRecordCount(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

class CSampleApp : public CWinApp {
public:
    CSampleApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    CMultiDocTemplate *noteTemplate = nullptr;
    CMultiDocTemplate *pairTemplate = nullptr;
    CSampleMainFrame *mainFrame = nullptr;
    std::vector<WPARAM> pings;

protected:
    void OnAppCommand();
    BOOL OnGetDbName(void *extra);
    void OnPing(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

} // namespace sample
