// The result grid's window side: set-up, document updates, the title, column widths kept across
// runs, zoom, freezing, popup menus, the kit's settings dialogs and command routing.
#include "CGridView.h"

#include "CChartView.h"
#include "DeskpanesIds.h"
#include "GridControls.h"
#include "MenuItems.h"

#include <AdPreferenceFunctions.h>
#include <CPFormView.h>
#include <CPRegistry.h>
#include <LMHelp.h>
#include <LMLogFont.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Prepares a grid view for browsing query results and keeps its look in step with the user's
// settings. OnInitialUpdate runs once and puts the parameter, style and property objects in place;
// data arrives later through OnUpdate. Column widths travel as comma-separated text, either
// through a caller's string or through the registry under a name built from the database and the
// query. Menu builders first move the current cell or the selection, because the command handlers
// read their target from there. Settings dialogs edit a copy of the properties, which replaces the
// live set after OK.
constexpr const wchar_t *kWidthsKey = L"WindowSizes\\Grid";
constexpr int kSetupRowHeaderWidth = 22;
constexpr int kMaxZoom = 300;
constexpr int kMinZoom = 40;
constexpr int kZoomStep = 3;
// The page header and footer are one row of left, centre and right texts.
constexpr ROWCOL kPageTextCells = 3;

// An id without a string resource yields an empty string, since the text starts empty and the
// result of LoadString is not passed on.
CString LibraryText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

// The page header's centre cell: the query's name in bold 16 points.
void SetPageTitle(CGXProperties &properties, const CString &title) {
    // Only the value and the font are set on this style, and gxOverride makes them win over what
    // the cell already holds, so a later title replaces an earlier one. Cell (1, 2) is the middle
    // one of the kPageTextCells texts.
    CGXStyle style;
    style.SetValue(title).SetFont(CGXFont().SetBold(TRUE).SetSize(16));
    properties.GetDataHeader().StoreStyleRowCol(1, 2, &style, gxOverride);
}

} // namespace

// Yields a null session when the view has no document, so callers test the result before using it.
AdSessionPtr CGridView::GetSession() {
    return GetDocument() != nullptr ? GetDocument()->GetSession() : AdSessionPtr();
}

// ---- set-up ----

