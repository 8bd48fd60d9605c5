// The sample application's classes (see sample_app.h).
#include "sample_app.h"

#include <algorithm>

namespace sample {

// The log is built on first use and handed out by reference, so every caller adds to or reads the
// same list.
std::vector<std::string> &SampleLog() {
    static std::vector<std::string> log;
    return log;
}

namespace {

void Log(std::string entry) { SampleLog().push_back(std::move(entry)); }

// Keeps the low byte of each character, which is enough for ASCII texts in the log.
std::string Narrow(const CString &text) {
    std::string result;
    for (int i = 0; i < text.GetLength(); ++i)
        result += static_cast<char>(text[i]);
    return result;
}

} // namespace

// ---- the item ----

BEGIN_MESSAGE_MAP(CNoteItem, CCmdTarget)
ON_COMMAND_PEXTRA(UM_GETDISPLAYNAME, OnGetDisplayName)
ON_COMMAND_PEXTRA(UM_GETDBNAME, OnGetDbName)
ON_COMMAND_PEXTRA(UM_ISWRITABLE, OnIsWritable)
ON_COMMAND_PEXTRA(UM_RUN, OnRun)
ON_COMMAND_PEXTRA(UM_CLOSE, OnClose)
END_MESSAGE_MAP()

CNoteItem::CNoteItem(const wchar_t *itemName) : name(itemName) {}

// Works on the copied list from Documents(), because destroying frames changes the templates' own
// lists. The command is sent, not posted, so the view has handled it before its frame goes. A
// document deleted on the way still calls back with UM_CLOSE, which works because this body runs
// before the item's members are destroyed.
CNoteItem::~CNoteItem() {
    for (CNoteDoc *document : Documents()) {
        CView *view = document->FirstView();
        if (view == nullptr)
            continue;
        view->SendMessage(WM_COMMAND, ID_NOTE_REVERTSKIP);
        if (CFrameWnd *frame = view->GetParentFrame())
            frame->DestroyWindow();
    }
}

BOOL CNoteItem::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    // Caught before the message map. The code and the pointer travel as plain numbers in a posted
    // message, which the main window handles after this call has returned. The answer is TRUE even
    // when there is no main window to tell.
    if (nID == UM_RECORDCOUNT) {
        if (CWnd *main = AfxGetMainWnd())
            main->PostMessage(UM_RECORDCOUNT, static_cast<WPARAM>(nCode),
                              reinterpret_cast<LPARAM>(pExtra));
        return TRUE;
    }
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Walks every template and each template's documents; the GetNext calls move the position on and
// set it to null at the end. The result follows the order in which the templates were added.
std::vector<CNoteDoc *> CNoteItem::Documents() const {
    std::vector<CNoteDoc *> documents;
    CWinApp *app = AfxGetApp();
    if (app == nullptr)
        return documents;
    POSITION templates = app->GetFirstDocTemplatePosition();
    while (templates != nullptr) {
        CDocTemplate *docTemplate = app->GetNextDocTemplate(templates);
        POSITION pos = docTemplate->GetFirstDocPosition();
        while (pos != nullptr) {
            auto *document = DYNAMIC_DOWNCAST(CNoteDoc, docTemplate->GetNextDoc(pos));
            // The cast gives null for documents of another class. A document matches only once
            // OnOpenDocument has stored its item.
            if (document != nullptr && document->item == this)
                documents.push_back(document);
        }
    }
    return documents;
}

// Each post reaches the view from the message loop later; the view hands it to its document, and
// the document then asks this item for its name.
void CNoteItem::PostTitleUpdates() {
    for (CNoteDoc *document : Documents()) {
        if (CView *view = document->FirstView())
            view->PostMessage(UM_UPDATETITLE);
    }
}

BOOL CNoteItem::OnGetDisplayName(void *extra) {
    *static_cast<CString *>(extra) = name;
    return TRUE;
}

// The item does not know the name itself and passes the request on, with the same pointer, to the
// application's OnGetDbName. Without an application the answer is FALSE.
BOOL CNoteItem::OnGetDbName(void *extra) {
    CWinApp *app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(UM_GETDBNAME, 0, extra, nullptr);
}

// The return value is the answer itself, and CNoteDoc::OnUpdateSave uses it to enable the save
// command.
BOOL CNoteItem::OnIsWritable(void *) { return writable; }

// Runs from inside CNoteDoc::OnOpenDocument, which stores the item first, so the document being
// opened is already in the list here.
BOOL CNoteItem::OnRun(void *) {
    ++runs;
    std::vector<CNoteDoc *> documents = Documents();
    if (!documents.empty()) {
        CNoteDoc *document = documents.front();
        int views = 0;
        POSITION pos = document->GetFirstViewPosition();
        while (pos != nullptr) {
            document->GetNextView(pos);
            ++views;
        }
        Log("item run: document found, views " + std::to_string(views));
        // Null as the sender means that no view is left out. Each view logs the hint in decimal,
        // so 0x100 appears as 256.
        document->UpdateAllViews(nullptr, 0x100);
    }
    // With failOpen set the request answers FALSE, and OnOpenDocument returns that as its own
    // result.
    return !failOpen;
}

BOOL CNoteItem::OnClose(void *) {
    closed = true;
    Log("item told to close");
    return TRUE;
}

// ---- the document ----

IMPLEMENT_DYNCREATE(CNoteDoc, CDocument)

BEGIN_MESSAGE_MAP(CNoteDoc, CDocument)
ON_COMMAND(ID_NOTE_SAVE, OnSave)
ON_UPDATE_COMMAND_UI(ID_NOTE_SAVE, OnUpdateSave)
ON_COMMAND(UM_UPDATETITLE, OnUpdateTitle)
ON_COMMAND(ID_NOTE_REQUERY, OnRequery)
END_MESSAGE_MAP()

CNoteDoc::CNoteDoc() { Log("doc created"); }

// The item is told last, so "doc deleted" comes before "item told to close" in the log. A document
// that was never opened has no item to tell.
CNoteDoc::~CNoteDoc() {
    Log("doc deleted");
    if (item != nullptr)
        item->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr);
}

