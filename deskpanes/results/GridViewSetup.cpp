// The result grid's window side: set-up, document updates, the title, column widths kept across
// runs, zoom, freezing, popup menus, the kit's settings dialogs and command routing.
#include "CGridView.h"

#include "CChartView.h"
#include "DeskpanesIds.h"
#include "GridControls.h"
#include "MenuItems.h"

#include <CPFormView.h>
#include <CPRegistry.h>

#include <cstdlib>

namespace {

constexpr const wchar_t *kWidthsKey = L"WindowSizes\\Grid";
constexpr int kRowHeaderWidth = 22;
constexpr int kMaxZoom = 300;
constexpr int kMinZoom = 40;
constexpr int kZoomStep = 3;

// The page header's centre cell: the query's name in bold 16 points.
void SetPageTitle(CGXProperties &properties, const CString &title) {
    CGXStyle style;
    style.SetValue(title).SetFont(CGXFont().SetBold(TRUE).SetSize(16));
    properties.GetDataHeader().StoreStyleRowCol(1, 2, &style, gxOverride);
}

} // namespace

AdSessionPtr CGridView::GetSession() {
    return GetDocument() != nullptr ? GetDocument()->GetSession() : AdSessionPtr();
}

// ---- set-up ----

void CGridView::OnInitialUpdate() {
    if (m_initialUpdateDone)
        return;
    m_initialUpdateDone = 1;
    CGridDoc *document = GetDocument();
    CFrameWnd *frame = GetParentFrame();
    if (frame != nullptr)
        frame->ShowWindow(SW_HIDE);
    CWaitCursor wait;

    const bool created = GetBrowseParam() == nullptr;
    if (created) {
        m_pBrowseParam = new CGXBrowseParam;
        m_pBrowseParam->m_nLastRecordSeen = -1;
        m_pBrowseParam->m_bEndReached = FALSE;
        SetParam(m_pBrowseParam, TRUE);
    } else {
        m_pBrowseParam = GetBrowseParam();
    }
    if (GetStylesMap() == nullptr) {
        auto *styles = new CGXStylesMap;
        styles->CreateStandardStyles();
        styles->ReadProfile();
        SetStylesMap(styles, TRUE);
    }
    StandardStyle().SetAllowEnter(FALSE).SetWrapText(FALSE);
    if (GetProperties() == nullptr) {
        auto *properties = new CGXProperties;
        properties->AddDefaultUserProperties();
        properties->SetPrintRowHeaders(FALSE);
        const int margin = static_cast<int>(CGXProperties::GetMarginUnit() * 1.0 + 0.51);
        properties->SetMargins(margin, margin, margin, margin);
        properties->SetCenterHorizontal(FALSE);
        properties->SetCenterVertical(FALSE);
        CString name;
        if (document != nullptr && document->GetTreeQuery() != nullptr)
            document->GetTreeQuery()->OnCmdMsg(UM_GETDISPLAYNAME, 0, &name, nullptr);
        SetPageTitle(*properties, name);
        properties->ReadProfile();
        m_defaultGridLines = properties->GetColor(GX_COLOR_GRIDLINES);
        SetProperties(properties, TRUE);
    }

    CGXBrowserView::OnInitialUpdate();
    SetScrollBarMode(SB_HORZ, 10, FALSE);
    SetScrollBarMode(SB_VERT, 10, FALSE);

    const BOOL aggregated = document != nullptr && document->IsAggregatedQuery(nullptr);
    RegisterControl(kGridStaticControlId, new CGXMyStatic(this), TRUE);
    if (!aggregated) {
        AdSessionPtr session = GetSession();
        RegisterControl(kGridRowHeaderControlId,
                        new CGridArrowRowHeader(this, session && session->IsReplicated()));
        RowHeaderStyle().SetControl(kGridRowHeaderControlId).SetEnabled(FALSE);
    }

    if (created) {
        BOOL locked = LockUpdate(TRUE);
        GetParam()->EnableUndo(FALSE);
        SetColWidth(0, 0, 0, nullptr, GX_NOUPDATE);
        GetParam()->SetHideCurrentCell(GX_HIDE_ALLWAYS);
        GetParam()->EnableTrackRowHeight(FALSE);
        GetParam()->EnableMoveRows(TRUE);
        GetParam()->EnableMoveCols(TRUE);
        ColHeaderStyle().SetEnabled(FALSE);
        GetProperties()->SetMarkRowHeader(FALSE);
        GetProperties()->SetMarkColHeader(FALSE);
        SetRowCount(1, GX_NOUPDATE);
        SetColCount(1, GX_NOUPDATE);
        ApplyBrowseMode();
        SetFrozenRows(0, 0, GX_NOUPDATE);
        SetFrozenCols(0, 0, GX_NOUPDATE);
        LockUpdate(locked);
    }

    CGXStyle defaultFont;
    defaultFont.SetStyleString(
        GetProperties()->GetUserProperty(GX_IDS_UA_DEFAULTFONT).GetStyleString());
    GetProperties()->SetUserProperty(GX_IDS_UA_DEFAULTFONT, defaultFont);
    m_currentRow = m_pBrowseParam->m_nCurrentRecordRow;

    if (document == nullptr || !document->GetResultSet()) {
        if (frame != nullptr)
            frame->PostMessage(UM_GRIDLOADED, 0, 0);
    }
    OnSetGridFont(0, 0);

    Invalidate();
    EnableHints(FALSE);
    if (document != nullptr) {
        document->SetModifiedFlag(FALSE);
        if (CCmdTarget *item = document->GetTreeQuery())
            item->OnCmdMsg(UM_RECORDCOUNT, 0, nullptr, nullptr);
    }
}

