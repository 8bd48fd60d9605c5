// Grid rows and their records: keys of a row, the row of a record, the current row and the
// selection the host hears of, the record form, keys and mouse, and the activity mark.
#include "CGridView.h"
#include "CPFormDoc.h"
#include "CPFormView.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdEntity.h>
#include <AdFieldDef.h>
#include <lumarc/mfc/wait_cursor.h>

namespace {

// Tells the document's item; the item relays what the host needs. A pointer passed here lives in
// the view and is read during the call (the item sends, never posts, it on).
void TellItem(CGridView &view, UINT id, INT_PTR code, void *extra) {
    CGridDoc *document = view.GetDocument();
    CCmdTarget *item = document != nullptr ? document->GetTreeQuery() : nullptr;
    // Without a document or a tree item the message is dropped silently; callers get no result
    // back and can't tell.
    if (item != nullptr)
        item->OnCmdMsg(id, code, extra, nullptr);
}

// Gives a null pointer both when the view has no document and when the document has no result, so
// callers need a single test for the two cases.
AdResultSetPtr ResultOf(CGridView &view) {
    CGridDoc *document = view.GetDocument();
    return document != nullptr ? document->GetResultSet() : AdResultSetPtr();
}

// The document's record form, when it has one.
CPFormView *FormViewOf(CGridView &view) {
    CGridDoc *document = view.GetDocument();
    return document != nullptr
               ? static_cast<CPFormView *>(document->GetView(RUNTIME_CLASS(CPFormView)))
               : nullptr;
}

// The result column of a query field: the dbid column a definition puts first is not among the
// field positions.
long ResultColumnOf(const AdQueryDef &query, const AdQueryFieldDef *field) {
    const int position = query.GetResultPositionByField(field);
    // With dbid first, field position 3 is result column 4; otherwise it is column 3. A position
    // of 0 or less gives 0, which callers take as "not in the result".
    return position > 0 ? position + (query.GetDbIdFirst() ? 1 : 0) : 0;
}

// The inverse of ResultColumnOf: with dbid first, column 4 gives the field at position 3, while
// column 1 gives position 0 and so nullptr, since the leading dbid has no query field.
const AdQueryFieldDef *FieldAtResultColumn(const AdQueryDef &query, long column) {
    const long position = column - (query.GetDbIdFirst() ? 1 : 0);
    return position > 0 ? query.GetFieldByResultPosition(static_cast<int>(position)) : nullptr;
}

// The first result column whose label is one of `labels` (without case); 0 when none. `found`
// gets the label as written in `labels`.
long ResultColumnLabelled(const AdResultSet &rows, std::initializer_list<const wchar_t *> labels,
                          CString *found = nullptr) {
    // Columns form the outer loop, so the order of the columns decides and not the order of
    // `labels`: for {dbid, ID} and a result whose columns are ID, dbid, the answer is column 1.
    for (long column = 1; column <= rows.GetColumnCount(); ++column) {
        const CString label = rows.GetColumnLabel(column);
        for (const wchar_t *wanted : labels) {
            if (label.CompareNoCase(wanted) == 0) {
                if (found != nullptr)
                    *found = wanted;
                return column;
            }
        }
    }
    return 0;
}

// A row's key from the result column `column` (0: none) into `key`; without the column, or when
// the result has lost its connection, the text of the grid's top-left cell (empty). TRUE when
// the result was read.
BOOL ReadResultKey(CGridView &view, CGridDoc &document, AdResultSet &rows, ROWCOL row, long column,
                   CString &key) {
    // A lost result is reported to the document only when there was a column to read; a result
    // that merely lacks the column is not reported as stale.
    if (column == 0 || rows.GetState() == AD_RESULT_STATE_LOST) {
        if (column != 0)
            document.ResultSetStale(&view);
        key = view.GetValueRowCol(0, 0);
        return FALSE;
    }
    int status = AD_ROW_NONE;
    // Records from GetRecordFromRow count from 0 and result rows from 1, hence the + 1. The move
    // changes the result set's shared cursor, so a caller can't rely on its earlier position.
    rows.MoveTo(view.GetRecordFromRow(row) + 1, status);
    rows.GetColumnText(column, key);
    return TRUE;
}

// The high bit of GetKeyState says the key is down; the low bit is the toggle state and is masked
// out.
BOOL ModifierHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// The last keys read from a result set; a reference handed out stays valid until the next read.
CString &LastKey() {
    // One string serves all views: a second GetIDfromRow call, on whatever view, overwrites the
    // text behind a reference returned earlier. Copy the key if it must outlive the next call.
    static CString key;
    return key;
}

// Kept apart from LastKey so that GetDBIDfromRow does not overwrite a key still held from
// GetIDfromRow.
CString &LastDbId() {
    static CString dbid;
    return dbid;
}

// Locks the grid's drawing while a record form loads and unlocks it afterwards.
class GridUpdateLock {
public:
    // The previous lock state is remembered rather than assumed unlocked, so a lock taken while
    // the grid is already locked leaves it locked when it ends.
    explicit GridUpdateLock(CGridView &view) : m_view(view), m_previous(view.LockUpdate(TRUE)) {}
    ~GridUpdateLock() { m_view.LockUpdate(m_previous); }
    GridUpdateLock(const GridUpdateLock &) = delete;
    GridUpdateLock &operator=(const GridUpdateLock &) = delete;

private:
    CGridView &m_view;
    BOOL m_previous;
};

// Writes the committed record's values into its row of the result; FALSE when the row was not
// found. A failure in one column leaves that column's text as it was.
BOOL RefreshRowFromRecord(CGridView &view, AdEntityPtr record) {
    // Finds the row by walking the result for the record's dbid, then writes field by field into
    // the row the cursor stopped on. Needs a dbid column in the result and a connection that isn't
    // lost.
    AdResultSetPtr rows = ResultOf(view);
    if (!rows || !record || rows->GetState() == AD_RESULT_STATE_LOST)
        return FALSE;
    const CString dbid = DeskpanesSilent<CString>([&] {
        AdFieldInfoPtr info = record->GetFieldValue(L"dbid");
        return info ? info->GetValue() : CString();
    });
    if (dbid.IsEmpty())
        return FALSE;
    const long dbidColumn = ResultColumnLabelled(*rows, {L"dbid"});
    if (dbidColumn == 0)
        return FALSE;
    const BOOL found = DeskpanesSilent<BOOL>([&] {
        int status = AD_ROW_NONE;
        // A deleted row does not end the walk but can't match either; a status other than OK or
        // deleted ends it as not found.
        for (rows->MoveTo(1, status); status == AD_ROW_OK || status == AD_ROW_DELETED;
             rows->MoveNext(status)) {
            CString text;
            // Returning here leaves the cursor on the matching row. The SetColumnText calls below
            // write to that row, so nothing between may move the cursor.
            if (status == AD_ROW_OK && rows->GetColumnText(dbidColumn, text) && text == dbid)
                return TRUE;
        }
        return FALSE;
    });
    if (!found)
        return FALSE;
    AdQueryDefPtr query = rows->GetQueryDef();
    for (long column = 1; column <= rows->GetColumnCount(); ++column) {
        // Columns without a query field, such as a leading dbid, are skipped; the dbid identifies
        // the row and is not rewritten.
        const AdQueryFieldDef *field = query ? FieldAtResultColumn(*query, column) : nullptr;
        if (field == nullptr || field->GetFieldPath() == nullptr)
            continue;
        // Each column has its own guarded call, so one field that fails does not keep the later
        // ones from being written.
        DeskpanesSilent<void>([&] {
            AdFieldInfoPtr info = record->GetFieldValue(field->GetFieldPath()->GetName());
            if (info && info->GetValueStatus() == AD_HAS_VALUE) {
                const CString value = info->GetValue();
                rows->SetColumnText(column, &value);
            }
        });
    }
    view.Redraw();
    return TRUE;
}

} // namespace

