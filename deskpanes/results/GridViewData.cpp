// The result grid's data: loading a result, the column headers, the lazy fetch, cell texts and
// styles, and the counts the item hears of.
#include "CGridView.h"
#include "DeskpanesStrings.h"

#include "CAgingResultGrid.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "GridControls.h"

#include <ATLComTime.h>
#include <AdMessageUtil.h>
#include <AdSchema.h>
#include <CPRegistry.h>
#include <lumarc/grid/long_operation.h>

#include <climits>
#include <utility>

namespace {

// Fills the result grid from the document's result set and fetches rows as they are needed.
// AddDataToGrid resets the browse state, builds the headers and asks for the first row;
// OnTestGridDimension then moves the last record seen forward, and OnLoadCellStyle reads single
// cells. They share one result set cursor, so each positions it before reading. Records count from
// 0 and result rows and columns from 1, hence the many steps of one. When an aging grid exists, it
// supplies the cells and the row count instead. Counts go to the document's tree item.
constexpr int kRowHeaderWidth = 22;
constexpr const wchar_t *kCheckSource = L"gridvw2";

// A cell that failed is reported only when the cell before it loaded fine, so that a run of
// failing cells (one broken row painted column by column) shows one message.
bool s_cellFailureReported = false;

// Reads a colour of the "Grid" settings, keeping the default when it is not set.
COLORREF GridColour(const wchar_t *name, COLORREF fallback) {
    CPRegistry settings;
    DWORD value = fallback;
    if (!settings.PushDirectory(L"Grid") || !settings.GetValue(name, value))
        return fallback;
    return static_cast<COLORREF>(value);
}

// A long text as the grid shows it: at most 128 characters and "...", line breaks and tabs as
// blanks.
CString LongTextCell(CString text) {
    bool cut = false;
    // The first cut limits the replacing below to 133 characters. The flag keeps the dots even if
    // removing carriage returns makes the text shorter: 200 characters with 10 line breaks among
    // the first 133 leave 123, and "..." still follows. A text of 130 characters skips this cut
    // and is shortened to 128 at the end.
    if (text.GetLength() > 133) {
        text = text.Left(133);
        cut = true;
    }
    // Carriage returns are removed only when the text also has a line feed.
    if (text.Find(L'\n') >= 0) {
        text.Replace(L'\n', L' ');
        text.Remove(L'\r');
    }
    text.Replace(L'\t', L' ');
    if (cut || text.GetLength() > 128)
        text = text.Left(128) + L"...";
    return text;
}

} // namespace

CGridView::CGridView() {
    m_chartDataBackground = GridColour(L"ChartDataBGColor", RGB(255, 255, 255));
    m_chartDataGridLines = GridColour(L"ChartDataGridColor", RGB(0, 0, 0));
    // These texts are set on the class rather than on one operation, so they are in place when
    // OnTestGridDimension creates its own.
    CGXLongOperation::SetDefaultDoneText(DeskpanesText(57345));
    CGXLongOperation::SetAbortQuestion(DeskpanesText(1509));
}

CGridView::~CGridView() {
    // The view owns the aging grid, which AddColumnHeaders replaces at each load.
    delete m_pAgingGrid;
    m_pAgingGrid = nullptr;
    m_selectionInfo.Clear();
    // The browse state was handed to the kit with the initial update, which frees it.
    m_pBrowseParam = nullptr;
}

// ---- loading ----