void CGridView::OnInitialUpdate() {
    // The flag is set before any other work. The base class's initial update calls OnUpdate, which
    // calls this method while the flag is still zero; setting it late would make the two call each
    // other again.
    if (m_initialUpdateDone)
        return;
    m_initialUpdateDone = 1;
    CGridDoc *document = GetDocument();
    CFrameWnd *frame = GetParentFrame();
    if (frame != nullptr)
        frame->ShowWindow(SW_HIDE);
    CWaitCursor wait;

    // Remembers whether the parameter object is new. An existing one already carries the grid's
    // layout and browse state, so the layout block further down runs for a new one only.
    const bool created = GetBrowseParam() == nullptr;
    if (created) {
        m_pBrowseParam = new CGXBrowseParam;
        // Record numbers are zero-based here, so -1 means that no record has been read yet; 0
        // would claim that the first one had been.
        m_pBrowseParam->m_nLastRecordSeen = -1;
        m_pBrowseParam->m_bEndReached = FALSE;
        // TRUE hands the object over to the grid, which deletes it. m_pBrowseParam is just a
        // second pointer to it and must not be deleted here.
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
        // The cast cuts off the fraction, so adding 0.51 first rounds to a whole number: a unit of
        // 28.6 would give 29.11 and so 29, not 28.
        const int margin = static_cast<int>(CGXProperties::GetMarginUnit() * 1.0 + 0.51);
        properties->SetMargins(margin, margin, margin, margin);
        properties->SetCenterHorizontal(FALSE);
        properties->SetCenterVertical(FALSE);
        CString name;
        if (document != nullptr && document->GetTreeQuery() != nullptr)
            document->GetTreeQuery()->OnCmdMsg(UM_GETDISPLAYNAME, 0, &name, nullptr);
        SetPageTitle(*properties, name);
        properties->ReadProfile();
        // Read after ReadProfile, so that the remembered colour is the one in force once the
        // profile has been loaded.
        m_defaultGridLines = properties->GetColor(GX_COLOR_GRIDLINES);
        SetProperties(properties, TRUE);
    }

    // The parameter, style and property objects are set before this call so that the kit starts up
    // with them.
    CGXBrowserView::OnInitialUpdate();
    SetScrollBarMode(SB_HORZ, 10, FALSE);
    SetScrollBarMode(SB_VERT, 10, FALSE);

    const BOOL aggregated = document != nullptr && document->IsAggregatedQuery(nullptr);
    RegisterControl(kGridStaticControlId, new CGXMyStatic(this), TRUE);
    if (!aggregated) {
        AdSessionPtr session = GetSession();
        RegisterControl(kGridRowHeaderControlId,
                        new CGridArrowRowHeader(this, session && session->IsReplicated()));
        // The arrow control has to be registered under this id before the style refers to it. An
        // aggregated query gets neither, and its row header keeps the zero width set below.
        RowHeaderStyle().SetControl(kGridRowHeaderControlId).SetEnabled(FALSE);
    }

    if (created) {
        // LockUpdate returns the earlier lock state, which is put back at the end instead of plain
        // FALSE, so that an outer lock survives. Inside the lock the changes to counts, widths and
        // modes cause no drawing of their own.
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

    // Without a result set there is no data to wait for, so the frame is told at once that the
    // grid is loaded. The message is posted, not sent, and is therefore handled after this method
    // has returned.
    if (document == nullptr || !document->GetResultSet()) {
        if (frame != nullptr)
            frame->PostMessage(UM_GRIDLOADED, 0, 0);
    }
    OnSetGridFont(0, 0);

    Invalidate();
    EnableHints(FALSE);
    if (document != nullptr) {
        // Setting up is not an edit by the user; a document left marked as modified would ask to
        // be saved when it closes.
        document->SetModifiedFlag(FALSE);
        if (CCmdTarget *item = document->GetTreeQuery())
            item->OnCmdMsg(UM_RECORDCOUNT, 0, nullptr, nullptr);
    }
}

// Puts the grid into row-wise list box selection. It can be called again at any time: it sets
// modes on the existing parameter object and does nothing before that object exists.
void CGridView::ApplyBrowseMode() {
    CGXGridParam *param = GetParam();
    if (param == nullptr)
        return;
    param->EnableSelection(0xF9);
    param->SetActivateCellFlags(0);
    param->SetSpecialMode(GX_MODELBOX_MS);
    param->SetHideCurrentCell(GX_HIDE_INACTIVEFRAME);
    ROWCOL row = 0, col = 0;
    // Row 0 is the column header, so only a current cell in a data row is redrawn and made current
    // again under the new mode.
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
    // An update can arrive before the initial update, and AddDataToGrid needs the objects that are
    // created there.
    if (!m_initialUpdateDone)
        OnInitialUpdate();
    // Data is added only when bit 0x40 is set and bit 0x100 is clear: 0x40 goes on, while 0, as
    // sent by the base class's initial update, and 0x140 both return here.
    if ((lHint & 0x40) == 0 || (lHint & 0x100) != 0)
        return;
    {
        CWaitCursor wait;
        AddDataToGrid();
    }
    // Posted after the rows have been added, so that the handler runs once this update is finished
    // and finds the grid filled.
    if (!m_aggregated)
        PostMessage(UM_DISPLAYFORM, 0, 0);
}

// ---- title and activation ----

LRESULT CGridView::OnUpdateTitleMessage(WPARAM, LPARAM) {
    CGridDoc *document = GetDocument();
    if (document == nullptr)
        return 0;
    // The document's title is brought up to date first, because the frame's caption is copied from
    // it just below.
    document->OnCmdMsg(UM_UPDATETITLE, CN_COMMAND, nullptr, nullptr);
    if (CFrameWnd *frame = GetParentFrame())
        frame->SetWindowText(document->GetTitle());
    CString name = document->GetQueryPathName();
    // Cuts two characters, the star and the one before it: "Orders *" has 8 characters and becomes
    // "Orders" with 6. The length test keeps the count from going negative for a lone "*".
    if (name.GetLength() > 1 && name.Right(1) == L"*")
        name = name.Left(name.GetLength() - 2);
    if (CGXProperties *properties = GetProperties())
        SetPageTitle(*properties, name);
    return 0;
}

void CGridView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    CGridDoc *document = GetDocument();
    // Tells the query's tree item which companion view the document has, 0 for a form and 1 for a
    // chart. The form is looked for first, and with neither present no message goes out.
    if (bActivate && document != nullptr && document->GetTreeQuery() != nullptr) {
        if (document->GetView(RUNTIME_CLASS(CPFormView)) != nullptr)
            document->GetTreeQuery()->OnCmdMsg(UM_UPDATETOOLBAR, 0, nullptr, nullptr);
        else if (document->GetView(RUNTIME_CLASS(CChartView)) != nullptr)
            document->GetTreeQuery()->OnCmdMsg(UM_UPDATETOOLBAR, 1, nullptr, nullptr);
    }
    CGXBrowserView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// The grid and the kit's normal routing get a command first; what they leave goes to the form view
// or, when there is no form, to the chart view. An existing form has the last word: if it
// declines, the chart is not asked.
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
    // Until the first load has happened the grid holds only its start-up widths, and saving those
    // would overwrite the stored ones. A target passed in at that point is left untouched.
    if (m_firstLoad)
        return;
    CString text;
    const ROWCOL last = GetColCount();
    // Starts with column 0, the row header, and stops before the column numbered GetColCount().
    // LoadAndSetGridAttributes walks the same range, so the positions in the text agree; change
    // both together. With 3 columns the text holds the widths of columns 0, 1 and 2, such as
    // "22,80,120".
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

// Text from the caller wins; empty text means the registry, and that is read on the first load
// only. Widths are set without a redraw, so drawing is left to the caller.
void CGridView::LoadAndSetGridAttributes(const CString &widths) {
    if (widths.IsEmpty() && !m_firstLoad)
        return;
    // This flag works once: it makes a single load leave the present widths alone and is then
    // cleared. m_firstLoad stays as it was, so the next call can still be the first load.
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
        // For "22,80,120" the passes read 22, 80 and 120 for columns 0, 1 and 2. An empty or
        // non-numeric piece counts as 0, a valid width that hides the column. A value outside 0 to
        // 1000 ends the loop, and the columns already set keep their new widths.
        const int width = static_cast<int>(wcstol(text.Mid(start, end - start), nullptr, 10));
        if (width < 0 || width > 1000)
            break;
        SetColWidth(col, col, width, nullptr, GX_NOUPDATE);
        start = end + 1;
    }
}

