// The browser grid: a grid whose rows are records of a source it does not hold. The grid asks
// the program only for what it needs: OnTestGridDimension when it is about to show, print or
// export rows beyond those known, OnGetRecordCount for the count (GX_RECORDCOUNT_OPEN while it
// is still open), and OnLoadCellStyle for each cell it draws. Rows map to records, and columns to
// fields, through the browse state's orders (sorting rewrites the row order). CGXBrowserView
// is a document view that is a browser grid.
#pragma once

#include "lumarc/grid/grid_wnd.h"

// The record count of a source that has not reached its end: the largest Windows LONG. The
// count is a Windows LONG wherever it crosses the kit's interface, so any answer from this value
// up means "still open", whatever the width of a C long.
constexpr long GX_RECORDCOUNT_OPEN = 2147483647L;

class CGXBrowserGrid : public CGXGridCore {
public:
    CGXBrowserGrid() = default;
    ~CGXBrowserGrid() override = default;

    CGXBrowseParam *GetBrowseParam() const;

    // ---- what the program answers ----
    // The number of records, GX_RECORDCOUNT_OPEN while unknown; the default knows the records
    // seen once the end was reached.
    virtual long OnGetRecordCount();
    // Fills the cell from the record (data rows, and column 0 for a row header). `existing`
    // is the value a person stored but not yet flushed, else null. TRUE when it filled.
    virtual BOOL OnLoadCellStyle(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, LPCTSTR existing);
    // Writes the row's unflushed edits back (OnFlushCellValue per cell); FALSE with a text in
    // *ps when refused.
    virtual BOOL OnFlushRecord(ROWCOL nRow, CString *ps = nullptr);
    virtual void OnFlushCellValue(ROWCOL nRow, ROWCOL nCol, LPCTSTR value);
    virtual void OnFillCache();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    // ---- the grid ----
    // Rows: OnGetRecordCount when it is known, else the records seen so far.
    ROWCOL GetRowCount() override;
    BOOL GetStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, GXModifyType mt = gxCopy,
                        int nType = 0) override;
    BOOL StoreStyleRowCol(ROWCOL nRow, ROWCOL nCol, const CGXStyle *pStyle, GXModifyType mt,
                          int nType = 0) override;
    using CGXGridCore::StoreStyleRowCol;
    // Zero-based record of a display row (from 1) and field of a display column (from 1).
    long GetRecordFromRow(ROWCOL nRow) const;
    int GetFieldFromCol(ROWCOL nCol) const;
    BOOL IsOnFirstRecord();
    // TRUE on the last row once the end of the records is known (the end was reached or a count
    // was answered).
    BOOL IsOnLastRecord();
    // Reads every record (OnTestGridDimension with GX_MAXROWCOL) and rewrites the row order by
    // the keys, as a long operation that can be cancelled (the order stays as it was).
    void SortRows(CGXRange sortRange, CGXSortInfoArray &sortInfo,
                  UINT flags = GX_UPDATENOW) override;
    BOOL OnLeftCell(ROWCOL nRow, ROWCOL nCol, ROWCOL nNewRow, ROWCOL nNewCol) override;
    void OnGridInitialUpdate() override;

protected:
    CGXGridParam *CreateDefaultParam() override;
};

class CGXBrowserView : public CGXView, public CGXBrowserGrid {
    DECLARE_DYNCREATE(CGXBrowserView)
public:
    CGXBrowserView();
    ~CGXBrowserView() override;
    void OnInitialUpdate() override;

protected:
    void OnDraw(CDC *pDC) override;
    // Printing prints every row, page by page (CGXGridCore::OnGridBeginPrinting).
    BOOL OnPreparePrinting(CPrintInfo *pInfo) override;
    void OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo) override;
    void OnPrint(CDC *pDC, CPrintInfo *pInfo) override;
    void OnEndPrinting(CDC *pDC, CPrintInfo *pInfo) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    // Edit > Find and Find Next reach the grid's search (the map's handlers must be the
    // window's own members).
    void OnFindCommand() { OnEditFind(); }
    void OnFindNextCommand() { OnEditFindNext(); }

    DECLARE_MESSAGE_MAP()
};
