// The result grid's export to a text file, record printing through a report format, and the
// values of an aging grid.
#include "CAgingResultGrid.h"
#include "CGridExport.h"
#include "CGridView.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CCReport.h>
#include <lumarc/mfc/wait_cursor.h>
#include <lumarc/ReplacingFile.h>
#include <lumarc/text.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The export file as the grid kit writes it: the bytes go to a temporary beside the target, which
// replaces the target only once the export is complete.
class CExportFile : public CFile {
public:
    explicit CExportFile(const CString &path) : m_file(lumarc::text::ToUtf8(path.GetString())) {
        m_strFileName = path;
    }
    int Open() { return m_file.Open(); }
    void Write(const void *buffer, UINT count) override {
        if (const int error = m_file.Write(buffer, count); error != 0)
            CFileException::ThrowErrno(error, m_strFileName);
    }
    int Commit() { return m_file.Commit(); }

private:
    lumarc::files::ReplacingFile m_file;
};

// The proposed export file name: the query's path name up to its first "." or "*", trimmed,
// followed by ".txt".
CString ProposedExportName(const CString &queryPath) {
    const int stop = queryPath.FindOneOf(L".*");
    CString name = stop >= 0 ? queryPath.Left(stop) : queryPath;
    name.Trim();
    return name + L".txt";
}

// The grid kit's list of selected rows: every row that holds a selected cell, else the current
// cell's row.
ROWCOL SelectedRows(CGridView &view, CRowColArray &rows) {
    return view.GetSelectedRows(rows, FALSE, TRUE);
}

// The rows choice the dialogs start with: all rows (1) unless several rows are selected.
int PresetRowsChoice(ROWCOL selected) { return selected <= 1 ? 1 : 0; }

void ShowFileMessage(UINT id, const CString &path, const wchar_t *detail = nullptr) {
    CString message;
    if (detail == nullptr)
        AfxFormatString1(message, id, path);
    else
        AfxFormatString2(message, id, path, detail);
    AfxMessageBox(message, MB_OK);
}

} // namespace

void CGridView::OnFileExport() {
    CGridExport dialog(this);
    CRowColArray selected;
    const ROWCOL selectedCount = SelectedRows(*this, selected);
    dialog.m_nRows = PresetRowsChoice(selectedCount);
    CGridDoc *document = GetDocument();
    dialog.m_strFileName =
        ProposedExportName(document != nullptr ? document->GetQueryPathName() : CString());
    if (dialog.DoModal() != IDOK)
        return;
    if (dialog.m_nRows == 0 && selectedCount == 0) {
        AfxMessageBox(IDS_NO_ROWS_SELECTED, MB_OK);
        return;
    }
    const CString path = dialog.m_strFileName;
    CExportFile file(path);
    // Whatever keeps the file from being made - no such folder, a file the person may not write,
    // a folder, a FIFO or a device at the path - the export's own message names the file.
    if (file.Open() != 0) {
        ShowFileMessage(IDS_FILE_NOT_OPENED, path);
        return;
    }
    CWaitCursor wait;
    const BOOL written = DeskpanesReported<BOOL>(
        [&] {
            static const unsigned char byteOrderMark[] = {0xFF, 0xFE};
            file.Write(byteOrderMark, sizeof byteOrderMark);
            GetParam()->SetTextSeparator(dialog.m_strDelimiter);
            if (dialog.m_nRows == 1) {
                OnTestGridDimension(GX_MAXROWCOL, GetColCount());
                // A walk that was cancelled or lost its result leaves the end unknown: a file
                // without the rest of the rows is not written at all.
                AdResultSetPtr rows = document != nullptr ? document->GetResultSet() : nullptr;
                if (rows != nullptr &&
                    (rows->GetState() == AD_RESULT_STATE_LOST || rows->GetRowCount() < 0)) {
                    ShowFileMessage(IDS_GRID_EXPORT_INCOMPLETE, path);
                    return FALSE;
                }
                CopyTextToFile(file, CGXRange(0, 1, GetRowCount(), GetColCount()));
                return TRUE;
            }
            if (selected[0] != 0)
                CopyTextToFile(file, CGXRange(0, 1, 0, GetColCount()));
            for (INT_PTR i = 0; i < selected.GetSize(); ++i)
                CopyTextToFile(file, CGXRange(selected[i], 1, selected[i], GetColCount()));
            return TRUE;
        },
        IDS_GRID_EXPORT_FAILED);
    if (!written)
        return;
    if (const int error = file.Commit(); error != 0)
        ShowFileMessage(IDS_GRID_EXPORT_NOT_REPLACED, path,
                        lumarc::text::FromUtf8(std::strerror(error)).c_str());
}