// Spreads the free width of the window over the visible columns. The column given as `hidden` is
// left out of both the sum and the sharing; 0 leaves none out. Column 0 counts towards the sum but
// is never widened.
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
    // The vertical scroll bar is shown before measuring, so that the client width is already
    // reduced by it and the last column does not end up beneath it.
    ShowScrollBar(SB_VERT, TRUE);
    CRect client;
    GetClientRect(&client);
    const long width = client.Width();
    // An overrun of up to one pixel per visible column is still evened out by narrowing; with a
    // larger one the columns keep their widths and the grid scrolls. The second test also prevents
    // a division by zero.
    if (width + visible < sum || visible == 0)
        return;
    // One pixel is kept free. With a width of 501, a sum of 400 and 3 columns, 100 is shared: 33
    // each, and the remaining 1 goes to the last column. With a width of 500 and a sum of 503, -4
    // gives -1 each and another -1 for the last, for a total of 499.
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

// ---- focus, painting, help and the grid font ----

// A grid that gets the focus tells the host its own counts, so that moving between two grid
// windows shows each one's; then the kit's focus handling.
void CGridView::OnSetFocus(CWnd *pOldWnd) {
    OnSetCounts(0, 0);
    CGXBrowserView::OnSetFocus(pOldWnd);
}

// The kit paints only once its parameter object exists (its initial update has run).
void CGridView::OnPaint() {
    // Default passes WM_PAINT to the system's own handling, which validates the window. Simply
    // returning would leave the area invalid, and Windows would keep sending paint messages.
    if (GetParam() != nullptr)
        CGXBrowserView::OnPaint();
    else
        Default();
}

LRESULT CGridView::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(L"lm_native_client/default_topic.htm");
    // A nonzero result marks the help request as handled, so that the framework does not go on to
    // look for another help topic.
    return TRUE;
}

LRESULT CGridView::OnSetGridFont(WPARAM, LPARAM) {
    AdSessionPtr session = GetSession();
    LOGFONT font{};
    // No session, a failed read or an empty face name all mean that there is no font to use, and
    // the grid keeps its present one. LOGFONT starts zeroed, so a face name that was not filled in
    // tests as empty.
    if (!session || !SerializeLogfontToBucket(session, font, FALSE) || font.lfFaceName[0] == 0)
        return 0;
    CGXFont::SetFaceCharSet(font.lfFaceName, font.lfCharSet);
    StandardStyle().SetFont(CGXFont().SetLogFont(font));
    Redraw();
    return 0;
}