// ---- keys of rows and rows of keys ----

BOOL CGridView::FindColumn(const wchar_t *name, ROWCOL &column) {
    // Compares the header texts in row 0 without case, starting at column 1 because column 0 holds
    // the row headers. The first match wins, and `column` is left untouched when nothing matches.
    if (name == nullptr)
        return FALSE;
    const ROWCOL count = GetColCount();
    for (ROWCOL col = 1; col <= count; ++col) {
        if (GetValueRowCol(0, col).CompareNoCase(name) == 0) {
            column = col;
            return TRUE;
        }
    }
    return FALSE;
}

// Finds the row's key in two stages: first from a key column shown in the grid, then from the
// result set's own columns. Also fills `entityDefName` with the row's record type. The key is
// empty for row 0 or when there is no document or result; the returned reference is to the string
// in LastKey.
const CString &CGridView::GetIDfromRow(ROWCOL row, CString &entityDefName, const wchar_t *preferred,
                                       CString *keyField, ROWCOL *column) {
    CString &key = LastKey();
    key.Empty();
    CGridDoc *document = GetDocument();
    AdResultSetPtr rows = ResultOf(*this);
    if (document == nullptr || !rows || row == 0)
        return key;
    // The type is read before the key, and a failure here ends the method with an empty key, so no
    // key is returned without its record type having been looked up.
    const BOOL placed = DeskpanesReported<BOOL>([&] {
        int status = AD_ROW_NONE;
        rows->MoveTo(GetRecordFromRow(row) + 1, status);
        // The query's record type, not the one the record form shows: a family's rows name
        // their own types.
        AdEntityDef *entityDef = document->CQueryDoc::GetEntityDef();
        if (entityDef != nullptr && entityDef->IsFamily())
            rows->GetRowEntityDefName(entityDefName);
        else
            entityDefName = document->GetEntityName();
        return TRUE;
    });
    if (!placed)
        return key;
    const wchar_t *const defaults[] = {L"dbid", L"ID"};
    // Without `preferred` the grid is searched for dbid and then ID. With it, that one name is
    // tried and the loop stops, since a second pass would repeat the same search.
    for (const wchar_t *name : defaults) {
        const wchar_t *wanted = preferred != nullptr ? preferred : name;
        ROWCOL col = 0;
        if (FindColumn(wanted, col)) {
            if (keyField != nullptr)
                *keyField = wanted;
            // `column` is set only when the key comes from a grid column; a key read from the
            // result below leaves it as the caller had it.
            if (column != nullptr)
                *column = col;
            key = GetValueRowCol(row, col);
            return key;
        }
        if (preferred != nullptr)
            break;
    }
    CString label;
    // This fallback looks for dbid or ID even when `preferred` was given, so `keyField` can come
    // back with a different name from the one asked for.
    const long keyColumn = ResultColumnLabelled(*rows, {L"dbid", L"ID"}, &label);
    if (ReadResultKey(*this, *document, *rows, row, keyColumn, key) && keyField != nullptr)
        *keyField = label;
    return key;
}