BOOL CNoteDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    // The argument is a CNoteItem address in the type of a path, and the caller has to pass
    // exactly that. It is stored before UM_RUN is sent, because OnRun looks for documents by their
    // item.
    item = reinterpret_cast<CNoteItem *>(const_cast<wchar_t *>(lpszPathName));
    CView *view = FirstView();
    Log(std::string("open: views ") + (view != nullptr ? "1" : "0") + ", frame " +
        (view != nullptr && view->GetParentFrame() != nullptr ? "yes" : "no"));
    BOOL ran = item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr);
    // The title is set whether or not the run succeeded; only the return value carries the
    // failure.
    OnUpdateTitle();
    return ran;
}

// The base class is not called, since it would treat the item's address as a file name.
void CNoteDoc::SetPathName(LPCTSTR lpszPathName, BOOL) {
    pathSeen = lpszPathName;
    Log("set path");
}

CView *CNoteDoc::FirstView() const {
    POSITION pos = GetFirstViewPosition();
    return pos == nullptr ? nullptr : GetNextView(pos);
}

void CNoteDoc::OnSave() { Log("doc save"); }

// Without an item, save is disabled; otherwise the item's answer to UM_ISWRITABLE decides.
void CNoteDoc::OnUpdateSave(CCmdUI *pCmdUI) {
    pCmdUI->Enable(item != nullptr && item->OnCmdMsg(UM_ISWRITABLE, 0, nullptr, nullptr));
}

// The item writes the name through the pointer. With no item the name stays empty, and so does the
// title.
void CNoteDoc::OnUpdateTitle() {
    CString name;
    if (item != nullptr)
        item->OnCmdMsg(UM_GETDISPLAYNAME, 0, &name, nullptr);
    SetTitle(name);
}