// ---- zoom ----

void CGridView::StepZoom(int step) {
    BOOL locked = LockUpdate(TRUE);
    // A small zoom step can round to the same font height and show no change. The loop therefore
    // keeps stepping until the height differs from this starting value or the bound is reached.
    const int height = GetFontHeight();
    const int bound = step > 0 ? kMaxZoom : kMinZoom;
    int zoom = GetZoom();
    // The last step may be shorter: the zoom ends on its bound, never past it.
    while (zoom != bound && (bound - zoom) * step > 0) {
        // Going up from 299, min(302, 300) gives 300; going down from 41, max(38, 40) gives 40. A
        // zoom already beyond the bound makes the loop's product negative, so it is not pulled
        // back.
        zoom = step > 0 ? std::min(zoom + step, bound) : std::max(zoom + step, bound);
        SetZoom(zoom, GX_NOUPDATE);
        if (GetFontHeight() != height)
            break;
    }
    LockUpdate(locked);
    Invalidate();
}

void CGridView::OnZoomIn() { StepZoom(kZoomStep); }
void CGridView::OnUpdateZoomIn(CCmdUI *pCmdUI) { pCmdUI->Enable(GetZoom() < kMaxZoom); }
void CGridView::OnZoomOut() { StepZoom(-kZoomStep); }
void CGridView::OnUpdateZoomOut(CCmdUI *pCmdUI) { pCmdUI->Enable(GetZoom() > kMinZoom); }
void CGridView::OnResetZoom() { SetZoom(100); }

// ---- freezing and widths ----

void CGridView::OnFreeze() {
    ROWCOL row = 0, col = 0;
    if (CanFreezeCols()) {
        GetCurrentCell(row, col);
        SetFrozenCols(col, 0);
    } else if (CanUnfreezeCols()) {
        const ROWCOL frozen = GetFrozenCols();
        if (frozen == 0)
            return;
        SetFrozenCols(0, 0);
        const ROWCOL left = GetLeftCol();
        // Moves the scroll position back by the number of columns released: with 2 frozen, a left
        // column of 5 becomes 3, and one of 2 becomes 1. Column 0 is the row header, so 1 is the
        // lowest value.
        SetLeftCol(left > frozen ? left - frozen : 1);
    }
}

void CGridView::OnUpdateFreeze(CCmdUI *pCmdUI) {
    // Tests in the same order as OnFreeze, freezing before unfreezing, so that the menu text names
    // the action the command will take.
    const BOOL unfreeze = !CanFreezeCols() && CanUnfreezeCols();
    pCmdUI->SetText(LibraryText(unfreeze ? 1635 : 1543));
    pCmdUI->Enable(unfreeze || CanFreezeCols());
}

// The order matters: fitting gives every data column a width, the dbid column is then set back to
// 0, and only after that is the remaining space shared out. AdjustColumnWidth must be told about
// dbid, or it could widen that column again.
void CGridView::OnResetAllWidths() {
    CWaitCursor wait;
    BOOL locked = LockUpdate(TRUE);
    const ROWCOL last = GetColCount();
    if (last >= 1)
        ResizeColWidthsToFit(CGXRange().SetCols(1, last), TRUE, GX_NOUPDATE);
    ROWCOL dbid = 0;
    if (!FindColumn(L"dbid", dbid))
        dbid = 0;
    if (dbid != 0)
        SetColWidth(dbid, dbid, 0, nullptr, GX_NOUPDATE);
    if (!m_aggregated)
        SetColWidth(0, 0, kSetupRowHeaderWidth, nullptr, GX_NOUPDATE);
    AdjustColumnWidth(dbid);
    LockUpdate(locked);
    Redraw();
}

void CGridView::OnResetColumnWidth() {
    ROWCOL row = 0, col = 0;
    if (!GetCurrentCell(row, col))
        return;
    ResizeColWidthsToFit(CGXRange().SetCols(col), TRUE, GX_NOUPDATE);
    Redraw();
}

// ---- editing: the grid only copies ----

void CGridView::OnEditCopy() { Copy(); }
void CGridView::OnEditRefused() { MessageBeep(0); }
void CGridView::OnUpdateEditRefused(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }

// ---- commands of the host's menus ----

