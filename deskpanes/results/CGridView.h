// CGridView: the result grid of every query document - the only view of a grid document, the
// data beside a chart, the row list beside the record form. It is a browser view of the grid kit:
// it copies no rows, keeps the document's result set as its only data, moves the result set's
// cursor to the record of each cell the grid paints and fetches further rows only when the grid
// scrolls beyond the rows seen.
//
// The class is written in several files, one per concern:
//   GridViewData.cpp   loading, headers, the lazy fetch, cell texts and styles, counts;
//   GridViewSetup.cpp  set-up, updates, title, widths, zoom, freezing, menus, settings dialogs,
//                      command routing;
//   GridControls.cpp   the row-header and static cell controls, the display-settings dialog;
//   GridViewSort.cpp   sorting by a column;
//   GridViewExport.cpp export, record printing, the aging values (CAgingResultGrid.cpp);
//   GridViewRows.cpp   rows and records, the record form, selection, keys, mouse, activity.
#pragma once

#include "CGridDoc.h"
#include "DeskpanesApi.h"

#include <AdResultSet.h>
#include <gridkit.h>

class AdEntity;
typedef AdSmartPtr<AdEntity> AdEntityPtr;
class CAgingResultGrid;

// The record a grid row stands for, as the host and the record form read it. Valid until the
// next PrepareSelectionInfo of the same view.
struct CRecordSelectionInfo {
    long m_row = -1;
    CString m_entityDefName;
    CString m_keyField;
    CString m_keyValue;
    CString m_headline;

    void Clear() {
        m_row = -1;
        m_entityDefName.Empty();
        m_keyField.Empty();
        m_keyValue.Empty();
        m_headline.Empty();
    }
};

// Control ids the grid registers.
constexpr WORD kGridStaticControlId = 52513;
constexpr WORD kGridRowHeaderControlId = 52533;

class DESKPANES_API CGridView : public CGXBrowserView {
    DECLARE_DYNCREATE(CGridView)

public:
    CGridView();
    ~CGridView() override;

    CGridDoc *GetDocument() const { return static_cast<CGridDoc *>(m_pDocument); }

    // ---- the browser grid's callbacks (data) ----
    long OnGetRecordCount() override;
    void OnTestGridDimension(ROWCOL nLastRow, ROWCOL nLastCol) override;
    ROWCOL GetRowCount() override;
    BOOL OnLoadCellStyle(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, LPCTSTR existing) override;
    BOOL GetStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, GXModifyType mt = gxCopy,
                        int nType = 0) override;
    BOOL OnFlushRecord(ROWCOL nRow, CString *ps = nullptr) override;
    void OnFlushCellValue(ROWCOL nRow, ROWCOL nCol, LPCTSTR value) override;
    void OnFillCache() override;
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    BOOL OnLeftCell(ROWCOL nRow, ROWCOL nCol, ROWCOL nNewRow, ROWCOL nNewCol) override;
    void OnMovedCurrentCell(ROWCOL nRow, ROWCOL nCol) override;

    // ---- loading ----
    // Loads the document's result into the grid (a new result: hint 0x40).
    void AddDataToGrid();
    // Writes the column headers; the grid column headed "dbid" (0 when none).
    ROWCOL AddColumnHeaders();

    // ---- set-up, widths and commands ----
    virtual AdSessionPtr GetSession();
    // Remembers the column widths: into `target`, or without one into the settings store.
    void SaveGridAttributes(CString *target);
    // Restores widths from the text, or from the settings store when the text is empty.
    void LoadAndSetGridAttributes(const CString &widths);
    // The settings value name of this grid's item and database (empty without one).
    CString GetFrameUniqueName();
    // Spreads the window's spare width over the visible columns, skipping `hidden` (0: none).
    void AdjustColumnWidth(ROWCOL hidden);
    void SetGridModified(int modified) { m_gridModified = modified; }

    // ---- activity marking (the host's current activity) ----
    virtual void SetActivity(const wchar_t *field, const wchar_t *value);
    virtual BOOL CanSetCurrentActivity();
    virtual BOOL RetrieveCurrentActivityValue(CString &value);
    // Moves to the record of that key, asking the record form to save an edit first;
    // `prompted` becomes 1 when it asked.
    virtual BOOL SelectRecord(const wchar_t *keyField, const wchar_t *keyValue, int &prompted);

    // ---- sorting ----
    // Sorts by the column's field: direction 1 ascending, -1 descending, 0 toggles.
    void DoSortByColumn(ROWCOL nCol, int direction);
    BOOL Sort(long field);

    // ---- export, record printing, aging values ----
    BOOL PutIDsInQuery(AdQueryDefPtr query, CDWordArray *rows, int count);
    // Aging values: kind 0 the period, 1 the count, 2 and 3 the two parts of the set's label.
    BOOL GetAgingValue(int kind, int point, int set, CString &value);

    // ---- rows and records ----
    BOOL FindColumn(const wchar_t *name, ROWCOL &column);
    const CString &GetIDfromRow(ROWCOL row, CString &entityDefName, const wchar_t *preferred,
                                CString *keyField, ROWCOL *column);
    const CString &GetDBIDfromRow(ROWCOL row, CString &entityDefName, ROWCOL *column);
    long GetRowByDBID(const CString &value, const wchar_t *columnName);
    BOOL ShowRowByDBID(const CString &value, const wchar_t *columnName);
    void SetCurrentRow(ROWCOL row, ROWCOL col);
    CRecordSelectionInfo *PrepareSelectionInfo(long row);
    BOOL IsMultipleSelection(CDWordArray *rows);
    BOOL DisplayForm(ROWCOL row, int readOnly, int reload);
    void ShowFirst();
    void ShowLast();
    void ShowNext();
    void ShowPrev();
    BOOL IsFirstShown();
    BOOL IsLastShown();
    CString GetValueFromResultSet(long row, const wchar_t *fieldPath);
    void UpdateRowFromEntity(AdEntityPtr record);

    // ---- what tests and the host read ----
    int IsAggregated() const { return m_aggregated; }
    ROWCOL GetCurrentRow() const { return m_currentRow; }
    CAgingResultGrid *GetAgingGrid() const { return m_pAgingGrid; }
    const CString &GetFormRecordId() const { return m_formRecordId; }

