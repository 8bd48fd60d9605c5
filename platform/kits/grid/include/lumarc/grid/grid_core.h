// CGXGridCore: the grid engine shared by the window grid, the grid view and the browser grid.
// It keeps nothing itself: dimensions, cells, selection and current cell live in the
// parameter object (lumarc/grid/grid_param.h). It draws only the cells its window shows
// (frozen rows and columns, then from the top row and left column), asks the grid for each
// cell's composed style while drawing, and turns a person's mouse and keyboard input on its
// window into current-cell moves, selections, scrolling and cell edits, calling the virtual
// callbacks a program overrides.
//
// Fixed metrics: one character is 7 pixels wide at zoom 100 (bold too); rows are 20 pixels
// high, columns 70, the row-header column 35; text fitting adds 6 pixels of margin.
#pragma once

#include "lumarc/grid/control.h"
#include "lumarc/grid/grid_param.h"

#include <map>
#include <memory>
#include <vector>

class CFile;
class CPrintInfo;

// The kit's bitmap of the current-row arrow, a resource of the kit's module (found through the
// resource chain, or with the kit's resource handle current), and its size.
constexpr UINT GX_IDB_CURRENTROW = 20022;
constexpr int GX_CURRENTROW_WIDTH = 8;
constexpr int GX_CURRENTROW_HEIGHT = 11;

class CGXGridCore {
public:
    CGXGridCore();
    virtual ~CGXGridCore();
    CGXGridCore(const CGXGridCore &) = delete;
    CGXGridCore &operator=(const CGXGridCore &) = delete;

    // ---- set-up ----
    // The window that shows the grid (the window grid or view itself).
    CWnd *GridWnd() const { return m_pGridWnd; }
    // Makes what is still missing: a parameter object, its styles map with the standard
    // styles, its properties, the built-in controls.
    virtual void OnGridInitialUpdate();
    CGXGridParam *GetParam() const { return m_pParam; }
    // With bMustDelete the grid deletes the parameter object.
    void SetParam(CGXGridParam *pParam, BOOL bMustDelete = TRUE);
    void SetStylesMap(CGXStylesMap *pStylesMap, BOOL bMustDelete = TRUE);
    CGXStylesMap *GetStylesMap() const;
    void SetProperties(CGXProperties *pProperties, BOOL bMustDelete = TRUE);
    CGXProperties *GetProperties() const;
    // With updates locked the grid does not draw; returns the previous state.
    BOOL LockUpdate(BOOL bLock = TRUE);
    BOOL IsLockUpdate() const { return m_bLockUpdate; }
    // Update hints through the document (CGXGridHint) are not sent by this kit; kept for callers.
    void EnableHints(BOOL enable) { m_bHints = enable; }
    void SetScrollBarMode(int nBar, int nMode, BOOL bRedraw = TRUE);
    int GetScrollBarMode(int nBar) const;

    // ---- dimensions (rows and columns from 1; row 0 and column 0 are the headers) ----
    virtual ROWCOL GetRowCount();
    virtual ROWCOL GetColCount();
    virtual BOOL SetRowCount(ROWCOL nRows, UINT flags = GX_UPDATENOW);
    virtual BOOL SetColCount(ROWCOL nCols, UINT flags = GX_UPDATENOW);
    // Widths and heights are pixels at zoom 100; a hidden column's width is 0.
    virtual int GetColWidth(ROWCOL nCol);
    virtual int GetRowHeight(ROWCOL nRow);
    BOOL SetColWidth(ROWCOL nFromCol, ROWCOL nToCol, int nWidth, int *anWidthArray = nullptr,
                     UINT flags = GX_UPDATENOW);
    BOOL SetRowHeight(ROWCOL nFromRow, ROWCOL nToRow, int nHeight, int *anHeightArray = nullptr,
                      UINT flags = GX_UPDATENOW);
    BOOL HideCols(ROWCOL nFromCol, ROWCOL nToCol, BOOL bHide = TRUE, BOOL *abHideArray = nullptr,
                  UINT flags = GX_UPDATENOW);
    BOOL IsColHidden(ROWCOL nCol) const;
    // The sum over the range, both ends included.
    int CalcSumOfColWidths(ROWCOL nFromCol, ROWCOL nToCol);
    int CalcSumOfRowHeights(ROWCOL nFromRow, ROWCOL nToRow);
    // Columns as wide as their widest text in the range's rows (rows loaded so far), and
    // rows as high as their highest font; hidden columns stay hidden.
    BOOL ResizeColWidthsToFit(const CGXRange &range, BOOL bCanShrink = TRUE,
                              UINT flags = GX_UPDATENOW);
    BOOL ResizeRowHeightsToFit(const CGXRange &range, UINT flags = GX_UPDATENOW);
    BOOL SetFrozenRows(ROWCOL nFrozenRows, ROWCOL nHeaderRows = 0, UINT flags = GX_UPDATENOW);
    BOOL SetFrozenCols(ROWCOL nFrozenCols, ROWCOL nHeaderCols = 0, UINT flags = GX_UPDATENOW);
    ROWCOL GetFrozenRows() const;
    ROWCOL GetFrozenCols() const;
    // Freezing needs a current cell in a column that is not frozen; unfreezing, frozen columns.
    virtual BOOL CanFreezeCols();
    virtual BOOL CanUnfreezeCols();
    // Percent; 40 to 300.
    int GetZoom() const;
    void SetZoom(int nZoom, UINT flags = GX_UPDATENOW);
    // The standard font's height in pixels at the current zoom.
    int GetFontHeight();