void CGridView::OnUpdateAlwaysEnabled(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

void CGridView::OnUpdateOpenForm(CCmdUI *pCmdUI) {
    CRowColArray rows;
    // The form shows one record, so several selected rows disable the command just as none does.
    pCmdUI->Enable(!m_aggregated && GetSelectedRows(rows, FALSE, TRUE) == 1);
}

void CGridView::OnUpdateFileExport(CCmdUI *pCmdUI) { pCmdUI->SetText(LibraryText(1709)); }

// One test shared by the print command, the report probe and the cell menu. TRUE also guarantees a
// document, which BuildCellMenu relies on when it uses the pointer without testing it.
BOOL CGridView::CanPrintRecords() {
    return !m_aggregated && GetDocument() != nullptr && GetDocument()->GetResultSet();
}

void CGridView::OnUpdateFileCRPrintrecords(CCmdUI *pCmdUI) { pCmdUI->Enable(CanPrintRecords()); }
void CGridView::OnFilePrint() { CView::OnFilePrint(); }
void CGridView::OnUpdateFilePrint(CCmdUI *pCmdUI) { pCmdUI->SetText(LibraryText(1708)); }
void CGridView::OnFilePrintPreview() { CView::OnFilePrintPreview(); }

// ---- probes of the host ----

BOOL CGridView::OnCanEditCopy(void *extra) {
    if (extra != nullptr)
        *static_cast<int *>(extra) = CanCopy() ? 1 : 0;
    return TRUE;
}

BOOL CGridView::OnCanAlways(void *extra) {
    if (extra != nullptr)
        *static_cast<int *>(extra) = 1;
    return TRUE;
}

BOOL CGridView::OnCanGenerateReport(void *extra) {
    if (extra != nullptr)
        *static_cast<int *>(extra) = CanPrintRecords() ? 1 : 0;
    return TRUE;
}

// ---- popup menus ----

BOOL CGridView::OnRButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT, CPoint pt) {
    if (nCol == 0)
        return TRUE;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return TRUE;
    if (nRow == 0)
        BuildHeaderMenu(menu, nCol);
    else
        BuildCellMenu(menu, nRow);
    CPoint screen = pt;
    // The click comes in client coordinates, while TrackPopupMenu expects screen coordinates. The
    // view is the menu's owner, so the chosen command enters routing here.
    ClientToScreen(&screen);
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
    return TRUE;
}

void CGridView::BuildCellMenu(CMenu &menu, ROWCOL row) {
    CRowColArray selected;
    // Counted before the current row moves. With exactly one row selected, the clicked row becomes
    // current so that the commands apply to it; a selection of several rows is left as it is.
    const BOOL single = GetSelectedRows(selected, FALSE, TRUE) == 1;
    if (single)
        SetCurrentRow(row, 1);
    using deskpanes::AppendMenuItem;
    AppendMenuItem(&menu, 33257, 1755u, FALSE, TRUE);
    AppendMenuItem(&menu, 33258, 1756u, FALSE, TRUE);
    AppendMenuItem(&menu, 33247, 1757u, FALSE, TRUE);
    menu.AppendMenu(MF_SEPARATOR);
    CGridDoc *document = GetDocument();
    const BOOL records = CanPrintRecords();
    if (records) {
        auto *form = static_cast<CPFormView *>(document->GetView(RUNTIME_CLASS(CPFormView)));
        if (form != nullptr && form->GetViewState() == 1)
            AppendMenuItem(&menu, 33160, 1595u, FALSE, single);
        AppendMenuItem(&menu, 33171, 1600u, FALSE, single);
        AppendMenuItem(&menu, 33235, 1743u, FALSE, single);
    }
    AppendMenuItem(&menu, ID_EDIT_COPY, 1515u, FALSE, TRUE);
    if (single && records && !m_activityField.IsEmpty()) {
        menu.AppendMenu(MF_SEPARATOR);
        CString value;
        // TRUE only if the value could be read and equals m_activityValue regardless of case; a
        // failed read counts as not current.
        const BOOL current =
            RetrieveCurrentActivityValue(value) && value.CompareNoCase(m_activityValue) == 0;
        AppendMenuItem(&menu, 33177, 1759u, current, TRUE);
    }
    menu.AppendMenu(MF_SEPARATOR);
    AppendMenuItem(&menu, 33152, 1758u, FALSE, TRUE);
}