// The frame fills in the veto text through its UM_FRAMEREQUERY handler. The veto is only logged
// here, and it is empty when there is no view or no frame.
void CNoteDoc::OnRequery() {
    CView *view = FirstView();
    CString veto;
    if (view != nullptr && view->GetParentFrame() != nullptr)
        view->GetParentFrame()->OnCmdMsg(UM_FRAMEREQUERY, 0, &veto, nullptr);
    Log("doc requery, veto '" + Narrow(veto) + "'");
}

// ---- the view ----

IMPLEMENT_DYNCREATE(CNoteView, CView)

BEGIN_MESSAGE_MAP(CNoteView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_COMMAND(ID_NOTE_REVERTSKIP, OnRevertSkipAll)
ON_COMMAND(ID_NOTE_RENAME, OnRename)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, OnUpdateFilePrint)
ON_COMMAND_RANGE(ID_NOTE_ACTION_FIRST, ID_NOTE_ACTION_LAST, OnAction)
ON_UPDATE_COMMAND_UI_RANGE(ID_NOTE_ACTION_FIRST, ID_NOTE_ACTION_LAST, OnUpdateAction)
ON_WM_CONTEXTMENU()
ON_MESSAGE(UM_UPDATETITLE, OnUpdateTitleMessage)
ON_MESSAGE(UM_FORMMSG, OnFormMessage)
END_MESSAGE_MAP()

CNoteView::CNoteView() = default;

CNoteView::~CNoteView() { Log(label + " deleted"); }

void CNoteView::OnInitialUpdate() {
    ++initialUpdates;
    Log(label + " initial update");
    CView::OnInitialUpdate();
}

void CNoteView::OnDraw(CDC *pDC) {
    CNoteDoc *document = GetDocument();
    pDC->TextOut(0, 0, document != nullptr ? document->GetTitle() : CString(L"(none)"));
}

// The hint is noted before the base class acts on it, so the test's list keeps the order of
// arrival.
void CNoteView::OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) {
    hints.push_back(lHint);
    Log(label + " update " + std::to_string(lHint));
    CView::OnUpdate(pSender, lHint, pHint);
}

void CNoteView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    // Deactivation comes through the same call and is not counted.
    if (bActivate)
        ++activations;
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

BOOL CNoteView::OnPreparePrinting(CPrintInfo *pInfo) {
    // The page range is set before DoPreparePrinting so that the print dialog and the print loop
    // already know it.
    pInfo->SetMaxPage(2);
    return DoPreparePrinting(pInfo);
}

void CNoteView::OnPrint(CDC *pDC, CPrintInfo *pInfo) {
    CString text;
    // Format takes variable arguments, so the title is passed as a plain character pointer to
    // match %s.
    text.Format(L"page %u of %s", pInfo->m_nCurPage, GetDocument()->GetTitle().GetString());
    pDC->TextOut(10, 10, text);
}

int CNoteView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // A result of -1 stops the creation of the window, so "created" is logged only after the base
    // class has succeeded.
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;
    Log(label + " created");
    return 0;
}

void CNoteView::OnDestroy() {
    // Logged before the base class runs, to record whether the document is still attached when the
    // window goes.
    Log(label + " destroyed, document " + (GetDocument() != nullptr ? "still there" : "gone"));
    CView::OnDestroy();
}

void CNoteView::OnRevertSkipAll() { Log(label + " revert/skip all"); }

void CNoteView::OnRename() {
    CRenameDlg dialog(this);
    // Set before DoModal, because the dialog's data exchange copies it into the edit field at the
    // start and copies the field back on OK. After a cancel the document keeps its title.
    dialog.m_name = GetDocument()->GetTitle();
    INT_PTR answer = dialog.DoModal();
    Log(label + (answer == IDOK ? " renamed" : " rename cancelled"));
    if (answer == IDOK)
        GetDocument()->SetTitle(dialog.m_name);
}

