// Cell controls: how a cell of a given control id is drawn and edited. The grid keeps one
// registered object per id (lumarc/grid/grid_core.h RegisterControl); while a cell is being
// edited its control holds the text the person typed. CGXStatic draws read-only text;
// CGXEditControl and CGXChoiceListControl (the drop-down list over the style's choice list)
// accept typing.
#pragma once

#include "lumarc/grid/style.h"

class CGXGridCore;

// The state of a text search through the grid's cells (FindText): the text, its upper-case
// form (filled by the grid's search when case is ignored), whether case matters, and the
// direction (bNext: downward).
struct GX_FR_STATE {
    CString strFind;
    CString strFindUpper;
    BOOL bCase = FALSE;
    BOOL bNext = TRUE;
};

class CGXControl : public CObject {
    DECLARE_DYNAMIC(CGXControl)
public:
    explicit CGXControl(CGXGridCore *pGrid);
    ~CGXControl() override = default;

    CGXGridCore *Grid() const { return m_pGrid; }

    // Draws the cell: background, text in the cell's font and colour (value or the text being
    // edited when the cell is active), and, when asked, a 3D frame.
    virtual void Draw(CDC *pDC, CRect rect, ROWCOL nRow, ROWCOL nCol, const CGXStyle &style,
                      const CGXStyle *pStandardStyle);
    // The text shown: the edit text while active, else the cell's value.
    virtual BOOL GetValue(CString &value) const;
    virtual BOOL IsReadOnly() const { return TRUE; }
    // Whether typed text is acceptable as the cell's value (a choice list accepts its items).
    virtual BOOL ValidateText(const CString &text, const CGXStyle &style) const;
    // Searches the cell's text; the default compares the cell's value as a substring.
    virtual BOOL FindText(GX_FR_STATE *pState, ROWCOL nRow, ROWCOL nCol, UINT nCurPos,
                          BOOL bSetCell = FALSE);

    // ---- editing ----
    BOOL IsActive() const { return m_bActive; }
    void SetActive(BOOL active, const CString &text = CString());
    const CString &GetEditText() const { return m_editText; }
    void SetEditText(const CString &text) { m_editText = text; }

protected:
    CGXGridCore *m_pGrid;
    BOOL m_bActive = FALSE;
    CString m_editText;
};

class CGXStatic : public CGXControl {
    DECLARE_DYNAMIC(CGXStatic)
public:
    explicit CGXStatic(CGXGridCore *pGrid) : CGXControl(pGrid) {}
};

class CGXEditControl : public CGXControl {
    DECLARE_DYNAMIC(CGXEditControl)
public:
    explicit CGXEditControl(CGXGridCore *pGrid) : CGXControl(pGrid) {}
    BOOL IsReadOnly() const override { return FALSE; }
};

class CGXChoiceListControl : public CGXControl {
    DECLARE_DYNAMIC(CGXChoiceListControl)
public:
    explicit CGXChoiceListControl(CGXGridCore *pGrid) : CGXControl(pGrid) {}
    BOOL IsReadOnly() const override { return FALSE; }
    // Only an item of the style's choice list ("a\nb\n...") is accepted.
    BOOL ValidateText(const CString &text, const CGXStyle &style) const override;
};
