// The built-in cell controls: drawing a cell's text and holding the text of an edit.
#include "lumarc/grid/control.h"

#include "lumarc/grid/grid_core.h"

// Draws a cell's text, holds the text of a running edit and answers searches and validity checks
// for the grid. SetActive switches between two sources: while active, the control's own edit text
// is drawn and returned for the current cell; otherwise the text comes from the style or the grid.
// The choice-list control replaces the validity check with a lookup in the style's list.
IMPLEMENT_DYNAMIC(CGXControl, CObject)
IMPLEMENT_DYNAMIC(CGXStatic, CGXControl)
IMPLEMENT_DYNAMIC(CGXEditControl, CGXControl)
IMPLEMENT_DYNAMIC(CGXChoiceListControl, CGXControl)

CGXControl::CGXControl(CGXGridCore *pGrid) : m_pGrid(pGrid) {}

void CGXControl::Draw(CDC *pDC, CRect rect, ROWCOL nRow, ROWCOL nCol, const CGXStyle &style,
                      const CGXStyle *pStandardStyle) {
    (void)pStandardStyle;
    pDC->FillSolidRect(&rect, style.GetInterior());
    if (style.GetDraw3dFrame()) {
        // The frame is just the left and top edges, drawn with the pen already selected into the
        // DC.
        pDC->MoveTo(rect.left, rect.bottom - 1);
        pDC->LineTo(rect.left, rect.top);
        pDC->LineTo(rect.right - 1, rect.top);
    }
    // The style's own text, not a copy of it: a cell may hold megabytes.
    const CString &text = m_bActive && m_pGrid != nullptr && m_pGrid->IsCurrentCell(nRow, nCol)
                              ? m_editText
                              : style.GetValue();
    if (text.IsEmpty())
        return;
    pDC->SetTextColor(style.GetEnabled() ? style.GetTextColor() : RGB(128, 128, 128));
    pDC->SetBkMode(TRANSPARENT);
    CRect textRect = rect;
    textRect.DeflateRect(3, 0);
    // DT_NOPREFIX shows an ampersand as itself instead of underlining the next letter.
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | style.GetHorizontalAlignment();
    pDC->DrawText(text, &textRect, format);
}

BOOL CGXControl::GetValue(CString &value) const {
    if (m_bActive) {
        value = m_editText;
        return TRUE;
    }
    ROWCOL row = 0, col = 0;
    // Without a grid or a current cell the result is FALSE and value is left untouched.
    if (m_pGrid == nullptr || !m_pGrid->GetCurrentCell(row, col))
        return FALSE;
    value = m_pGrid->GetValueRowCol(row, col);
    return TRUE;
}

BOOL CGXControl::ValidateText(const CString &text, const CGXStyle &style) const {
    (void)text;
    (void)style;
    return !IsReadOnly();
}

BOOL CGXControl::FindText(GX_FR_STATE *pState, ROWCOL nRow, ROWCOL nCol, UINT nCurPos,
                          BOOL bSetCell) {
    (void)nCurPos;
    if (m_pGrid == nullptr || pState == nullptr)
        return FALSE;
    const GX_FR_STATE &find = *pState;
    CString text = m_pGrid->GetValueRowCol(nRow, nCol);
    CString wanted = find.strFind;
    // Ignoring case means comparing both sides in upper case. A ready strFindUpper is preferred,
    // so whoever changes strFind must refresh or empty it, as CGXFindDialog does.
    if (!find.bCase) {
        text.MakeUpper();
        wanted =
            find.strFindUpper.IsEmpty() ? CString(find.strFind).MakeUpper() : find.strFindUpper;
    }
    // Empty search text never matches; otherwise it may stand anywhere in the cell. Search
    // direction plays no part here, since one given cell is tested.
    if (wanted.IsEmpty() || text.Find(wanted) < 0)
        return FALSE;
    if (bSetCell)
        m_pGrid->SetCurrentCell(nRow, nCol);
    return TRUE;
}

void CGXControl::SetActive(BOOL active, const CString &text) {
    m_bActive = active;
    // Deactivating drops the edit text whatever was passed in, so get the value before calling
    // this with FALSE.
    m_editText = active ? text : CString();
}

BOOL CGXChoiceListControl::ValidateText(const CString &text, const CGXStyle &style) const {
    const CString &list = style.GetChoiceList();
    int start = 0;
    // Entries are separated by line feeds and must match exactly, case included. For "Yes\nNo" the
    // passes compare "Yes" (0 to 3) and "No" (4 to 6), then start is 7 and the loop ends. Because
    // start may equal the length, an empty list still accepts empty text.
    while (start <= list.GetLength()) {
        int end = list.Find(L'\n', start);
        if (end < 0)
            end = list.GetLength();
        if (list.Mid(start, end - start) == text)
            return TRUE;
        start = end + 1;
    }
    return FALSE;
}