void CRenameDlg::DoDataExchange(CDataExchange *pDX) {
    DDX_Text(pDX, IDC_RENAME_NAME, m_name);
    // The check follows the exchange of the same field directly, since it refers to the control
    // handled last when it rejects an entry.
    DDV_MaxChars(pDX, m_name, 64);
}

void CNoteView::OnUpdateFilePrint(CCmdUI *pCmdUI) { pCmdUI->SetText(L"&Print Note...\tCtrl+P"); }

// One handler serves the whole range and logs the offset from its start: 33605 is written as
// action 4.
void CNoteView::OnAction(UINT nID) {
    Log(label + " action " + std::to_string(nID - ID_NOTE_ACTION_FIRST));
}

// One flag stands for the whole range, so all the actions are enabled or disabled together.
void CNoteView::OnUpdateAction(CCmdUI *pCmdUI) { pCmdUI->Enable(actionsEnabled); }

void CNoteView::OnContextMenu(CWnd *, CPoint point) {
    CMenu menu;
    if (!menu.LoadMenu(IDR_NOTE_POPUP))
        return;
    Log(label + " context menu");
    // The loaded menu is only a container, and its first submenu is the popup to show.
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_LEFTALIGN, point.x, point.y,
                                       AfxGetMainWnd());
}

LRESULT CNoteView::OnUpdateTitleMessage(WPARAM, LPARAM) {
    ++titleUpdates;
    // Sent on as a command, because the document's map lists UM_UPDATETITLE under ON_COMMAND. The
    // notice is counted even when no document is attached.
    if (CNoteDoc *document = GetDocument())
        document->OnCmdMsg(UM_UPDATETITLE, CN_COMMAND, nullptr, nullptr);
    return 0;
}

// Only report code 101 closes the frame; other codes are ignored.
LRESULT CNoteView::OnFormMessage(WPARAM wParam, LPARAM) {
    if (wParam != 101)
        return 0;
    Log(label + ": form done, closing the frame");
    GetParentFrame()->DestroyWindow();
    // The frame, this window and the document are gone; this object is not yet.
    ++formMessagesDone;
    // Reads members after the frame is destroyed, so this handler depends on the view object being
    // kept until it has returned.
    Log(label + ": after closing, window " + (m_hWnd == nullptr ? "gone" : "kept") + ", document " +
        (GetDocument() == nullptr ? "gone" : "kept"));
    return 0;
}

// ---- the form sheet ----

BEGIN_MESSAGE_MAP(CFormSheet, CWnd)
ON_MESSAGE(UM_SHEETDONE, OnSheetDone)
END_MESSAGE_MAP()

CFormSheet::~CFormSheet() { Log("sheet deleted"); }

// The send returns only after the view has closed its frame, and this child window with it. The
// counter and the handle are used after that, so the object has to outlive its window until this
// handler ends.
LRESULT CFormSheet::OnSheetDone(WPARAM, LPARAM) {
    CWnd *view = GetParent();
    view->SendMessage(UM_FORMMSG, 101);
    ++reportsSent;
    Log("sheet: report sent, window " + std::string(m_hWnd == nullptr ? "gone" : "kept"));
    return 1;
}

// ---- the frames ----

IMPLEMENT_DYNCREATE(CNoteFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CPairFrame, CNoteFrame)
IMPLEMENT_DYNCREATE(CSampleMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CNoteFrame, CMDIChildWnd)
ON_WM_CREATE()
ON_COMMAND_PEXTRA(UM_FRAMEREQUERY, OnFrameRequery)
ON_MESSAGE(UM_GETFRAMETAB, OnGetFrameTab)
ON_COMMAND(ID_NOTE_FRAMECMD, OnFrameCommand)
END_MESSAGE_MAP()

CNoteFrame::~CNoteFrame() { Log("frame deleted"); }

// Logged before the base class, whose OnCreate makes the client views, so the frame's entry comes
// ahead of theirs.
int CNoteFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    Log("frame created");
    return CMDIChildWnd::OnCreate(lpCreateStruct);
}

