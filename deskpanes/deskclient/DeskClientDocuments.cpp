// The client's stand-in result windows (see DeskClientDocuments.h).
#include "DeskClientDocuments.h"

#include "CGridView.h"
#include "DeskClientApp.h"
#include "DeskpanesIds.h"

// Provides the documents, views and frames that results open in, created by the framework from
// their runtime classes. A grid or chart frame builds two panes over one document, and the frame
// class they share answers the tab, size and grid-loaded messages and saves the grid's attributes
// when it is destroyed. The grid query's frame also lends its menu to the main window while it is
// active and takes it back before it goes. The panes are found again by their ids, so the ids
// given at creation and those used in later lookups must agree.
IMPLEMENT_DYNCREATE(CDeskClientDoc, CQueryDoc)
IMPLEMENT_DYNCREATE(CDeskClientView, CView)
IMPLEMENT_DYNCREATE(CDeskClientChildFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CDeskClientResultFrame, CDeskClientChildFrame)
IMPLEMENT_DYNCREATE(CDeskClientFormFrame, CDeskClientResultFrame)
IMPLEMENT_DYNCREATE(CDeskClientChartFrame, CDeskClientResultFrame)

BEGIN_MESSAGE_MAP(CDeskClientResultFrame, CDeskClientChildFrame)
ON_MESSAGE(UM_SETFRAMETAB, OnSetFrameTab)
ON_MESSAGE(UM_GETFRAMETAB, OnGetFrameTab)
ON_MESSAGE(UM_GRIDLOADED, OnGridLoaded)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDeskClientFormFrame, CDeskClientResultFrame)
ON_MESSAGE(UM_SETFORMSIZE, OnSetFormSize)
ON_WM_MDIACTIVATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDeskClientChartFrame, CDeskClientResultFrame)
ON_MESSAGE(UM_SETFORMSIZE, OnSetFormSize)
END_MESSAGE_MAP()

CDeskClientDoc::CDeskClientDoc() = default;

CDeskClientDoc::~CDeskClientDoc() {
    // A grid document tells the host through its item that its title bar changes; the base
    // then lets the item go.
    if (m_pTreeQuery != nullptr && m_kind == IDR_DESKCLIENT_GRID)
        m_pTreeQuery->OnCmdMsg(UM_UPDATETITLEBAR, 0, nullptr, nullptr);
}

// Only the report kind, 131, is held back. Grids (129), charts (130) and a document opened without
// a template (0) all run.
BOOL CDeskClientDoc::RunsWhenOpened() const { return m_kind != IDR_DESKCLIENT_REPORT; }

BOOL CDeskClientDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    // The kind is stored before the base opens the document, so RunsWhenOpened already sees the
    // right value if it is asked during the opening.
    m_kind = GetDocTemplate() != nullptr ? GetDocTemplate()->m_nIDResource : 0;
    return CQueryDoc::OnOpenDocument(lpszPathName);
}

void CDeskClientView::OnDraw(CDC *pDC) {
    if (CDeskClientDoc *document = GetDocument())
        pDC->TextOut(0, 0, document->GetTitle());
}

void CDeskClientView::OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) {
    m_hints.push_back(lHint);
    // The base invalidates the view, so OnDraw paints the title again after each update.
    CView::OnUpdate(pSender, lHint, pHint);
}

// The window handle is stored instead of the view's address, so the entry can still be compared
// once the view has gone. Nothing is recorded when the main window is not this client's frame.
void RecordRevertSkipAll(CView &view, WPARAM wParam) {
    if (auto *frame = dynamic_cast<CDeskClientFrame *>(AfxGetMainWnd()))
        frame->m_received.push_back(
            {WM_COMMAND, wParam, reinterpret_cast<LPARAM>(view.GetSafeHwnd()), CString()});
}

BOOL CDeskClientView::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word is the command id. The high word differs between a menu pick (0) and an
    // accelerator (1), so comparing the whole value would miss the second.
    if (LOWORD(wParam) == kCommandRevertSkipAll) {
        RecordRevertSkipAll(*this, wParam);
        return TRUE;
    }
    return CView::OnCommand(wParam, lParam);
}

BOOL CDeskClientFormFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext *pContext) {
    // The library's record-form menu (its Actions popup ends in the placeholder the view
    // replaces). Without it the record form still works; only its menu is not offered.
    m_formMenu.LoadMenu(IDR_RECORDFORM_MENU);
    CWnd *grid = CreateView(pContext, AFX_IDW_PANE_FIRST);
    if (grid == nullptr)
        return FALSE;
    // The copy keeps the same document and template and changes only the view class, so both panes
    // show one document. The second pane needs its own id because GetFormView looks it up by that
    // id.
    CCreateContext form = *pContext;
    form.m_pNewViewClass = RUNTIME_CLASS(CPFormView);
    form.m_pLastView = static_cast<CView *>(grid);
    return CreateView(&form, AFX_IDW_PANE_FIRST + 1) != nullptr;
}

CPFormView *CDeskClientFormFrame::GetFormView() const {
    return dynamic_cast<CPFormView *>(GetDlgItem(AFX_IDW_PANE_FIRST + 1));
}