void CGridView::ApplyBrowseMode() {
    CGXGridParam *param = GetParam();
    if (param == nullptr)
        return;
    param->EnableSelection(0xF9);
    param->SetActivateCellFlags(0);
    param->SetSpecialMode(GX_MODELBOX_MS);
    param->SetHideCurrentCell(GX_HIDE_INACTIVEFRAME);
    ROWCOL row = 0, col = 0;
    if (GetCurrentCell(row, col) && row > 0) {
        RedrawRowCol(CGXRange().SetRows(row));
        SetCurrentRow(row, col);
    }
}

void CGridView::OnBrowseMode() {
    if (m_aggregated)
        ApplyBrowseMode();
}

void CGridView::OnUpdate(CView *, LPARAM lHint, CObject *) {
    if (!m_initialUpdateDone)
        OnInitialUpdate();
    if ((lHint & 0x40) == 0 || (lHint & 0x100) != 0)
        return;
    {
        CWaitCursor wait;
        AddDataToGrid();
    }
    if (!m_aggregated)
        PostMessage(UM_DISPLAYFORM, 0, 0);
}

// ---- title and activation ----

LRESULT CGridView::OnUpdateTitleMessage(WPARAM, LPARAM) {
    CGridDoc *document = GetDocument();
    if (document == nullptr)
        return 0;
    document->OnCmdMsg(UM_UPDATETITLE, CN_COMMAND, nullptr, nullptr);
    if (CFrameWnd *frame = GetParentFrame())
        frame->SetWindowText(document->GetTitle());
    CString name = document->GetQueryPathName();
    if (name.GetLength() > 1 && name.Right(1) == L"*")
        name = name.Left(name.GetLength() - 2);
    if (CGXProperties *properties = GetProperties())
        SetPageTitle(*properties, name);
    return 0;
}

void CGridView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    CGridDoc *document = GetDocument();
    if (bActivate && document != nullptr && document->GetTreeQuery() != nullptr) {
        if (document->GetView(RUNTIME_CLASS(CPFormView)) != nullptr)
            document->GetTreeQuery()->OnCmdMsg(UM_UPDATETOOLBAR, 0, nullptr, nullptr);
        else if (document->GetView(RUNTIME_CLASS(CChartView)) != nullptr)
            document->GetTreeQuery()->OnCmdMsg(UM_UPDATETOOLBAR, 1, nullptr, nullptr);
    }
    CGXBrowserView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

BOOL CGridView::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    if (CGXBrowserView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CGridDoc *document = GetDocument();
    if (document == nullptr)
        return FALSE;
    if (auto *form = static_cast<CPFormView *>(document->GetView(RUNTIME_CLASS(CPFormView))))
        return form->OnCmdMsgLocal(nID, nCode, pExtra, pHandlerInfo);
    if (auto *chart = static_cast<CChartView *>(document->GetView(RUNTIME_CLASS(CChartView))))
        return chart->OnCmdMsgLocal(nID, nCode, pExtra, pHandlerInfo);
    return FALSE;
}

// ---- widths ----

CString CGridView::GetFrameUniqueName() {
    AdSessionPtr session = GetSession();
    CGridDoc *document = GetDocument();
    if (!session || document == nullptr || document->GetTreeQuery() == nullptr)
        return CString();
    CString id;
    document->GetTreeQuery()->OnCmdMsg(UM_GETDBID, 0, &id, nullptr);
    AdDatabaseDescPtr database = session->GetSessionDatabase();
    if (id.IsEmpty() || !database)
        return CString();
    return database->GetDbSetName() + L":=" + database->GetName() + L":=" + id;
}

void CGridView::SaveGridAttributes(CString *target) {
    if (m_firstLoad)
        return;
    CString text;
    const ROWCOL last = GetColCount();
    for (ROWCOL col = 0; col < last; ++col) {
        CString width;
        width.Format(L"%d", GetColWidth(col));
        if (col > 0)
            text += L",";
        text += width;
    }
    if (target != nullptr) {
        *target = text;
        return;
    }
    CPRegistry settings;
    settings.PushDirectory(kWidthsKey);
    settings.SetValue(GetFrameUniqueName(), text, CPRegistry::Replace);
}

