// The browser-grid sample application: a cursor over generated people and a view that fetches
// only what the grid asks for.
#include "grid_sample.h"

#include <lumarc/mfc/window_manager.h>

#include <climits>

namespace gridsample {

namespace {
// Feeds a grid from a generated record source and answers its questions about row counts, cell
// values and editing. The grid's dimension request moves the cursor and raises m_nLastRecordSeen;
// loading a cell moves the cursor again and reads one field. Flushed edits go into the source's
// map, where later reads find them before any generated value. InitInstance must run before
// OpenPeople, which uses its template and sets the record count that the new document reads.
const wchar_t *const kCities[] = {L"Oslo", L"Lima", L"Kyiv", L"Pune", L"Bern"};
}

// ---- PeopleSource ----

const wchar_t *PeopleSource::FieldName(int field) {
    static const wchar_t *const names[kFields] = {L"Id", L"Name", L"Score", L"City"};
    return field >= 0 && field < kFields ? names[field] : L"";
}

bool PeopleSource::MoveTo(long row) {
    // The move is counted before the range check, so a failed probe past the end counts too, and
    // row_ then stays where it was.
    ++moves;
    if (row < 1 || row > count_)
        return false;
    row_ = row;
    return true;
}

// Rows count from 1 and records from 0, hence the subtraction. A MoveTo must have succeeded first,
// as row_ starts at 0.
CString PeopleSource::Column(int field) const { return Expected(row_ - 1, field); }

CString PeopleSource::Expected(long record, int field) const {
    // Looked up with find and count, so that asking about an unedited cell adds no empty entry to
    // the map.
    auto edited = edits.find(record);
    if (edited != edits.end() && edited->second.count(field) != 0)
        return edited->second.at(field);
    CString text;
    switch (field) {
    case 0:
        text.Format(L"%ld", record + 1);
        break;
    // With 100000 records, record 13 gives 13 * 7919 = 102947, which becomes Person 02947.
    case 1:
        // 7919 is prime to every count the tests use, so the names are a permutation.
        text.Format(L"Person %05ld", (record * 7919L) % count_);
        break;
    case 2:
        text.Format(L"%ld", (record * 37L) % 1000L);
        break;
    case 3:
        text = kCities[record % 5];
        break;
    default:
        break;
    }
    return text;
}

// ---- CPeopleDoc ----

IMPLEMENT_DYNCREATE(CPeopleDoc, CDocument)

long CPeopleDoc::nextRecordCount = 100000;

BOOL CPeopleDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    source = std::make_unique<PeopleSource>(nextRecordCount);
    return TRUE;
}

// ---- CPeopleView ----

IMPLEMENT_DYNCREATE(CPeopleView, CGXBrowserView)

BEGIN_MESSAGE_MAP(CPeopleView, CGXBrowserView)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrint)
END_MESSAGE_MAP()

void CPeopleView::OnInitialUpdate() {
    CGXBrowserView::OnInitialUpdate();
    CGXGridParam *param = GetParam();
    // The result grid's browse mode: list-box rows, selection of rows and ranges.
    param->EnableSelection(249);
    param->SetSpecialMode(GX_MODELBOX_MS);
    param->SetActivateCellFlags(0);
    BOOL locked = LockUpdate(TRUE);
    SetColCount(PeopleSource::kFields, GX_NOUPDATE);
    for (ROWCOL col = 1; col <= PeopleSource::kFields; ++col)
        SetValueRange(CGXRange(0, col), PeopleSource::FieldName(static_cast<int>(col) - 1),
                      gxOverride, 0, GX_NOUPDATE);
    LockUpdate(locked);
    Redraw();
}

long CPeopleView::OnGetRecordCount() {
    // As a result grid answers: the Windows LONG maximum while the count is open.
    CGXBrowseParam *browse = GetBrowseParam();
    // Records count from 0, so 9 as the last one seen means a total of 10.
    return browse->m_bEndReached && answersCount ? browse->m_nLastRecordSeen + 1
                                                 : GX_RECORDCOUNT_OPEN;
}