protected:
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG *pMsg) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) override;
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;
    void OnDraw(CDC *pDC) override;
    BOOL OnPreparePrinting(CPrintInfo *pInfo) override;
    void OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo) override;
    void OnEndPrinting(CDC *pDC, CPrintInfo *pInfo) override;

    // ---- mouse callbacks of the grid kit ----
    BOOL OnLButtonHitRowCol(ROWCOL nHitRow, ROWCOL nHitCol, ROWCOL nDragRow, ROWCOL nDragCol,
                            CPoint point, UINT flags, WORD nHitState) override;
    BOOL OnLButtonDblClkRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt) override;
    BOOL OnRButtonClickedRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint pt) override;

    // Applies the browse mode: list-box rows, no cell activation, the current cell hidden.
    void ApplyBrowseMode();

    // ---- grid commands ----
    // Moves the zoom by `step` until the font height changes or a bound (40, 300) is met.
    void StepZoom(int step);
    // Not aggregated and the document has a result set: rows stand for records.
    BOOL CanPrintRecords();
    void BuildCellMenu(CMenu &menu, ROWCOL row);
    void BuildHeaderMenu(CMenu &menu, ROWCOL col);
    // Runs a settings dialog over `copy`; OK gives the grid the copy (and saves it as the
    // default profile when asked). TRUE after OK.
    BOOL AcceptProperties(CDialog &dialog, const CGXProperties &copy, BOOL saveDefault);

    // ---- members ----
    long m_lastSortedField = 0;
    int m_sortDirection = 1;
    ROWCOL m_currentRow = 0;
    int m_aggregated = 0;
    CString m_formRecordId;
    CString m_activityField;
    CString m_activityValue;
    COLORREF m_chartDataBackground = RGB(255, 255, 255);
    COLORREF m_chartDataGridLines = RGB(0, 0, 0);
    COLORREF m_defaultGridLines = RGB(0, 0, 0);
    int m_firstLoad = 1;
    int m_initialUpdateDone = 0;
    CAgingResultGrid *m_pAgingGrid = nullptr;
    CGXBrowseParam *m_pBrowseParam = nullptr;
    CRecordSelectionInfo m_selectionInfo;
    int m_gridModified = 0;
    // The data row the left button was pressed on (0: none).
    ROWCOL m_pressedRow = 0;
    // ---- grid data ----
    // Set while a walk to the end lets messages through: what those messages ask of the rows
    // waits for the walk instead of starting a second one.
    BOOL m_walking = FALSE;
    // ---- grid rows: sorting ----
    // Set by the first sort: before it, field 0 is not "the last sorted field", so the first
    // sort of the first column starts ascending too.
    BOOL m_hasSorted = FALSE;

    // ---- message and command handlers ----
    afx_msg LRESULT OnSetCounts(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetRowCountMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnClearRowSel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateRow(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDisplayFormMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFormSetId(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAfterKey(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateTitleMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetGridFont(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSetFocus(CWnd *pOldWnd);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();

    afx_msg void OnOpenForm();
    afx_msg void OnUpdateOpenForm(CCmdUI *pCmdUI);
    afx_msg void OnOpenReadOnlyForm();
    afx_msg void OnPageSetup();
    afx_msg void OnUpdateAlwaysEnabled(CCmdUI *pCmdUI);
    afx_msg void OnHeaderFooter();
    afx_msg void OnZoomIn();
    afx_msg void OnUpdateZoomIn(CCmdUI *pCmdUI);
    afx_msg void OnZoomOut();
    afx_msg void OnUpdateZoomOut(CCmdUI *pCmdUI);
    afx_msg void OnResetZoom();
    afx_msg void OnFreeze();
    afx_msg void OnUpdateFreeze(CCmdUI *pCmdUI);
    afx_msg void OnResetAllWidths();
    afx_msg void OnResetColumnWidth();
    afx_msg void OnEditCopy();
    afx_msg void OnEditRefused();
    afx_msg void OnUpdateEditRefused(CCmdUI *pCmdUI);
    afx_msg void OnBrowseMode();
    afx_msg void OnFileExport();
    afx_msg void OnUpdateFileExport(CCmdUI *pCmdUI);
    afx_msg void OnFileCRPrintrecords();
    afx_msg void OnUpdateFileCRPrintrecords(CCmdUI *pCmdUI);
    afx_msg void OnFilePrint();
    afx_msg void OnUpdateFilePrint(CCmdUI *pCmdUI);
    afx_msg void OnFilePrintPreview();
    afx_msg void OnDisplaySettings();
    afx_msg void OnReadProperties();
    afx_msg void OnSort();
    afx_msg void OnSortAscending();
    afx_msg void OnSortDescending();
    afx_msg void OnSetCurrentActivity();
    afx_msg void OnUpdateSetCurrentActivity(CCmdUI *pCmdUI);
    afx_msg BOOL OnCanEditCopy(void *extra);
    afx_msg BOOL OnCanAlways(void *extra);
    afx_msg BOOL OnCanGenerateReport(void *extra);
    afx_msg BOOL OnUpdateRowFromEntityCommand(void *extra);
    DECLARE_MESSAGE_MAP()
};