void CGridView::AddDataToGrid() {
    CGridDoc *document = GetDocument();
    CGXBrowseParam *browse = GetBrowseParam();
    if (document == nullptr || browse == nullptr)
        return;
    // The previous lock state is kept and put back at the end, so a caller that had already locked
    // the grid finds it still locked.
    BOOL locked = LockUpdate(TRUE);
    // -1 means that no record has been seen, as 0 is the first one. Both fields must be reset
    // before the first fetch: with the end still marked as reached, OnTestGridDimension would
    // return at once.
    browse->m_nLastRecordSeen = -1;
    browse->m_bEndReached = FALSE;
    browse->m_RowOrder.RemoveAll();
    browse->m_ColOrder.RemoveAll();

    m_aggregated = document->IsAggregatedQuery(document->GetQueryDef()) ? 1 : 0;
    if (CGXProperties *properties = GetProperties())
        properties->SetColor(GX_COLOR_GRIDLINES,
                             m_aggregated ? m_chartDataGridLines : m_defaultGridLines);

    // On a reload the widths are saved before AddColumnHeaders sets the column count to 0, and are
    // applied again once the new columns have been sized.
    CString widths;
    if (!m_firstLoad)
        SaveGridAttributes(&widths);

    ROWCOL dbidColumn = AddColumnHeaders();

    AdResultSetPtr rows = document->GetResultSet();
    if (rows) {
        int status = AD_ROW_NONE;
        DeskpanesSilent<int>([&] {
            rows->MoveFirst(status);
            return 0;
        });
        // Asking for the first row's number starts the lazy fetch with a single row. Any other
        // status is taken as an empty result, closed with 0 records.
        if (status == AD_ROW_OK)
            OnTestGridDimension(static_cast<ROWCOL>(rows->GetRowNumber()), 0);
        else {
            browse->m_nLastRecordSeen = 0;
            browse->m_bEndReached = TRUE;
        }
    }

    // Width 0 hides the row header of an aggregated result.
    SetColWidth(0, 0, m_aggregated ? 0 : kRowHeaderWidth, nullptr, GX_NOUPDATE);
    ROWCOL lastCol = GetColCount();
    if (lastCol >= 1) {
        ResizeColWidthsToFit(CGXRange().SetCols(1, lastCol), TRUE, GX_NOUPDATE);
        ResizeRowHeightsToFit(CGXRange().SetRows(1, GetRowCount()), GX_NOUPDATE);
    }
    // The record id stays a column but is hidden by width 0. This has to follow the fitting above,
    // which would give it a width again.
    if (dbidColumn != 0)
        SetColWidth(dbidColumn, dbidColumn, 0, nullptr, GX_NOUPDATE);
    AdjustColumnWidth(dbidColumn);
    LoadAndSetGridAttributes(widths);

    // When the hidden "dbid" is column 1, the current cell starts in column 2, so that it is
    // visible. With no other column it stays in column 1.
    if (GetRowCount() >= 1) {
        if (dbidColumn == 1 && lastCol >= 2)
            SetCurrentRow(1, 2);
        else if (lastCol >= 1)
            SetCurrentRow(1, 1);
    }

    LockUpdate(locked);
    Redraw();
    // Sent with 0 and a null pointer, this carries no count. The calls that do carry one pass 1,
    // with the number itself in the pointer argument.
    if (CCmdTarget *item = document->GetTreeQuery())
        item->OnCmdMsg(UM_RECORDCOUNT, 0, nullptr, nullptr);
    if (CWnd *frame = GetParentFrame())
        frame->PostMessage(UM_GRIDLOADED, 0, 1);
}

ROWCOL CGridView::AddColumnHeaders() {
    CGridDoc *document = GetDocument();
    delete m_pAgingGrid;
    m_pAgingGrid = nullptr;
    AdResultSetPtr rows = document != nullptr ? document->GetResultSet() : AdResultSetPtr();
    AdQueryDefPtr query = document != nullptr ? document->GetQueryDef() : AdQueryDefPtr();
    if (rows && query && query->GetTrendType() == 3) {
        m_pAgingGrid = new CAgingResultGrid();
        // If the aging grid cannot be built it is dropped at once, since a non-null pointer
        // switches the row count, the cells and the fetch over to it.
        if (!m_pAgingGrid->Init(document->GetChartDef(), rows)) {
            delete m_pAgingGrid;
            m_pAgingGrid = nullptr;
        }
    }
    SetRowCount(0, GX_NOUPDATE);
    SetColCount(0, GX_NOUPDATE);
    if (!rows)
        return 0;
    // The aging grid shows an aging result's last column, the bucket, as its own first column
    // and each result column after it, so the count stays. Without the aging grid (it could not
    // be built) every column of the result is shown as it stands.
    const long count = rows->GetColumnCount() - document->GetExtraFieldsInResultSet();
    // The extra columns must be the last of the result: with 7 columns, 2 of them extra, the grid
    // shows 1 to 5. Code that needs an extra one reads it from the result by its number.
    if (count <= 0)
        return 0;
    SetColCount(static_cast<ROWCOL>(count), GX_NOUPDATE);
    ROWCOL dbid = 0;
    // With an aging grid the labels move one to the right: grid column 3 takes the label of result
    // column 2. If several are headed "dbid", the last is returned.
    for (ROWCOL col = 1; col <= static_cast<ROWCOL>(count); ++col) {
        CString label;
        if (m_pAgingGrid != nullptr && col == 1)
            label = L"Time Period";
        else
            rows->GetColumnLabel(label, static_cast<long>(m_pAgingGrid != nullptr ? col - 1 : col));
        SetValueRange(CGXRange(0, col), label, gxOverride, 0, GX_NOUPDATE);
        if (label.CompareNoCase(L"dbid") == 0)
            dbid = col;
    }
    return dbid;
}