void CGridView::BuildHeaderMenu(CMenu &menu, ROWCOL col) {
    ROWCOL row = 0, currentCol = 0;
    GetCurrentCell(row, currentCol);
    // There may be no current cell, or it may lie in the header row; row 1 then serves, since only
    // the column matters here.
    if (row == 0 || row == GX_INVALID)
        row = 1;
    SetCurrentCell(row, col, GX_SCROLLINVIEW | GX_UPDATENOW);
    SetSelection(0);
    // The old selection is cleared first, so the clicked column is the only range left.
    // SortCommandColumn takes its column from the last selected range, and freezing uses the
    // current cell set above, so both act on the clicked column.
    SelectRange(CGXRange().SetCols(col), TRUE);
    using deskpanes::AppendMenuItem;
    AppendMenuItem(&menu, 33250, 1621u, FALSE, TRUE);
    AppendMenuItem(&menu, 33251, 1622u, FALSE, TRUE);
    if (CanFreezeCols())
        AppendMenuItem(&menu, 33230, 1544u, FALSE, TRUE);
    else if (CanUnfreezeCols())
        AppendMenuItem(&menu, 33230, 1636u, FALSE, TRUE);
    AppendMenuItem(&menu, 33245, 1607u, FALSE, TRUE);
    AppendMenuItem(&menu, 33246, 1735u, FALSE, TRUE);
}

// ---- the kit's settings dialogs ----

void CGridView::OnDisplaySettings() {
    LOGFONT font{};
    SetupDefaultLogFont(font);
    GetProperties()->SetUserProperty(GX_IDS_UA_DEFAULTFONT,
                                     CGXStyle().SetFont(CGXFont().SetLogFont(font)));
    // The dialog works on this copy, so Cancel leaves the live properties as they were before it
    // opened. The copy is made after the default font is set, so that the dialog starts with that
    // font.
    CGXProperties copy(*GetProperties());
    BOOL saveDefault = FALSE;
    LMGXDisplayPropertiesDialog dialog(&copy, GetStylesMap(), &saveDefault, FALSE,
                                       GX_IDD_DISPLAYPROPERTIES, this);
    if (!AcceptProperties(dialog, copy, saveDefault))
        return;
    m_defaultGridLines = GetProperties()->GetColor(GX_COLOR_GRIDLINES);
    Redraw();
}

void CGridView::OnPageSetup() {
    CGXProperties copy(*GetProperties());
    BOOL saveDefault = TRUE;
    CGXPrintPropertiesDialog dialog(&copy, GetStylesMap(), &saveDefault, this);
    AcceptProperties(dialog, copy, saveDefault);
}

void CGridView::OnHeaderFooter() {
    LOGFONT font{};
    SetupDefaultLogFont(font);
    CGXStyle style;
    style.SetFont(CGXFont().SetLogFont(font));
    {
        BOOL locked = LockUpdate(TRUE);
        CGXProperties *properties = GetProperties();
        // The cells are numbered from 1, hence the inclusive bound. gxApplyNew fills in only what
        // a cell does not yet define, so the bold 16-point title from SetPageTitle is kept.
        for (CGXData *data : {&properties->GetDataHeader(), &properties->GetDataFooter()})
            for (ROWCOL col = 1; col <= kPageTextCells; ++col)
                data->StoreStyleRowCol(1, col, &style, gxApplyNew);
        LockUpdate(locked);
    }
    Redraw();
    CGXProperties copy(*GetProperties());
    BOOL saveDefault = TRUE;
    CGXHeaderFooterDialog dialog(&copy, &saveDefault, this);
    AcceptProperties(dialog, copy, saveDefault);
}

// `copy` must be the very object the dialog was built on, and it is taken by reference: the dialog
// changes it during DoModal, and the assignment afterwards needs those changes.
BOOL CGridView::AcceptProperties(CDialog &dialog, const CGXProperties &copy, BOOL saveDefault) {
    if (dialog.DoModal() != IDOK)
        return FALSE;
    *GetProperties() = copy;
    if (saveDefault)
        GetProperties()->WriteProfile();
    return TRUE;
}

void CGridView::OnReadProperties() {
    auto *properties = new CGXProperties;
    properties->ReadProfile();
    m_defaultGridLines = properties->GetColor(GX_COLOR_GRIDLINES);
    // The grid takes ownership of the new object in place of the old one, so a pointer from an
    // earlier GetProperties call must not be used after this.
    SetProperties(properties, TRUE);
    Redraw();
}