    // ---- cells ----
    BOOL SetStyleRange(const CGXRange &range, const CGXStyle &style, GXModifyType mt = gxOverride,
                       int nType = 0, UINT flags = GX_UPDATENOW);
    BOOL SetValueRange(const CGXRange &range, LPCTSTR value, GXModifyType mt = gxOverride,
                       int nType = 0, UINT flags = GX_UPDATENOW);
    // Writes a cell's own style (gxOverride/gxApplyNew/gxCopy/gxExclude; null with gxExclude
    // or gxCopy clears it).
    virtual BOOL StoreStyleRowCol(ROWCOL nRow, ROWCOL nCol, const CGXStyle *pStyle, GXModifyType mt,
                                  int nType = 0);
    BOOL StoreStyleRowCol(ROWCOL nRow, ROWCOL nCol, const CGXStyle &style, GXModifyType mt,
                          int nType = 0) {
        return StoreStyleRowCol(nRow, nCol, &style, mt, nType);
    }
    // The cell's own style, merged into `style` by mt; FALSE when the cell has none.
    virtual BOOL GetStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, GXModifyType mt = gxCopy,
                                int nType = 0);
    // Everything that makes the cell's look: the standard style, the header style of row 0 or
    // column 0, then GetStyleRowCol on top.
    void ComposeStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle *pStyle);
    CString GetValueRowCol(ROWCOL nRow, ROWCOL nCol);
    CGXStyle &StandardStyle();
    CGXStyle &RowHeaderStyle();
    CGXStyle &ColHeaderStyle();

    // ---- controls ----
    // The grid owns the control. A default control serves cells whose style names none.
    void RegisterControl(WORD nID, CGXControl *pControl, BOOL bDefault = FALSE,
                         BOOL bCanDelete = TRUE);
    CGXControl *GetRegisteredControl(WORD nID) const;
    CGXControl *GetControl(ROWCOL nRow, ROWCOL nCol);
    // The control of the current cell, or null.
    CGXControl *GetCurrentCellControl();

    // ---- current cell and selection ----
    // Moves the current cell (ending an edit); OnLeftCell may refuse. flags GX_SCROLLINVIEW
    // brings it into view.
    BOOL SetCurrentCell(ROWCOL nRow, ROWCOL nCol, UINT flags = GX_SCROLLINVIEW | GX_UPDATENOW);
    BOOL GetCurrentCell(ROWCOL &nRow, ROWCOL &nCol) const;
    BOOL GetCurrentCell(ROWCOL *pRow, ROWCOL *pCol) const;
    BOOL IsCurrentCell(ROWCOL nRow, ROWCOL nCol) const;
    // Rows holding selected cells in ascending order: with bRangeRowsOnly, whole-row selections
    // only; with bSelectCurrentCell the current cell's row when nothing else is selected.
    // Returns the number of rows.
    ROWCOL GetSelectedRows(CRowColArray &awRows, BOOL bRangeRowsOnly = FALSE,
                           BOOL bSelectCurrentCell = TRUE);
    void SelectRange(const CGXRange &range, BOOL bSelect = TRUE, BOOL bUpdate = TRUE);
    // SetSelection(0): clears the selection.
    void SetSelection(POSITION pos);
    BOOL IsSelectedRowCol(ROWCOL nRow, ROWCOL nCol) const;

    // ---- view ----
    ROWCOL GetTopRow() const;
    ROWCOL GetLeftCol() const;
    BOOL SetTopRow(ROWCOL nRow, UINT flags = GX_UPDATENOW);
    BOOL SetLeftCol(ROWCOL nCol, UINT flags = GX_UPDATENOW);
    // The last row and column the window shows (partly shown included), within the counts.
    ROWCOL GetLastVisibleRow();
    ROWCOL GetLastVisibleCol();
    BOOL ScrollCellInView(ROWCOL nRow, ROWCOL nCol, UINT flags = GX_UPDATENOW);
    // The cell's rectangle in client coordinates (empty when it is not shown).
    CRect CalcRectFromRowCol(ROWCOL nRow, ROWCOL nCol);
    // The cell under a client point; FALSE outside every shown cell.
    BOOL HitTest(CPoint point, ROWCOL &nRow, ROWCOL &nCol);
    void RedrawRowCol(const CGXRange &range, UINT flags = GX_INVALIDATE);
    void Redraw(UINT flags = GX_INVALIDATE);

    // ---- text out ----
    // The range's cells as text: cells separated by the parameter's text separator, each row
    // ended by CR LF, written as UTF-16LE (the caller writes any byte-order mark first).
    BOOL CopyTextToFile(CFile &file, const CGXRange &range);
    // The selection (else the current cell) as text on the clipboard.
    BOOL Copy();
    BOOL CanCopy();
    // The process's text clipboard of the kit.
    static CString GetClipboardText();

    // ---- finding text ----
    // The search a person asked for last, shared by the process's grids: Find Next repeats it.
    static GX_FR_STATE &GetLastFindState();
    // Searches from the current cell on, cell by cell through the shown columns: down (row by
    // row to the last row) when pState->bNext, else up; past the end it goes on from the other
    // end round to the current cell. Each cell's control is asked (CGXControl::FindText with
    // the set-cell flag, strFindUpper holding the upper-case text when case is ignored); the
    // control decides and makes the cell current. Rows a browser grid has not read yet are
    // asked for as the search reaches them. Escape cancels it as a long operation. TRUE when a
    // control found the text.
    virtual BOOL FindNextText(GX_FR_STATE *pState);
    // Find: the kit's find dialog (text, match case, search up) through the UI driver, then the
    // search. Find Next: the last search again (the dialog when there was none yet). When
    // nothing is found a message box says so.
    void OnEditFind();
    void OnEditFindNext();

    // ---- sorting ----
    // Sorts the range's rows by the keys; the default moves the stored cells of the rows.
    virtual void SortRows(CGXRange sortRange, CGXSortInfoArray &sortInfo,
                          UINT flags = GX_UPDATENOW);

    // ---- callbacks ----
    // Whether the cell may be edited now.
    virtual BOOL OnStartEditing(ROWCOL nRow, ROWCOL nCol);
    // An edit was stored into the cell.
    virtual void OnModifyCell(ROWCOL nRow, ROWCOL nCol);
    // The current cell is about to move; FALSE keeps it.
    virtual BOOL OnLeftCell(ROWCOL nRow, ROWCOL nCol, ROWCOL nNewRow, ROWCOL nNewCol);
    virtual void OnMovedCurrentCell(ROWCOL nRow, ROWCOL nCol);
    virtual BOOL OnLButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt);
    virtual BOOL OnRButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt);
    virtual BOOL OnLButtonDblClkRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt);
    virtual BOOL OnLButtonHitRowCol(ROWCOL nHitRow, ROWCOL nHitCol, ROWCOL nDragRow,
                                    ROWCOL nDragCol, CPoint point, UINT flags, WORD nHitState);
    // The grid is about to show, print or export rows up to nLastRow (GX_MAXROWCOL: every row)
    // and columns up to nLastCol. A grid whose rows come from elsewhere learns them here.
    virtual void OnTestGridDimension(ROWCOL nLastRow, ROWCOL nLastCol);
    // Draws the visible cells; each cell's style is composed once per drawing.
    virtual void OnGridDraw(CDC *pDC);

    // ---- editing ----
    BOOL IsActiveCurrentCell() const;
    // Starts editing the current cell when OnStartEditing allows (and the control is not
    // read-only), from `initialText` in place of the value when given (not announced to
    // OnModifyCell: only what the person changes afterwards is).
    BOOL StartEditing(const CString *initialText = nullptr);
    // Ends an edit: with bSave the text is validated, stored and OnModifyCell called; FALSE
    // when the text was refused (the edit is dropped).
    BOOL EndEditing(BOOL bSave = TRUE);

    // ---- printing (the views forward their printing members here) ----
    // Printing needs every row: asks for them (OnTestGridDimension with GX_MAXROWCOL) and cuts
    // the rows into pages of the printer's height between the margins, the page header and
    // footer lines and, when printed, the column headers. Columns are not cut into pages.
    void OnGridBeginPrinting(CDC *pDC, CPrintInfo *pInfo);
    // Draws the page's header cells, column headers, rows and footer cells (96-dpi pixels
    // scaled to the printer; margins are points).
    void OnGridPrint(CDC *pDC, CPrintInfo *pInfo);
    void OnGridEndPrinting(CDC *pDC, CPrintInfo *pInfo);
    BOOL IsPrinting() const { return m_bPrinting; }

    // The window's messages that make the grid work (mouse, keys, scrolling, painting);
    // the window classes call it for what their maps leave. TRUE when handled.
    BOOL OnGridWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult);