// TRUE says that the request was handled even when the caller passed nowhere to put the text.
BOOL CNoteFrame::OnFrameRequery(void *extra) {
    if (extra != nullptr)
        *static_cast<CString *>(extra) = requeryVeto;
    return TRUE;
}

LRESULT CNoteFrame::OnGetFrameTab(WPARAM, LPARAM) { return frameTab; }

void CNoteFrame::OnFrameCommand() { Log("frame command"); }

// Both views belong to the same document but need different window ids, so the second takes the
// next one. Its context is a copy, which leaves the caller's unchanged while naming the first view
// as the last one made. If either view fails, the frame's creation fails.
BOOL CPairFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext *pContext) {
    auto *first = static_cast<CNoteView *>(CreateView(pContext, AFX_IDW_PANE_FIRST));
    if (first == nullptr)
        return FALSE;
    CCreateContext second = *pContext;
    second.m_pLastView = first;
    return CreateView(&second, AFX_IDW_PANE_FIRST + 1) != nullptr;
}

BEGIN_MESSAGE_MAP(CSampleMainFrame, CMDIFrameWnd)
ON_COMMAND(ID_HELP, CWnd::OnHelp)
ON_MESSAGE(UM_RECORDCOUNT, OnRecordCount)
END_MESSAGE_MAP()

LRESULT CSampleMainFrame::OnRecordCount(WPARAM wParam, LPARAM lParam) {
    // Keeps the two numbers relayed by CNoteItem::OnCmdMsg as they came; the second started as a
    // pointer and is not followed.
    recordCounts.emplace_back(wParam, lParam);
    return 0;
}

// ---- the application ----

BEGIN_MESSAGE_MAP(CSampleApp, CWinApp)
ON_COMMAND(ID_APP_SAMPLECMD, OnAppCommand)
ON_COMMAND_PEXTRA(UM_GETDBNAME, OnGetDbName)
ON_THREAD_MESSAGE(WM_APP_PING, OnPing)
END_MESSAGE_MAP()

CSampleApp::CSampleApp() : CWinApp(L"Sample") {}

// The application owns the templates once they are added. They differ only in resource id and
// frame class, and noteTemplate comes first, so CNoteItem::Documents lists its documents first.
BOOL CSampleApp::InitInstance() {
    noteTemplate = new CMultiDocTemplate(IDR_NOTE, RUNTIME_CLASS(CNoteDoc),
                                         RUNTIME_CLASS(CNoteFrame), RUNTIME_CLASS(CNoteView));
    AddDocTemplate(noteTemplate);
    pairTemplate = new CMultiDocTemplate(IDR_NOTE_PAIR, RUNTIME_CLASS(CNoteDoc),
                                         RUNTIME_CLASS(CPairFrame), RUNTIME_CLASS(CNoteView));
    AddDocTemplate(pairTemplate);
    mainFrame = new CSampleMainFrame;
    if (!mainFrame->LoadFrame(IDR_MAINFRAME)) {
        // Only the pointer is cleared, because a frame window deletes itself when its creation
        // fails.
        mainFrame = nullptr;
        return FALSE;
    }
    // AfxGetMainWnd depends on this, and with it the item's relayed counts and the owner of the
    // note popup.
    m_pMainWnd = mainFrame;
    mainFrame->ShowWindow(SW_SHOW);
    mainFrame->UpdateWindow();
    return TRUE;
}

int CSampleApp::ExitInstance() {
    Log("exit instance");
    return CWinApp::ExitInstance();
}

void CSampleApp::OnAppCommand() { Log("app command"); }

// The end of the route from CNoteItem::OnGetDbName; extra must point to a CString, which is
// written without a test.
BOOL CSampleApp::OnGetDbName(void *extra) {
    *static_cast<CString *>(extra) = L"NOTES";
    return TRUE;
}

// Receives messages posted to the thread rather than to a window, and keeps each wParam in order
// of arrival.
void CSampleApp::OnPing(WPARAM wParam, LPARAM) { pings.push_back(wParam); }

} // namespace sample