// Like GetIDfromRow but restricted to dbid, and it asks the row itself for its record type whether
// or not the query is on a family. The reference returned is to the string in LastDbId.
const CString &CGridView::GetDBIDfromRow(ROWCOL row, CString &entityDefName, ROWCOL *column) {
    CString &dbid = LastDbId();
    dbid.Empty();
    CGridDoc *document = GetDocument();
    AdResultSetPtr rows = ResultOf(*this);
    if (document == nullptr || !rows || row == 0)
        return dbid;
    const BOOL named = DeskpanesSilent<BOOL>([&] {
        int status = AD_ROW_NONE;
        rows->MoveTo(GetRecordFromRow(row) + 1, status);
        rows->GetRowEntityDefName(entityDefName);
        return !entityDefName.IsEmpty();
    });
    // An unreadable type does not stop the lookup: the person is told, and the document's record
    // type stands in for the row's.
    if (!named) {
        AfxMessageBox(IDS_ROW_TYPE_UNREADABLE, MB_OK);
        entityDefName = document->GetEntityName();
    }
    ROWCOL col = 0;
    if (FindColumn(L"dbid", col)) {
        if (column != nullptr)
            *column = col;
        dbid = GetValueRowCol(row, col);
        return dbid;
    }
    const long dbidColumn = ResultColumnLabelled(*rows, {L"dbid"});
    ReadResultKey(*this, *document, *rows, row, dbidColumn, dbid);
    return dbid;
}

