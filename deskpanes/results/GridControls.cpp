// The result grid's cell controls and display-settings dialog (see GridControls.h).
#include "GridControls.h"

#include "CGridView.h"
#include "DeskpanesIds.h"
#include "WorkspaceImages.h"

#include <LMLogFont.h>

#include <algorithm>

// Paints the result grid's row headers, searches its data cells row by row and puts the user's
// font into the display settings' sample. The row header draws what it finds in the cell's value:
// "A", "+" or "-", which the view's OnLoadCellStyle supplies. The search reads cells through the
// view as well, so it sees the texts as shown, and on request moves the view's current cell to the
// match.
IMPLEMENT_DYNAMIC(CGridArrowRowHeader, CGXControl)
IMPLEMENT_DYNAMIC(CGXMyStatic, CGXStatic)

namespace {

// The grid's last column headed "dbid" (0 when none): the record id is not what a person
// searches for.
ROWCOL DbIdColumn(CGXGridCore &grid) {
    // The loop does not stop at a match, so the last one wins, as in CGridView::AddColumnHeaders.
    // Header texts are in row 0, and 0 can mean none because data columns count from 1.
    ROWCOL found = 0;
    for (ROWCOL col = 1; col <= grid.GetColCount(); ++col)
        if (grid.GetValueRowCol(0, col).CompareNoCase(L"dbid") == 0)
            found = col;
    return found;
}

} // namespace

// ---- CGridArrowRowHeader ----

CGridArrowRowHeader::CGridArrowRowHeader(CGXGridCore *pGrid, BOOL replicated)
    : CGXControl(pGrid), m_replicated(replicated) {
    // The arrow is the kit's own bitmap: it is loaded while the kit's resources come first.
    m_activity.LoadBitmap(deskpanes::kActivityMarkBitmap);
    m_masteredHere.LoadBitmap(deskpanes::kMasteredHereBitmap);
    m_masteredElsewhere.LoadBitmap(deskpanes::kMasteredElsewhereBitmap);
    HINSTANCE previous = AfxGetResourceHandle();
    // The resource handle is shared by later loads too, so the previous one is put back right
    // after the arrow. The library's own marks are loaded before the switch.
    AfxSetResourceHandle(GXGetResourceHandle());
    m_arrow.LoadBitmap(kCurrentRowArrowBitmap);
    AfxSetResourceHandle(previous);
}

void CGridArrowRowHeader::DrawMark(CDC *pDC, CBitmap &bitmap, const CRect &rect, int x) {
    BITMAP size = {};
    if (bitmap.GetSafeHandle() == nullptr || bitmap.GetBitmap(&size) == 0)
        return;
    // A bitmap larger than the rectangle is left out altogether rather than clipped.
    if (rect.Width() < size.bmWidth || rect.Height() < size.bmHeight)
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(pDC))
        return;
    // The platform hands back the previous object as a plain GDI object, whatever its kind.
    CGdiObject *old = memory.SelectObject(static_cast<CGdiObject *>(&bitmap));
    // Half of the spare height goes above the bitmap: in a rectangle 20 high, a bitmap 12 high
    // starts 4 below the top.
    pDC->BitBlt(x, rect.top + (rect.Height() - size.bmHeight) / 2, size.bmWidth, size.bmHeight,
                &memory, 0, 0, SRCCOPY);
    // The bitmap must leave the memory context before that is destroyed, since a bitmap can be
    // selected into just one context at a time and is used again at the next paint.
    memory.SelectObject(old);
}

void CGridArrowRowHeader::Draw(CDC *pDC, CRect rect, ROWCOL nRow, ROWCOL nCol,
                               const CGXStyle &style, const CGXStyle *pStandardStyle) {
    // On paper the header has neither arrow nor marks; the kit's own drawing does it all.
    if (m_pGrid == nullptr || m_pGrid->IsPrinting()) {
        CGXControl::Draw(pDC, rect, nRow, nCol, style, pStandardStyle);
        return;
    }
    pDC->FillSolidRect(&rect, style.GetInterior());
    CGXProperties *properties = m_pGrid->GetProperties();
    if (properties != nullptr && properties->GetDisplay3dButtons() && style.GetDraw3dFrame()) {
        CPen highlight(PS_SOLID, 1, GetSysColor(COLOR_HIGHLIGHT));
        CGdiObject *old = pDC->SelectObject(static_cast<CGdiObject *>(&highlight));
        pDC->MoveTo(rect.left, rect.bottom - 1);
        pDC->LineTo(rect.left, rect.top);
        pDC->LineTo(rect.right - 1, rect.top);
        // The pen is a local, so it has to be deselected before it goes out of scope.
        pDC->SelectObject(old);
    }
    const CString mark = style.GetValue();
    // In a replicated session the left side is kept for a mark even when this row has none, so the
    // arrow stands in the same place in each row. Elsewhere an "A" alone makes room for itself.
    const bool marked = m_replicated || mark == L"A";
    ROWCOL currentRow = 0, currentCol = 0;
    if (m_pGrid->GetCurrentCell(currentRow, currentCol) && currentRow == nRow) {
        BITMAP arrow = {};
        if (m_arrow.GetSafeHandle() != nullptr && m_arrow.GetBitmap(&arrow) != 0) {
            // With a mark the arrow goes to the right edge. Otherwise it is centred, at least 1
            // from the left: a header 22 wide and an arrow 10 wide give an offset of 6.
            int x = marked ? rect.right - arrow.bmWidth
                           : rect.left + std::max(1, (rect.Width() - arrow.bmWidth) / 2);
            DrawMark(pDC, m_arrow, rect, x);
        }
    }
    if (marked) {
        if (mark == L"A")
            DrawMark(pDC, m_activity, rect, rect.left);
        else if (mark == L"+")
            DrawMark(pDC, m_masteredHere, rect, rect.left);
        else if (mark == L"-")
            DrawMark(pDC, m_masteredElsewhere, rect, rect.left);
    }
    CGXControl::Draw(pDC, rect, nRow, nCol, style, pStandardStyle);
}