// ---- the lazy fetch and the count ----

void CGridView::OnTestGridDimension(ROWCOL nLastRow, ROWCOL) {
    CGXBrowseParam *browse = GetBrowseParam();
    // The walk below handles messages while it runs, and these can lead back here. The flag stops
    // such a nested call from moving the cursor that the outer loop is using.
    if (browse == nullptr || browse->m_bEndReached || m_walking)
        return;
    CGridDoc *document = GetDocument();
    AdResultSetPtr rows = document != nullptr ? document->GetResultSet() : AdResultSetPtr();
    if (!rows) {
        // Without a result the grid has five rows, matching OnGetRecordCount and the five texts in
        // OnLoadCellStyle.
        browse->m_nLastRecordSeen = 5;
        browse->m_bEndReached = TRUE;
        return;
    }
    // The aging grid's size is computed, so there is nothing to fetch: the count is reported and
    // the end marked straight away.
    if (m_pAgingGrid != nullptr) {
        browse->m_nLastRecordSeen = static_cast<long>(GetRowCount()) - 1;
        if (CCmdTarget *item = document->GetTreeQuery())
            item->OnCmdMsg(UM_RECORDCOUNT, 1, reinterpret_cast<void *>(GetRowCount()), nullptr);
        browse->m_bEndReached = TRUE;
        return;
    }
    const bool everything = nLastRow >= 0x7FFFFFFFu;
    long wanted = everything ? LONG_MAX : GetRecordFromRow(nLastRow);
    // Rows already seen need no move of the cursor.
    if (browse->m_nLastRecordSeen >= wanted)
        return;
    if (rows->GetState() == AD_RESULT_STATE_LOST) {
        document->ResultSetStale(this);
        return;
    }
    int status = AD_ROW_NONE;
    if (!everything) {
        // Record 49 is row 50. A deleted row still counts as present, because it keeps its place
        // in the grid. If the row is there, the fetch ends here and the total remains unknown.
        rows->MoveTo(wanted + 1, status);
        if (status == AD_ROW_OK || status == AD_ROW_DELETED) {
            browse->m_nLastRecordSeen = rows->GetRowNumber() - 1;
            browse->m_bEndReached = FALSE;
            return;
        }
    }
    // Beyond the last row: walk to the end from the rows seen, letting the person cancel.
    CGXLongOperation operation;
    // The destructor clears the flag on each way out, including the cancel and an exception; left
    // set, it would block later fetches.
    struct Walking {
        BOOL &flag;
        explicit Walking(BOOL &walking) : flag(walking) { flag = TRUE; }
        ~Walking() { flag = FALSE; }
    } walking(m_walking);
    // The walk starts on the last row seen, not after it, so that n ends up as a row number. With
    // record 9 seen and 10 rows, MoveTo(10) succeeds and sets n to 10, MoveTo(11) fails, the last
    // record is 9 again and the item hears 10.
    long n = browse->m_nLastRecordSeen > 0 ? browse->m_nLastRecordSeen : 0;
    for (;;) {
        rows->MoveTo(n + 1, status);
        if (status != AD_ROW_OK && status != AD_ROW_DELETED)
            break;
        n = rows->GetRowNumber();
        BOOL aborted = FALSE;
        // After a cancel the rows walked so far stay usable and the end stays open, so a later
        // request goes on from there. The item gets no count, as the total is not known.
        if (operation.NeedMessages() && !operation.DoMessages(aborted)) {
            operation.SetStatusText(DeskpanesText(1508));
            browse->m_nLastRecordSeen = n - 1;
            browse->m_bEndReached = FALSE;
            return;
        }
    }
    browse->m_nLastRecordSeen = n - 1;
    if (CCmdTarget *item = document->GetTreeQuery())
        item->OnCmdMsg(UM_RECORDCOUNT, 1, reinterpret_cast<void *>(static_cast<INT_PTR>(n)),
                       nullptr);
}