long CGridView::GetRowByDBID(const CString &value, const wchar_t *columnName) {
    ROWCOL col = 0;
    // A null or empty column name means dbid.
    const wchar_t *name = columnName != nullptr && *columnName != 0 ? columnName : L"dbid";
    if (!FindColumn(name, col))
        return -1;
    // Only the rows fetched so far: a search never reads the rest of the result.
    const ROWCOL count = GetRowCount();
    // Starts at 1 to pass over the header row. The comparison ignores case and the first matching
    // row is returned; -1 means no such row or no such column.
    for (ROWCOL row = 1; row <= count; ++row)
        if (GetValueRowCol(row, col).CompareNoCase(value) == 0)
            return static_cast<long>(row);
    return -1;
}

BOOL CGridView::ShowRowByDBID(const CString &value, const wchar_t *columnName) {
    const long row = GetRowByDBID(value, columnName);
    // When the value is not found the selection is cleared, but the current cell stays where it
    // was and the host is not told.
    if (row <= 0) {
        SetSelection(0);
        return FALSE;
    }
    SetCurrentRow(static_cast<ROWCOL>(row), 1);
    Redraw();
    return TRUE;
}

// ---- the current row and the selection the host hears of ----

void CGridView::SetCurrentRow(ROWCOL row, ROWCOL col) {
    // The cell is made current first, then the old selection is cleared and the whole row
    // selected, so that exactly this row is marked when the host hears of it.
    SetCurrentCell(row, col, GX_SCROLLINVIEW | GX_UPDATENOW);
    SetSelection(0);
    SelectRange(CGXRange().SetRows(row), TRUE);
    if (!ResultOf(*this))
        return;
    // `info` points into the view's m_selectionInfo, or is null for row 0. It holds until the next
    // PrepareSelectionInfo, which is enough because TellItem's call is finished before this method
    // returns.
    CRecordSelectionInfo *info = PrepareSelectionInfo(static_cast<long>(row));
    TellItem(*this, UM_RECORDSELECTION, reinterpret_cast<INT_PTR>(info), nullptr);
}

CRecordSelectionInfo *CGridView::PrepareSelectionInfo(long row) {
    // Cleared before the row is checked, so a call with row 0 leaves no values of an earlier row
    // behind.
    m_selectionInfo.Clear();
    if (row <= 0)
        return nullptr;
    m_selectionInfo.m_row = row;
    m_selectionInfo.m_keyValue =
        GetIDfromRow(static_cast<ROWCOL>(row), m_selectionInfo.m_entityDefName, nullptr,
                     &m_selectionInfo.m_keyField, nullptr);
    // A key field is reported only together with a key.
    if (m_selectionInfo.m_keyValue.IsEmpty())
        m_selectionInfo.m_keyField.Empty();
    // Stays empty when the query does not show a Headline field.
    m_selectionInfo.m_headline = GetValueFromResultSet(row, L"Headline");
    return &m_selectionInfo;
}