void CGridView::LoadAndSetGridAttributes(const CString &widths) {
    if (widths.IsEmpty() && !m_firstLoad)
        return;
    if (m_gridModified) {
        m_gridModified = 0;
        return;
    }
    m_firstLoad = 0;
    CString text = widths;
    const CString name = GetFrameUniqueName();
    if (text.IsEmpty() && !name.IsEmpty()) {
        CPRegistry settings;
        if (settings.PushDirectory(kWidthsKey))
            settings.GetValue(name, text);
    }
    const ROWCOL count = GetColCount();
    int start = 0;
    for (ROWCOL col = 0; col < count && start < text.GetLength(); ++col) {
        int end = text.Find(L',', start);
        if (end < 0)
            end = text.GetLength();
        const int width = static_cast<int>(wcstol(text.Mid(start, end - start), nullptr, 10));
        if (width < 0 || width > 1000)
            break;
        SetColWidth(col, col, width, nullptr, GX_NOUPDATE);
        start = end + 1;
    }
}

void CGridView::AdjustColumnWidth(ROWCOL hidden) {
    const ROWCOL last = GetColCount();
    long sum = 0;
    long visible = 0;
    for (ROWCOL col = 0; col <= last; ++col) {
        if (hidden != 0 && col == hidden)
            continue;
        sum += GetColWidth(col);
        if (col != 0 && !IsColHidden(col))
            ++visible;
    }
    ShowScrollBar(SB_VERT, TRUE);
    CRect client;
    GetClientRect(&client);
    const long width = client.Width();
    if (width + visible < sum || visible == 0)
        return;
    const ldiv_t share = ldiv(width - sum - 1, visible);
    ROWCOL lastVisible = 0;
    for (ROWCOL col = 1; col <= last; ++col) {
        if (col == hidden || IsColHidden(col))
            continue;
        SetColWidth(col, col, GetColWidth(col) + static_cast<int>(share.quot), nullptr,
                    GX_NOUPDATE);
        lastVisible = col;
    }
    if (lastVisible != 0)
        SetColWidth(lastVisible, lastVisible,
                    GetColWidth(lastVisible) + static_cast<int>(share.rem), nullptr, GX_NOUPDATE);
}

// ---- drawing and printing: the grid's own ----

void CGridView::OnDraw(CDC *pDC) { CGXBrowserView::OnDraw(pDC); }
BOOL CGridView::OnPreparePrinting(CPrintInfo *pInfo) {
    return CGXBrowserView::OnPreparePrinting(pInfo);
}
void CGridView::OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo) {
    CGXBrowserView::OnBeginPrinting(pDC, pInfo);
}
void CGridView::OnEndPrinting(CDC *pDC, CPrintInfo *pInfo) {
    CGXBrowserView::OnEndPrinting(pDC, pInfo);
}

// PLACEHOLDER (grid-data): the commands below are filled by the grid's set-up work.
BOOL CGridView::OnRButtonClickedRowCol(ROWCOL, ROWCOL, UINT, CPoint) { return FALSE; }
LRESULT CGridView::OnSetGridFont(WPARAM, LPARAM) { return 0; }
LRESULT CGridView::OnCommandHelp(WPARAM, LPARAM) { return TRUE; }
void CGridView::OnSetFocus(CWnd *pOldWnd) { CGXBrowserView::OnSetFocus(pOldWnd); }
void CGridView::OnPaint() { CGXBrowserView::OnPaint(); }
void CGridView::OnUpdateOpenForm(CCmdUI *) {}
void CGridView::OnPageSetup() {}
void CGridView::OnUpdateAlwaysEnabled(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }
void CGridView::OnHeaderFooter() {}
void CGridView::OnZoomIn() {}
void CGridView::OnUpdateZoomIn(CCmdUI *) {}
void CGridView::OnZoomOut() {}
void CGridView::OnUpdateZoomOut(CCmdUI *) {}
void CGridView::OnResetZoom() {}
void CGridView::OnFreeze() {}
void CGridView::OnUpdateFreeze(CCmdUI *) {}
void CGridView::OnResetAllWidths() {}
void CGridView::OnResetColumnWidth() {}
void CGridView::OnEditCopy() {}
void CGridView::OnEditRefused() {}
void CGridView::OnUpdateEditRefused(CCmdUI *) {}
void CGridView::OnUpdateFileExport(CCmdUI *) {}
void CGridView::OnUpdateFileCRPrintrecords(CCmdUI *) {}
void CGridView::OnFilePrint() {}
void CGridView::OnUpdateFilePrint(CCmdUI *) {}
void CGridView::OnFilePrintPreview() {}
void CGridView::OnPrintRecord() {}
void CGridView::OnUpdatePrintRecord(CCmdUI *) {}
void CGridView::OnDisplaySettings() {}
void CGridView::OnReadProperties() {}
BOOL CGridView::OnCanEditCopy(void *) { return FALSE; }
BOOL CGridView::OnCanAlways(void *) { return FALSE; }
BOOL CGridView::OnCanGenerateReport(void *) { return FALSE; }