long CGridView::OnGetRecordCount() {
    CGridDoc *document = GetDocument();
    if (document == nullptr || !document->GetResultSet())
        return 5;
    CGXBrowseParam *browse = GetBrowseParam();
    // Until the end is marked, the count is given as open instead of as the number of rows seen so
    // far.
    if (browse != nullptr && browse->m_bEndReached)
        return browse->m_nLastRecordSeen;
    return GX_RECORDCOUNT_OPEN;
}

ROWCOL CGridView::GetRowCount() {
    // Each point of each set is one row: 3 sets of 4 points make 12 rows.
    if (m_pAgingGrid != nullptr)
        return static_cast<ROWCOL>(m_pAgingGrid->GetSetCount() * m_pAgingGrid->GetPointCount());
    return CGXBrowserView::GetRowCount();
}

// ---- cells ----

BOOL CGridView::OnLoadCellStyle(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, LPCTSTR existing) {
    CGridDoc *document = GetDocument();
    // Row 0 is left to the labels that AddColumnHeaders stored.
    if (nRow == 0 || document == nullptr)
        return FALSE;
    // The row header needs the result only when it can show a mark, for an activity or for
    // mastership; -1 means that there is no mastership column.
    if (nCol == 0 && !CanSetCurrentActivity() && document->GetVlmrMastershipColumn() == -1)
        return FALSE;
    const long record = GetRecordFromRow(nRow);
    const int field = GetFieldFromCol(nCol);
    if (m_pAgingGrid != nullptr) {
        const int points = m_pAgingGrid->GetPointCount();
        CString text;
        // Rows run through the points of one set before the next: with 4 points, record 9 is point
        // 1 of set 2. The test for 0 points also protects the division.
        if (points <= 0 || !GetAgingValue(field, record % points, record / points, text))
            return FALSE;
        style.SetValue(text);
        return TRUE;
    }
    CGXBrowseParam *browse = GetBrowseParam();
    if (existing != nullptr ||
        (nCol != 0 && (field < 0 || static_cast<ROWCOL>(field) >= GetColCount())))
        return TRUE;
    // Rows past a known end are disabled rather than filled.
    if (browse != nullptr && browse->m_bEndReached && nRow > GetRowCount()) {
        style.SetEnabled(FALSE);
        return TRUE;
    }
    AdResultSetPtr rows = document->GetResultSet();
    if (!rows) {
        static const UINT blanks[] = {1545, 1546, 1547, 1549, 1550};
        // The first five records show one text each; any other record is blank.
        style.SetValue(record >= 0 && record < 5 ? DeskpanesText(blanks[record]) : CString());
        return TRUE;
    }
    if (rows->GetState() == AD_RESULT_STATE_LOST) {
        document->ResultSetStale(this);
        style.SetValue(L"");
        return TRUE;
    }

    CString text;
    BOOL filled = TRUE;
    try {
        int status = AD_ROW_NONE;
        // The cursor may stand anywhere after a fetch or another cell, so each cell moves it to
        // its own row.
        rows->MoveTo(record + 1, status);
        if (nCol == 0) {
            filled = FALSE;
            if (status == AD_ROW_OK) {
                CString activity;
                ROWCOL activityCol = 0;
                // The activity mark is tried first, so a row of the current activity shows "A"
                // even if it also has a mastership. The comparison ignores case, and an empty
                // activity value matches nothing.
                if (CanSetCurrentActivity() && !m_activityValue.IsEmpty() &&
                    FindColumn(m_activityField, activityCol) &&
                    rows->GetColumnText(GetFieldFromCol(activityCol) + 1, activity, 0) &&
                    activity.CompareNoCase(m_activityValue) == 0) {
                    text = L"A";
                    filled = TRUE;
                } else if (document->GetVlmrMastershipColumn() != -1) {
                    AdSessionPtr session = GetSession();
                    AdReplica *local = session ? session->GetLocalReplica() : nullptr;
                    // A mastership column without a local replica cannot be judged; the exception
                    // ends in the handler below, like any other failing cell.
                    if (local == nullptr)
                        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"pLocalReplica != 0", kCheckSource,
                                         337);
                    CString master;
                    rows->GetColumnText(document->GetVlmrMastershipColumn(), master, 0);
                    // "+" marks a record mastered by the local replica and "-" one mastered
                    // anywhere else; the names must match in case too.
                    text = master == local->GetName() ? L"+" : L"-";
                    filled = TRUE;
                }
            }
        } else if (status == AD_ROW_DELETED) {
            CString label;
            rows->GetColumnLabel(label, field + 1);
            // A deleted row shows the notice in each column except "dbid", which stays empty and
            // is not disabled here.
            if (label.CompareNoCase(L"dbid") != 0) {
                text = DeskpanesText(1667);
                style.SetEnabled(FALSE);
            }
        } else if (status == AD_ROW_OK) {
            const long column = field + 1;
            rows->GetColumnText(column, text, 0);
            switch (rows->GetColumnType(column)) {
            case 1: {
                bool history = false;
                for (INT_PTR i = 0; i < document->GetHistoryColumn().GetSize(); ++i)
                    history = history || document->GetHistoryColumn()[i] == column;
                // A history column holds several parts divided by tabs. The first is dropped and
                // the rest are joined, so "7<tab>Submit<tab>Opened" is shown as "Submit; Opened".
                // Without a tab the text stays as it is.
                if (history && text.Find(L'\t') >= 0) {
                    text = text.Mid(text.Find(L'\t') + 1);
                    text.Replace(L"\t", L"; ");
                } else {
                    text.Replace(L'\t', L' ');
                }
                break;
            }
            case 2:
                text = LongTextCell(std::move(text));
                break;
            case 5: {
                // The one date form of the desktop: the user's locale.
                COleDateTime when;
                // A text that cannot be read as a date is shown unchanged.
                if (when.ParseDateTime(text, 0, LANG_USER_DEFAULT))
                    text = when.Format(0, LANG_USER_DEFAULT);
                break;
            }
            default:
                break;
            }
        }
        s_cellFailureReported = false;
    } catch (CException *caught) {
        // Nothing is reported while at most the first record has been seen. An exception that is
        // not reported has to be deleted here, as MFC's are caught by pointer.
        if (!s_cellFailureReported && browse != nullptr && browse->m_nLastRecordSeen > 0) {
            s_cellFailureReported = true;
            deskpanes::ReportCaught(caught);
        } else {
            caught->Delete();
        }
    }
    // A row header without a mark gives FALSE. A data cell that failed still gives TRUE, with
    // whatever text it had by then.
    if (!filled)
        return FALSE;
    style.SetValue(std::move(text));
    return TRUE;
}