CString CGridView::GetValueFromResultSet(long row, const wchar_t *fieldPath) {
    CGridDoc *document = GetDocument();
    AdResultSetPtr rows = ResultOf(*this);
    if (document == nullptr || !rows || fieldPath == nullptr)
        return CString();
    // The connection is checked before the query is used; a lost result is reported to the
    // document and the caller gets an empty string.
    if (rows->GetState() == AD_RESULT_STATE_LOST) {
        document->ResultSetStale(this);
        return CString();
    }
    AdQueryDefPtr query = rows->GetQueryDef();
    if (!query)
        return CString();
    // Looks the field up by its path name, not by its column label, so a renamed column is still
    // found. A position that fails to give a text is passed over and the search goes on.
    for (int position = 1; position <= query->GetFieldCount(); ++position) {
        CString text;
        const BOOL found = DeskpanesSilent<BOOL>([&] {
            const AdQueryFieldDef *field = query->GetField(position);
            // Fields that the query uses without showing them are skipped.
            if (field == nullptr || field->GetFieldPath() == nullptr || !field->GetIsShown() ||
                field->GetFieldPath()->GetName().CompareNoCase(fieldPath) != 0)
                return FALSE;
            const long column = ResultColumnOf(*query, field);
            if (column <= 0)
                return FALSE;
            int status = AD_ROW_NONE;
            rows->MoveTo(GetRecordFromRow(static_cast<ROWCOL>(row)) + 1, status);
            return status == AD_ROW_OK && rows->GetColumnText(column, text) ? TRUE : FALSE;
        });
        if (found)
            return text;
    }
    return CString();
}

BOOL CGridView::IsMultipleSelection(CDWordArray *rows) {
    if (!ResultOf(*this))
        return FALSE;
    CRowColArray selected;
    // Takes whole selected rows, without falling back to the current cell's row; the flags are the
    // reverse of those in RetrieveCurrentActivityValue.
    GetSelectedRows(selected, TRUE, FALSE);
    // `rows` is filled before the answer is worked out, so the caller has the list even when the
    // answer is FALSE for a single row or a missing key column. Without a result it is left
    // untouched.
    if (rows != nullptr) {
        rows->RemoveAll();
        for (INT_PTR i = 0; i < selected.GetSize(); ++i)
            rows->Add(selected[i]);
    }
    ROWCOL col = 0;
    // Several rows count only if the grid shows a dbid or id column to identify their records by.
    return selected.GetSize() > 1 && (FindColumn(L"dbid", col) || FindColumn(L"id", col));
}

// ---- the record form ----

BOOL CGridView::DisplayForm(ROWCOL row, int readOnly, int reload) {
    CGridDoc *document = GetDocument();
    // 0 means no form could be shown here, which OnOpenForm answers with a read-only attempt.
    if (m_aggregated || document == nullptr || !ResultOf(*this))
        return 0;
    CWaitCursor wait;
    CString entityDefName;
    // A row the grid does not have names no record.
    const CString key = row > 0 && row <= GetRowCount()
                            ? GetIDfromRow(row, entityDefName, nullptr, nullptr, nullptr)
                            : CString();
    // A row without a key or type counts as handled: returning 1 keeps callers from trying again
    // in another mode, though no form is loaded.
    if (key.IsEmpty() || entityDefName.IsEmpty())
        return 1;
    auto *form = DYNAMIC_DOWNCAST(CPFormDoc, document);
    if (form == nullptr)
        return 0;
    // The lock lasts until the form call in the return statement has finished, then the earlier
    // drawing state comes back.
    GridUpdateLock lock(*this);
    return readOnly ? form->DisplayReadOnlyForm(key, entityDefName)
                    : form->DisplayForm(key, entityDefName, reload);
}

LRESULT CGridView::OnDisplayFormMessage(WPARAM wParam, LPARAM lParam) {
    // lParam is the row, with 0 and -1 both standing for row 1; wParam is passed on as `reload`.
    // PreTranslateMessage and OnAfterKey post -1 when there is no earlier or no current row.
    const ROWCOL row = lParam == 0 || lParam == -1 ? 1 : static_cast<ROWCOL>(lParam);
    CWaitCursor wait;
    // If the form refuses, the method ends before the current row is changed or the host is told.
    if (!DisplayForm(row, 0, static_cast<int>(wParam)))
        return 0;
    if (CGridDoc *document = GetDocument())
        document->OnCmdMsg(UM_UPDATETITLE, CN_COMMAND, nullptr, nullptr);
    Redraw();
    SetCurrentCell(row, 0);
    // Focus comes back to the grid after the form has loaded, so the arrow keys go on moving
    // through the rows.
    SetFocus();
    SetCurrentRow(row, 0);
    return 1;
}