void CPeopleView::OnTestGridDimension(ROWCOL nLastRow, ROWCOL nLastCol) {
    (void)nLastCol;
    dimensionRequests.push_back(nLastRow);
    CGXBrowseParam *browse = GetBrowseParam();
    if (browse->m_bEndReached)
        return;
    // A row of 0x7FFFFFFF or more asks for the end itself; as LONG_MAX it bypasses the single jump
    // below and forces the walk.
    long wanted = nLastRow >= 0x7FFFFFFF ? LONG_MAX : GetRecordFromRow(nLastRow);
    if (browse->m_nLastRecordSeen >= wanted)
        return;
    // One successful move proves that the earlier records exist too, so a jump ahead costs a
    // single move.
    if (wanted != LONG_MAX && Source().MoveTo(wanted + 1)) {
        browse->m_nLastRecordSeen = wanted;
        return;
    }
    // Beyond the rows known: walk to the end, letting the person cancel.
    CGXLongOperation operation;
    operation.SetStatusText(L"Reading rows...");
    // n is the number of records known to exist. With 12 records and 9 the last seen, it starts at
    // 10 and rises to 12; MoveTo(13) then fails and 11 is stored as the last.
    long n = browse->m_nLastRecordSeen + 1;
    while (Source().MoveTo(n + 1)) {
        ++n;
        BOOL aborted = FALSE;
        if (operation.NeedMessages() && !operation.DoMessages(aborted)) {
            operation.SetStatusText(L"Canceled...");
            // Cancelling keeps the progress made but leaves m_bEndReached unset, so a later
            // request for the end walks on from here.
            browse->m_nLastRecordSeen = n - 1;
            ++walksCancelled;
            return;
        }
    }
    browse->m_nLastRecordSeen = n - 1;
    browse->m_bEndReached = TRUE;
}

BOOL CPeopleView::OnLoadCellStyle(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, LPCTSTR existing) {
    // The row header column and calls that bring an existing value move no cursor and count as no
    // load.
    if (nCol == 0 || existing != nullptr)
        return FALSE;
    long record = GetRecordFromRow(nRow);
    if (!Source().MoveTo(record + 1))
        return FALSE;
    ++cellLoads;
    recordsLoaded.insert(record);
    style.SetValue(Source().Column(GetFieldFromCol(nCol)));
    return TRUE;
}

BOOL CPeopleView::GetStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, GXModifyType mt,
                                 int nType) {
    BOOL any = CGXBrowserView::GetStyleRowCol(nRow, nCol, style, mt, nType);
    // Only the names can be edited.
    if (nRow > 0 && nCol == 2) {
        style.SetControl(GX_IDS_CTRL_EDIT);
        any = TRUE;
    }
    return any;
}

BOOL CPeopleView::OnStartEditing(ROWCOL nRow, ROWCOL nCol) {
    editStarts.emplace_back(nRow, nCol);
    return nCol == 2;
}

void CPeopleView::OnModifyCell(ROWCOL nRow, ROWCOL nCol) {
    CString shown;
    GetCurrentCellControl()->GetValue(shown);
    modifications.emplace_back(shown, GetValueRowCol(nRow, nCol));
}

void CPeopleView::OnFlushCellValue(ROWCOL nRow, ROWCOL nCol, LPCTSTR value) {
    // Stored by record and field, the same keys that Expected looks up, not by grid row and
    // column.
    Source().edits[GetRecordFromRow(nRow)][GetFieldFromCol(nCol)] = value;
}

void CPeopleView::ClearCounters() {
    recordsLoaded.clear();
    cellLoads = 0;
    dimensionRequests.clear();
    editStarts.clear();
    modifications.clear();
    Source().moves = 0;
}

// ---- CPeopleApp ----

BOOL CPeopleApp::InitInstance() {
    peopleTemplate = new CSingleDocTemplate(IDR_PEOPLE, RUNTIME_CLASS(CPeopleDoc),
                                            RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CPeopleView));
    AddDocTemplate(peopleTemplate);
    return TRUE;
}

CPeopleView *CPeopleApp::OpenPeople(long records) {
    CPeopleDoc::nextRecordCount = records;
    CDocument *document = peopleTemplate->OpenDocumentFile(nullptr, TRUE);
    if (document == nullptr)
        return nullptr;
    POSITION pos = document->GetFirstViewPosition();
    auto *view = static_cast<CPeopleView *>(document->GetNextView(pos));
    if (m_pMainWnd == nullptr)
        m_pMainWnd = view->GetParentFrame();
    lumarc::mfc::PumpMessages();
    return view;
}

} // namespace gridsample