namespace {

bool IsActionItem(UINT id) {
    return (id >= kActionCommandFirst && id <= kActionCommandLast) || id == kMastershipCommand;
}

// The first popup, depth first, that holds an action item itself.
HMENU ActionsPopupOf(HMENU menu) {
    const int count = menu != nullptr ? ::GetMenuItemCount(menu) : 0;
    // All items of this menu are looked at before any popup below it, so a menu that holds an
    // action itself wins over its own popups.
    for (int position = 0; position < count; ++position)
        if (IsActionItem(::GetMenuItemID(menu, position)))
            return menu;
    // GetSubMenu gives null for a plain item, and a null menu counts as having no items, which
    // ends the recursion.
    for (int position = 0; position < count; ++position)
        if (HMENU found = ActionsPopupOf(::GetSubMenu(menu, position)))
            return found;
    return nullptr;
}

} // namespace

CMenu *CDeskClientFormFrame::GetActionsMenu() {
    // The menu bar itself is not accepted, so action items lying directly on it give null.
    // FromHandle may return a temporary object that the framework deletes when idle, so callers
    // should use the result at once and not keep it.
    HMENU popup = ActionsPopupOf(m_formMenu.GetSafeHmenu());
    return popup != nullptr && popup != m_formMenu.GetSafeHmenu() ? CMenu::FromHandle(popup)
                                                                  : nullptr;
}

void CDeskClientFormFrame::OnMDIActivate(BOOL bActivate, CWnd *pActivateWnd, CWnd *pDeactivateWnd) {
    CDeskClientResultFrame::OnMDIActivate(bActivate, pActivateWnd, pDeactivateWnd);
    auto *main = dynamic_cast<CDeskClientFrame *>(GetMDIFrame());
    if (main == nullptr)
        return;
    // The framework sends this to the frame that loses activation as well as to the one that gains
    // it, so each frame withdraws its own menu.
    if (bActivate)
        main->ShowChildMenu(&m_formMenu);
    else
        main->HideChildMenu(&m_formMenu);
}

void CDeskClientFormFrame::OnDestroy() {
    // The bar must not keep popups this frame's menu is about to free.
    if (auto *main = dynamic_cast<CDeskClientFrame *>(GetMDIFrame()))
        main->HideChildMenu(&m_formMenu);
    CDeskClientResultFrame::OnDestroy();
}

LRESULT CDeskClientResultFrame::OnSetFrameTab(WPARAM wParam, LPARAM) {
    // Posting tab 0 and then tab 1 leaves m_tabs as 0, 1 and m_tab as 1, which is what
    // OnGetFrameTab then answers.
    m_tab = static_cast<int>(wParam);
    m_tabs.push_back(m_tab);
    return 0;
}

LRESULT CDeskClientResultFrame::OnGetFrameTab(WPARAM, LPARAM) { return m_tab; }

LRESULT CDeskClientResultFrame::OnGridLoaded(WPARAM, LPARAM) {
    // Shown as a new window is: the active child, its grid the active view.
    if (!IsWindowVisible())
        ActivateFrame(SW_SHOW);
    return 0;
}

// A parent receives WM_DESTROY before its children are destroyed, so the grid still exists here.
// The cast passes over the pane that holds another view.
void CDeskClientResultFrame::OnDestroy() {
    // The grid is the first pane of a grid query's frame and the second of a chart's.
    for (UINT pane : {AFX_IDW_PANE_FIRST, AFX_IDW_PANE_FIRST + 1})
        if (auto *grid = dynamic_cast<CGridView *>(GetDlgItem(pane)))
            grid->SaveGridAttributes(nullptr);
    CDeskClientChildFrame::OnDestroy();
}

// The panes are in the opposite order to the grid query's frame: the chart comes first and the
// grid second.
BOOL CDeskClientChartFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext *pContext) {
    CWnd *chart = CreateView(pContext, AFX_IDW_PANE_FIRST);
    if (chart == nullptr)
        return FALSE;
    CCreateContext grid = *pContext;
    grid.m_pNewViewClass = RUNTIME_CLASS(CGridView);
    grid.m_pLastView = static_cast<CView *>(chart);
    return CreateView(&grid, AFX_IDW_PANE_FIRST + 1) != nullptr;
}

LRESULT CDeskClientResultFrame::OnSetFormSize(WPARAM, LPARAM lParam) {
    auto *size = reinterpret_cast<CSize *>(lParam);
    if (size == nullptr)
        return 0;
    // The request is recorded before the size is overwritten, so a question stays in the list as
    // (-1, -1).
    m_sizeRequests.push_back(*size);
    // Only -1 in both parts asks: the caller's size then becomes the frame's, say 800 by 600. A
    // size such as 640 by 480 is applied to the window without moving it.
    if (size->cx == -1 && size->cy == -1) {
        CRect frame;
        GetWindowRect(&frame);
        *size = frame.Size();
    } else {
        SetWindowPos(nullptr, 0, 0, size->cx, size->cy, SWP_NOMOVE | SWP_NOZORDER);
    }
    return 1;
}