LRESULT CGridView::OnFormSetId(WPARAM, LPARAM lParam) {
    const auto *id = reinterpret_cast<const wchar_t *>(lParam);
    m_formRecordId = id != nullptr ? id : L"";
    // Only column 0, the row headers, is redrawn; the data cells do not change.
    RedrawRowCol(CGXRange().SetCols(0));
    return 0;
}

void CGridView::OnOpenForm() {
    ROWCOL row = 0, col = 0;
    if (!GetCurrentCell(row, col) || row == 0 || m_aggregated)
        return;
    // Tries the editable form first and falls back to the read-only one when that returns 0.
    if (!DisplayForm(row, 0, 0))
        DisplayForm(row, 1, 0);
}

void CGridView::OnOpenReadOnlyForm() {
    ROWCOL row = 0, col = 0;
    if (!GetCurrentCell(row, col) || row == 0 || m_aggregated)
        return;
    if (!DisplayForm(row, 1, 0)) {
        if (CFrameWnd *frame = GetParentFrame())
            frame->ActivateFrame();
    }
}

// Moves the grid to the record with this key, first letting the form save a different record it is
// working on. `prompted` becomes 1 only after that prompt was passed; otherwise it keeps the
// caller's value, so set it beforehand.
BOOL CGridView::SelectRecord(const wchar_t *keyField, const wchar_t *keyValue, int &prompted) {
    if (keyValue == nullptr || *keyValue == 0 || GetDocument() == nullptr)
        return 0;
    CPFormView *form = FormViewOf(*this);
    if (form != nullptr && form->GetViewState() != CPFormView::Showing) {
        CString entityDefName, field, value;
        if (form->GetCurrentEntityInfo(entityDefName, field, value, keyField) &&
            value != keyValue) {
            // A refused prompt returns before the row moves, so grid and form stay on the same
            // record.
            if (!form->PromptSaveForm())
                return 0;
            prompted = 1;
        }
    }
    return ShowRowByDBID(keyValue, keyField);
}

// ---- stepping through the rows for the record form ----

namespace {

// Moves the current row to `row` for the record form: the old row's cells are deselected, the
// new row becomes current in the same column and its record is shown.
void StepTo(CGridView &view, ROWCOL row) {
    ROWCOL current = 0, col = 0;
    view.GetCurrentCell(current, col);
    // Sent, not posted: the old row must be deselected before SetCurrentRow selects the new one.
    view.SendMessage(UM_CLEARROWSEL, current, 0);
    if (view.GetRowCount() == 0)
        return;
    // Column 0 or no valid column becomes column 1, so the current cell lands on data and not on
    // the row header.
    view.SetCurrentRow(row, col == 0 || col == GX_INVALID ? 1 : col);
    view.Redraw();
    view.DisplayForm(row, 0, 0);
}

// Gives 0 when there is no current cell. ShowNext then goes to row 1, ShowPrev does nothing, and
// OnAfterKey asks for the first row.
ROWCOL CurrentRowOf(CGridView &view) {
    ROWCOL row = 0, col = 0;
    return view.GetCurrentCell(row, col) ? row : 0;
}

} // namespace

void CGridView::ShowFirst() { StepTo(*this, 1); }

void CGridView::ShowLast() {
    // Rows are fetched as needed, so the grid is asked for a row beyond the end first; only then
    // is GetRowCount the last row and not just the last one fetched so far.
    OnTestGridDimension(GX_MAXROWCOL, GetColCount());
    StepTo(*this, GetRowCount());
}

void CGridView::ShowNext() {
    const ROWCOL current = CurrentRowOf(*this);
    if (GetRowCount() > 0 && current < GetRowCount())
        StepTo(*this, current + 1);
}

void CGridView::ShowPrev() {
    const ROWCOL current = CurrentRowOf(*this);
    if (GetRowCount() > 0 && current >= 2)
        StepTo(*this, current - 1);
}

BOOL CGridView::IsFirstShown() { return IsOnFirstRecord(); }