BOOL CGridView::GetStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, GXModifyType mt,
                               int nType) {
    if (GetDocument() == nullptr)
        return FALSE;
    // The base fills the style first, so that the control and background set below win. Headers
    // and printed cells keep what the base gave.
    BOOL any = CGXBrowserView::GetStyleRowCol(nRow, nCol, style, mt, nType);
    if (nRow == 0 || nCol == 0 || IsPrinting())
        return any;
    style.SetControl(kGridStaticControlId);
    if (m_aggregated)
        style.SetInterior(m_chartDataBackground);
    return TRUE;
}

BOOL CGridView::OnFlushRecord(ROWCOL nRow, CString *ps) {
    try {
        return CGXBrowserView::OnFlushRecord(nRow, ps);
    } catch (CException *caught) {
        // Without a string to clear, the exception goes on to the caller; otherwise the caller
        // gets an empty string and FALSE.
        if (ps == nullptr)
            throw;
        caught->Delete();
        ps->Empty();
        return FALSE;
    }
}

// The grid never writes: edits have nowhere to go.
void CGridView::OnFlushCellValue(ROWCOL, ROWCOL, LPCTSTR) {}
void CGridView::OnFillCache() {}
void CGridView::SetModifiedFlag(BOOL) {}

BOOL CGridView::OnLeftCell(ROWCOL nRow, ROWCOL nCol, ROWCOL nNewRow, ROWCOL nNewCol) {
    return CGXBrowserView::OnLeftCell(nRow, nCol, nNewRow, nNewCol);
}