// ---- CGXMyStatic ----

CGXMyStatic::CGXMyStatic(CGridView *pView) : CGXStatic(pView), m_pView(pView) {}

BOOL CGXMyStatic::FindText(GX_FR_STATE *pState, ROWCOL nRow, ROWCOL, UINT, BOOL bSetCell) {
    if (m_pView == nullptr || pState == nullptr)
        return FALSE;
    CGridView &view = *m_pView;
    ROWCOL currentRow = 0, currentCol = 0;
    // The current row was searched when the search started there; it is searched again only
    // when the search wraps around to it.
    if (view.GetCurrentCell(currentRow, currentCol) && currentRow == nRow) {
        // Wrapping is judged by position: going forward, current row 10 of 10 is searched, while
        // current row 4 of 10 is passed over.
        const bool wrapped = pState->bNext ? nRow == view.GetRowCount() : nRow == 1;
        if (!wrapped)
            return FALSE;
    }
    // Without case, both sides are compared in upper case; the kit's ready-made upper-case text is
    // preferred, and a converted copy serves when that is empty.
    const bool ignoreCase = !pState->bCase;
    CString wanted = pState->strFind;
    if (ignoreCase)
        wanted =
            pState->strFindUpper.IsEmpty() ? CString(wanted).MakeUpper() : pState->strFindUpper;
    // An empty text would be found at position 0 of a filled cell, so it counts as no match.
    if (wanted.IsEmpty())
        return FALSE;
    const ROWCOL dbid = DbIdColumn(view);
    ROWCOL found = 0;
    for (ROWCOL col = 1; col <= view.GetColCount() && found == 0; ++col) {
        if (col == dbid)
            continue;
        CString text = view.GetValueRowCol(nRow, col);
        if (ignoreCase)
            text.MakeUpper();
        if (text.Find(wanted) >= 0)
            found = col;
    }
    if (found == 0)
        return FALSE;
    // Without bSetCell a match leaves the current cell and the scroll position alone, though the
    // frame is still activated. The message is posted, so it is handled after this call has
    // returned.
    if (bSetCell) {
        view.SetCurrentRow(nRow, found);
        view.ScrollCellInView(nRow, found);
        view.PostMessage(UM_DISPLAYFORM, 0, static_cast<LPARAM>(nRow));
    }
    if (CFrameWnd *frame = view.GetParentFrame())
        frame->ActivateFrame();
    return TRUE;
}

// ---- LMGXDisplayPropertiesDialog ----

LMGXDisplayPropertiesDialog::LMGXDisplayPropertiesDialog(CGXProperties *pSettings,
                                                         CGXStylesMap *pStylesMap,
                                                         BOOL *pbSaveDefault, BOOL bIsPrint,
                                                         UINT nIDTemplate, CWnd *pParent)
    : CGXDisplayPropertiesDialog(pSettings, pStylesMap, pbSaveDefault, bIsPrint, nIDTemplate,
                                 pParent) {}

LMGXDisplayPropertiesDialog::~LMGXDisplayPropertiesDialog() = default;

BOOL LMGXDisplayPropertiesDialog::OnInitDialog() {
    // The base goes first, because the sample grid is looked for right after it; without a sample
    // window there is nothing to style.
    const BOOL result = CGXDisplayPropertiesDialog::OnInitDialog();
    if (m_wndSample.GetSafeHwnd() == nullptr)
        return result;
    LOGFONT font{};
    SetupDefaultLogFont(font);
    CGXStyle style;
    style.SetFont(CGXFont().SetLogFont(font));
    const ROWCOL rows = m_wndSample.GetRowCount();
    const ROWCOL cols = m_wndSample.GetColCount();
    // The range starts at 0, 0 so that the sample's headers take the font too. Painting is held
    // back until the one Redraw.
    m_wndSample.SetStyleRange(CGXRange(0, 0, rows, cols), style, gxOverride, 0, GX_NOUPDATE);
    m_wndSample.Redraw();
    return result;
}