BOOL CGridView::IsLastShown() {
    if (IsOnLastRecord())
        return TRUE;
    // The walk to the end leaves the kit's end flag down (the count stays open to the kit), yet by
    // then the result set's row count is exact: the last row is known from it.
    CGridDoc *document = GetDocument();
    if (m_pAgingGrid != nullptr || document == nullptr)
        return FALSE;
    AdResultSetPtr rows = document->GetResultSet();
    const ROWCOL current = CurrentRowOf(*this);
    // The count is tested as positive before the cast, because an unknown count is negative and
    // would turn into a huge row number. With 250 rows the answer is TRUE on row 250.
    return rows && rows->GetRowCount() > 0 && current == static_cast<ROWCOL>(rows->GetRowCount())
               ? TRUE
               : FALSE;
}

// ---- keys and mouse ----

BOOL CGridView::PreTranslateMessage(MSG *pMsg) {
    // Messages are posted, not sent, so the grid acts on the key itself before the form follows.
    // Empty and aggregated grids have no record to show and keep the grid's plain handling.
    if (pMsg->message != WM_KEYDOWN || GetRowCount() == 0 || m_aggregated)
        return CGXBrowserView::PreTranslateMessage(pMsg);
    const ROWCOL current = CurrentRowOf(*this);
    switch (pMsg->wParam) {
    case VK_PRIOR:
    case VK_NEXT:
        // Where a page or Ctrl+Home/End jump lands is known only after the grid has moved, so
        // OnAfterKey reads the current row then.
        PostMessage(UM_AFTERKEY, 0, 0);
        break;
    case VK_HOME:
    case VK_END:
        if (ModifierHeld(VK_CONTROL))
            PostMessage(UM_AFTERKEY, 0, 0);
        break;
    case VK_UP:
        // The target is worked out from the row before the move: from row 5 it posts 4, from row 1
        // or none it posts -1, which shows row 1.
        PostMessage(UM_DISPLAYFORM, 0, current <= 1 ? -1 : static_cast<LPARAM>(current - 1));
        break;
    case VK_DOWN:
        // Clamped to the last row: with 20 rows, row 19 and row 20 both post 20.
        PostMessage(UM_DISPLAYFORM, 0,
                    static_cast<LPARAM>(current >= GetRowCount() ? GetRowCount() : current + 1));
        break;
    case VK_LEFT:
    case VK_RIGHT:
        // The current cell never changes column by key.
        return TRUE;
    case VK_DELETE:
        // Delete is swallowed with a beep so that it never reaches the grid.
        MessageBeep(0);
        return TRUE;
    default:
        break;
    }
    return CGXBrowserView::PreTranslateMessage(pMsg);
}

LRESULT CGridView::OnAfterKey(WPARAM, LPARAM) {
    const ROWCOL current = CurrentRowOf(*this);
    PostMessage(UM_DISPLAYFORM, 0, current == 0 ? -1 : static_cast<LPARAM>(current));
    return 0;
}

BOOL CGridView::OnLButtonHitRowCol(ROWCOL nHitRow, ROWCOL nHitCol, ROWCOL nDragRow, ROWCOL nDragCol,
                                   CPoint point, UINT flags, WORD nHitState) {
    // A press only remembers its row; the release decides what it meant. A press on the header row
    // or outside the rows stores 0, so its release does nothing here.
    if (nHitState & GX_HITSTART) {
        m_pressedRow = nHitRow != GX_INVALID && nHitRow > 0 ? nHitRow : 0;
        if (nHitRow == 0 && nHitCol > 0 && nHitCol != GX_INVALID) {
            SetSelection(0);
            SelectRange(CGXRange().SetCols(nHitCol), TRUE);
        }
    } else if ((nHitState & GX_HITEND) && m_pressedRow > 0) {
        const ROWCOL pressed = m_pressedRow;
        m_pressedRow = 0;
        // Released on another row, the drag has marked a range, and a null selection tells the
        // host that there is no single record. On the same row a plain click shows the record,
        // while Shift or Ctrl leaves the form alone.
        if (nDragRow != pressed)
            TellItem(*this, UM_RECORDSELECTION, 0, nullptr);
        else if ((flags & (MK_SHIFT | MK_CONTROL)) == 0)
            PostMessage(UM_DISPLAYFORM, 0, static_cast<LPARAM>(pressed));
    }
    return CGXBrowserView::OnLButtonHitRowCol(nHitRow, nHitCol, nDragRow, nDragCol, point, flags,
                                              nHitState);
}

