// The "View History" dialog and its grid (see CHistoryDlg.h).
#include "CHistoryDlg.h"

#include "DeskpanesReport.h"

#include <ATLComTime.h>
#include <AdStringList.h>
#include <LMHelp.h>
#include <LMLogFont.h>

namespace {

// Header rows the dialog grows to before the grid scrolls.
constexpr int kMostRowsShown = 9;
// The history field that holds the date and time of an entry.
constexpr INT_PTR kDateField = 1;

// The stored date and time in the desktop's one date form (the locale's); a text that does not
// read as a date stays as stored.
CString LocalDateText(const CString &stored) {
    COleDateTime when;
    if (!when.ParseDateTime(stored, 0, LOCALE_SYSTEM_DEFAULT))
        return stored;
    return when.Format(0, LOCALE_SYSTEM_DEFAULT);
}

} // namespace

BEGIN_MESSAGE_MAP(CHistoryGrid, CGXGridWnd)
END_MESSAGE_MAP()

CHistoryGrid::CHistoryGrid() = default;

CHistoryGrid::~CHistoryGrid() = default;

void CHistoryGrid::Fill() {
    Initialize();
    CStringArray names;
    CStringArray entries;
    if (m_record) {
        // A history that cannot be read is shown as a failure and leaves the grid empty.
        const bool read = DeskpanesReported<bool>([&] {
            m_record->GetHistoryDisplayNameHeader(names);
            if (AdFieldInfoPtr list = m_record->GetHistoryList())
                list->GetValue(entries);
            return true;
        });
        if (!read) {
            names.RemoveAll();
            entries.RemoveAll();
        }
    }

    // Column 0 is the row-header column; it holds field 0, which is never shown.
    const ROWCOL lastCol = names.GetSize() > 0 ? static_cast<ROWCOL>(names.GetSize() - 1) : 0;
    const ROWCOL lastRow = static_cast<ROWCOL>(entries.GetSize());
    SetRowCount(lastRow);
    SetColCount(lastCol);

    for (ROWCOL col = 1; col <= lastCol; ++col)
        SetStyleRange(CGXRange(0, col), CGXStyle().SetValue(names[static_cast<INT_PTR>(col)]));

    CStringArray fields;
    for (ROWCOL row = 1; row <= lastRow; ++row) {
        AdSplitString(entries[static_cast<INT_PTR>(row - 1)], L"\t", fields);
        if (fields.GetSize() > kDateField)
            fields[kDateField] = LocalDateText(fields[kDateField]);
        // Fields beyond the header's names have no column to go to.
        for (INT_PTR field = 0; field < fields.GetSize() && field <= static_cast<INT_PTR>(lastCol);
             ++field) {
            StoreStyleRowCol(
                row, static_cast<ROWCOL>(field),
                CGXStyle().SetValue(fields[field]).SetControl(GX_IDS_CTRL_DEFAULT_STATIC),
                gxOverride);
        }
    }

    LOGFONT logFont{};
    SetupDefaultLogFont(logFont);
    CGXFont font;
    font.SetLogFont(logFont);
    SetStyleRange(CGXRange(0, 0, lastRow, lastCol), CGXStyle().SetFont(font));

    HideCols(0, 0);
    GetParam()->EnableSelection(GX_SELNONE);
    GetParam()->GetProperties()->SetMarkColHeader(FALSE);
    if (lastCol >= 1)
        ResizeColWidthsToFit(CGXRange().SetCols(1, lastCol));

    // The dialog as big as the grid's content, at most kMostRowsShown header rows high; a
    // capped dialog makes room for the vertical scroll bar.
    const int frameWidth = 2 * GetSystemMetrics(SM_CXFRAME);
    const int frameHeight = 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
    int width = CalcSumOfColWidths(0, GetColCount()) + frameWidth;
    int height = CalcSumOfRowHeights(0, GetRowCount()) + frameHeight;
    const int most = kMostRowsShown * GetRowHeight(0) + frameHeight;
    if (height > most) {
        height = most;
        width += GetSystemMetrics(SM_CXVSCROLL);
    }
    if (CWnd *dialog = GetParent())
        dialog->SetWindowPos(nullptr, 0, 0, width + 5, height + 5, SWP_NOMOVE | SWP_NOZORDER);
}

BEGIN_MESSAGE_MAP(CHistoryDlg, CDialog)
ON_WM_SIZE()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CHistoryDlg::CHistoryDlg(CWnd *parent) : CDialog(IDD, parent) {}

CHistoryDlg::~CHistoryDlg() = default;

void CHistoryDlg::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }

BOOL CHistoryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_grid.SubclassDlgItem(IDC_HISTORY_GRID, this);
    if (m_record)
        m_grid.SetEntity(m_record);
    m_grid.Fill();
    return TRUE;
}

void CHistoryDlg::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    if (m_grid.GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    m_grid.MoveWindow(&client, FALSE);
    Invalidate();
}

LRESULT CHistoryDlg::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kHelpTopic);
    return TRUE;
}