void CGridView::OnMovedCurrentCell(ROWCOL nRow, ROWCOL nCol) {
    // Row 0 is the header, so the last data row is remembered when the current cell moves there.
    if (nRow != 0)
        m_currentRow = nRow;
    CGXBrowserView::OnMovedCurrentCell(nRow, nCol);
}

// ---- counts and the item ----

LRESULT CGridView::OnSetCounts(WPARAM, LPARAM) {
    CGridDoc *document = GetDocument();
    if (document == nullptr)
        return 0;
    CCmdTarget *item = document->GetTreeQuery();
    AdResultSetPtr rows = document->GetResultSet();
    if (item == nullptr)
        return 0;
    if (!rows) {
        item->OnCmdMsg(UM_RECORDCOUNT, 0, nullptr, nullptr);
        item->OnCmdMsg(UM_RECORDSELECTION, 0, nullptr, nullptr);
        return 0;
    }
    if (CGXBrowseParam *browse = GetBrowseParam()) {
        long count = 0;
        if (m_pAgingGrid != nullptr)
            count = m_pAgingGrid->GetSetCount() * m_pAgingGrid->GetPointCount();
        else if (rows->GetState() != AD_RESULT_STATE_LOST) {
            count = rows->GetRowCount();
            // -1 means that the result does not know its size, so the rows seen so far are
            // counted: last record 9 gives 10. A lost result reports 0.
            if (count == -1)
                count = browse->m_nLastRecordSeen + 1;
        }
        item->OnCmdMsg(UM_RECORDCOUNT, 1, reinterpret_cast<void *>(static_cast<INT_PTR>(count)),
                       nullptr);
    } else {
        item->OnCmdMsg(UM_RECORDCOUNT, 0, nullptr, nullptr);
    }
    if (IsMultipleSelection(nullptr))
        item->OnCmdMsg(UM_RECORDSELECTION, 0, nullptr, nullptr);
    return 0;
}

LRESULT CGridView::OnGetRowCountMessage(WPARAM, LPARAM lParam) {
    // The answer goes to the int whose address the sender passes, not into the return value, so
    // that int must still exist when the message is handled.
    if (int *count = reinterpret_cast<int *>(lParam))
        *count = static_cast<int>(GetRowCount());
    return 0;
}

LRESULT CGridView::OnClearRowSel(WPARAM wParam, LPARAM) {
    const ROWCOL row = static_cast<ROWCOL>(wParam);
    // A row beyond the grid is ignored. The range starts at column 0, so the row header is
    // deselected with its cells.
    if (row <= GetRowCount())
        SelectRange(CGXRange(row, 0, row, GetColCount()), FALSE, TRUE);
    return 0;
}

LRESULT CGridView::OnUpdateRow(WPARAM, LPARAM) { return 0; }

void CGridView::OnDestroy() {
    // The host clears its counts when the last result window goes.
    CGridDoc *document = GetDocument();
    CWinApp *app = AfxGetApp();
    if (document != nullptr && app != nullptr && document->GetTreeQuery() != nullptr) {
        // Documents of all templates are counted, so any other open document, whatever its kind,
        // keeps the item's counts.
        int documents = 0;
        bool ours = false;
        POSITION templates = app->GetFirstDocTemplatePosition();
        while (templates != nullptr) {
            CDocTemplate *docTemplate = app->GetNextDocTemplate(templates);
            POSITION position = docTemplate->GetFirstDocPosition();
            while (position != nullptr) {
                CDocument *open = docTemplate->GetNextDoc(position);
                ++documents;
                ours = ours || open == document;
            }
        }
        if (documents == 1 && ours) {
            document->GetTreeQuery()->OnCmdMsg(UM_RECORDCOUNT, 0, nullptr, nullptr);
            document->GetTreeQuery()->OnCmdMsg(UM_RECORDSELECTION, 0, nullptr, nullptr);
        }
    }
    // The base comes last, since the document and its item are still used above.
    CGXBrowserView::OnDestroy();
}