protected:
    void AttachGridWnd(CWnd *pWnd) { m_pGridWnd = pWnd; }
    // The parameter object a grid makes for itself when none was given.
    virtual CGXGridParam *CreateDefaultParam();
    // The parameter object, made on first use.
    CGXGridParam *Param();
    // Rows and columns the window shows, headers and frozen ones first, with their positions.
    struct Span {
        ROWCOL index;
        int start;
        int size;
    };
    std::vector<Span> VisibleRowSpans();
    std::vector<Span> VisibleColSpans();
    // Lets the grid learn the rows its viewport would show from the top row.
    void PrepareViewport();
    CRect ClientRect() const;
    int Zoomed(int pixels) const;
    // A person's press on a cell: current cell and selection as the settings say.
    void PressCell(ROWCOL nRow, ROWCOL nCol, UINT nFlags);
    void SetEditTextByPerson(const CString &text);
    void TypeCharacter(wchar_t ch);
    // The selection kind a person's click makes.
    BOOL IsListBoxMode() const;
    void MoveCurrentCellBy(int dRows, int dCols, BOOL bExtend);
    void ExtendSelectionTo(ROWCOL nRow, ROWCOL nCol);
    // How many whole rows fit below the frozen rows.
    ROWCOL RowsPerPage();
    virtual void DrawCell(CDC *pDC, const CRect &rect, ROWCOL nRow, ROWCOL nCol);
    void UpdateWindowNow(UINT flags);
    // Compares two keys by the key's type (autodetect must be resolved first); the result
    // follows the key's order. TRUE when they differ.
    static BOOL CompareSortKeys(const CString &a, const CString &b, const CGXSortInfo &info,
                                int &result);
    // Turns autodetect into numeric (every key of the column is a number) or alphanumeric.
    static void ResolveSortTypes(CGXSortInfoArray &sortInfo,
                                 const std::vector<std::vector<CString>> &keys);

    CWnd *m_pGridWnd = nullptr;
    CGXGridParam *m_pParam = nullptr;
    BOOL m_bOwnParam = FALSE;
    BOOL m_bLockUpdate = FALSE;
    BOOL m_bHints = TRUE;
    int m_scrollModes[2] = {GX_SBAUTOHIDE, GX_SBAUTOHIDE};
    std::map<WORD, std::unique_ptr<CGXControl>> m_controls;
    std::map<WORD, CGXControl *> m_unownedControls;
    WORD m_defaultControl = GX_IDS_CTRL_STATIC;
    // The anchor of a shift selection and the press of the left button.
    ROWCOL m_anchorRow = GX_INVALID;
    ROWCOL m_anchorCol = GX_INVALID;
    ROWCOL m_pressRow = GX_INVALID;
    ROWCOL m_pressCol = GX_INVALID;
    BOOL m_bEditing = FALSE;
    BOOL m_bDrawing = FALSE;
    BOOL m_bPrinting = FALSE;
    // The first row of each printed page.
    std::vector<ROWCOL> m_pageFirstRows;
    // Toggled sort direction of double-clicked header columns.
    std::map<ROWCOL, BOOL> m_lastSortDescending;
};