void CGridView::OnFileCRPrintrecords() {
    CGridDoc *document = GetDocument();
    if (document == nullptr)
        return;
    AdEntityDef *entityDef = document->GetEntityDef();
    const CString entityDefName = document->GetEntityName();
    AdSessionPtr session = GetSession();
    CSelectFormat dialog(session, entityDef, this);
    CRowColArray selected;
    const ROWCOL selectedCount = SelectedRows(*this, selected);
    dialog.m_nRows = PresetRowsChoice(selectedCount);
    if (dialog.DoModal() != IDOK || dialog.m_lFormatDbId == 0)
        return;
    if (dialog.m_nRows == 0 && selectedCount == 0) {
        AfxMessageBox(IDS_NO_ROWS_SELECTED, MB_OK);
        return;
    }
    CWaitCursor wait;
    AdQueryDefPtr query;
    if (dialog.m_nRows == 1) {
        query = document->GetQueryDef();
    } else {
        query =
            DeskpanesReported<AdQueryDefPtr>([&] { return BuildQueryDef(session, entityDef, 0); });
        if (!query) {
            AfxMessageBox(IDS_SUBSET_QUERY_FAILED, MB_OK);
            return;
        }
        // The header row holds no record: only data rows restrict the query.
        CDWordArray rows;
        for (INT_PTR i = 0; i < selected.GetSize(); ++i)
            if (selected[i] > 0)
                rows.Add(selected[i]);
        const BOOL restricted = DeskpanesReported<BOOL>([&] {
            CUtils(session).AddFieldToQuery(query, L"id");
            return PutIDsInQuery(query, &rows, static_cast<int>(rows.GetSize()));
        });
        if (!restricted) {
            AfxMessageBox(IDS_SUBSET_QUERY_FAILED, MB_OK);
            return;
        }
    }
    std::unique_ptr<CCReport> report = DeskpanesReported<std::unique_ptr<CCReport>>([&] {
        auto built = std::make_unique<CCReport>();
        built->Initialize(L"Runtime Report", dialog.m_lFormatDbId, 0);
        built->SetEntityDefName(entityDefName);
        built->SetQueryDef(query);
        built->SetReportFormatPath(GetBucketPathFromID(session, built->GetReportFormatID()));
        built->SetQueryDefPath(document->GetQueryPathName());
        return built;
    });
    CCmdTarget *item = document->GetTreeQuery();
    if (report == nullptr || item == nullptr)
        return;
    // The item runs the report and owns it from here on.
    item->OnCmdMsg(UM_RUNTEMPREPORT, reinterpret_cast<INT_PTR>(report.release()),
                   const_cast<wchar_t *>(L"Runtime Report"), nullptr);
}

BOOL CGridView::PutIDsInQuery(AdQueryDefPtr query, CDWordArray *rows, int count) {
    if (!query || rows == nullptr || count <= 0 || count > rows->GetSize())
        return FALSE;
    ROWCOL column = 0;
    const wchar_t *field = L"id";
    if (!FindColumn(field, column)) {
        field = L"dbid";
        if (!FindColumn(field, column)) {
            AfxMessageBox(IDS_NO_RECORD_ID, MB_OK);
            return FALSE;
        }
    }
    query->SetFilterStyle(2);
    AdFilterNode *top = query->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
    AdFieldFilter *filter =
        query->BuildFilter(top, field, AD_COMP_OP_IN, GetValueRowCol((*rows)[0], column), 0);
    for (int i = 1; i < count; ++i)
        filter->AddValue(GetValueRowCol((*rows)[i], column));
    return TRUE;
}

BOOL CGridView::GetAgingValue(int kind, int point, int set, CString &value) {
    CAgingResultGrid *aging = m_pAgingGrid;
    if (aging == nullptr || set < 0 || set >= aging->GetSetCount() || point < 0 ||
        point >= aging->GetPointCount())
        return FALSE;
    switch (kind) {
    case 0:
        if (point >= aging->GetPointLabels()->GetSize())
            return FALSE;
        value = aging->GetPointLabels()->GetAt(point);
        return TRUE;
    case 1: {
        // A hole in the data (no count) shows as an empty cell.
        const double count = XrtDataGetYElement(aging->GetData(), set, point);
        if (std::isfinite(count) && std::fabs(count) < INT_MAX && count != XRT_HUGE_VAL)
            value.Format(L"%d", static_cast<int>(count));
        else
            value.Empty();
        return TRUE;
    }
    case 2:
    case 3: {
        if (set >= aging->GetSetLabels()->GetSize())
            return FALSE;
        const CString &label = aging->GetSetLabels()->GetAt(set);
        const int split = label.Find(L';');
        if (kind == 2)
            value = split >= 0 ? label.Left(split) : label;
        else
            value = split >= 0 ? label.Mid(split + 1) : CString();
        return TRUE;
    }
    default:
        return FALSE;
    }
}