BOOL CGridView::OnLButtonDblClkRowCol(ROWCOL nRow, ROWCOL nCol, UINT nFlags, CPoint) {
    if (!ResultOf(*this))
        return TRUE;
    // A double click on a column header sorts by that column; the corner cell is let through to
    // the next test, which ignores it.
    if (nRow == 0 && nCol > 0) {
        DoSortByColumn(nCol, 0);
        return TRUE;
    }
    if ((nRow == 0 && nCol == 0) || m_aggregated)
        return TRUE;
    if ((nFlags & (MK_SHIFT | MK_CONTROL)) != 0) {
        DisplayForm(nRow, 1, 0);
        return TRUE;
    }
    // The first click of a plain double click has already asked for the record, so nothing is
    // loaded here; the person is told why the form isn't showing one.
    CPFormView *form = FormViewOf(*this);
    if (form != nullptr && form->GetViewState() != CPFormView::Showing)
        AfxMessageBox(form->GetViewState() == CPFormView::Editing ? IDS_FINISH_EDITING_FIRST
                                                                  : IDS_NO_FORM_FOR_TYPE,
                      MB_OK);
    return TRUE;
}

// ---- a committed record's row ----

void CGridView::UpdateRowFromEntity(AdEntityPtr record) { RefreshRowFromRecord(*this, record); }

BOOL CGridView::OnUpdateRowFromEntityCommand(void *extra) {
    // `extra` points to a smart pointer to the record, not to the record itself. Null gives FALSE.
    auto *record = static_cast<AdEntityPtr *>(extra);
    return record != nullptr && RefreshRowFromRecord(*this, *record);
}

// ---- the activity mark ----

void CGridView::SetActivity(const wchar_t *field, const wchar_t *value) {
    // Either argument may be null, which leaves that part empty; an empty field name turns the
    // command off through CanSetCurrentActivity.
    m_activityField.Empty();
    m_activityValue.Empty();
    if (field != nullptr)
        m_activityField = field;
    if (value != nullptr)
        m_activityValue = value;
    Redraw();
}

BOOL CGridView::CanSetCurrentActivity() { return !m_activityField.IsEmpty(); }

BOOL CGridView::RetrieveCurrentActivityValue(CString &value) {
    CRowColArray selected;
    // Needs exactly one row, which may be just the current cell's row, and not the header. `value`
    // is written only on success.
    if (GetSelectedRows(selected, FALSE, TRUE) != 1 || selected[0] == 0 || m_aggregated ||
        !ResultOf(*this))
        return FALSE;
    ROWCOL col = 0;
    if (!FindColumn(m_activityField, col))
        return FALSE;
    value = GetValueRowCol(selected[0], col);
    return TRUE;
}

void CGridView::OnSetCurrentActivity() {
    CString value;
    if (GetDocument() == nullptr || !RetrieveCurrentActivityValue(value))
        return;
    // Choosing the row that carries the activity switches the activity off.
    if (value.CompareNoCase(m_activityValue) == 0)
        value.Empty();
    // The array holds bare pointers into m_activityField and the local `value`. They are good only
    // during TellItem's call, so a receiver that keeps the texts must copy them.
    const wchar_t *activity[2] = {m_activityField.GetString(), value.GetString()};
    TellItem(*this, UM_SETACTIVITY, 0, activity);
}

void CGridView::OnUpdateSetCurrentActivity(CCmdUI *pCmdUI) {
    if (!CanSetCurrentActivity())
        return;
    CString value;
    // The check mark shows when the chosen row already carries the activity, which is the case
    // where choosing the command switches it off.
    pCmdUI->SetCheck(RetrieveCurrentActivityValue(value) &&
                     value.CompareNoCase(m_activityValue) == 0);
    pCmdUI->Enable(TRUE);
}
