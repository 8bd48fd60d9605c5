// A small application with a browser grid, written the way the system's result grids are: a
// document owns a record source that is read through a one-row cursor whose total stays unknown
// until it is walked (as a query result is), and a browser view that never copies rows: it asks
// the source for a record only when the grid draws, sorts or exports it, walks to the end as a
// long operation that can be cancelled, and lets one column be edited. Every fetch is counted.
#pragma once

#include <gridkit.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace gridsample {

constexpr UINT IDR_PEOPLE = 6000;

// Generated people: record i (from 0) has Id i + 1, a Name that is a permutation of
// "Person 00000".., a Score (i * 37) % 1000 and one of five cities.
class PeopleSource {
public:
    explicit PeopleSource(long count) : count_(count) {}

    static constexpr int kFields = 4;
    static const wchar_t *FieldName(int field);

    // Moves the cursor to the 1-based row; false beyond the end. Every move is counted.
    bool MoveTo(long row);
    // A field of the row the cursor stands on (edits written back win).
    CString Column(int field) const;
    // The value of any record without moving the cursor (for the tests' expectations).
    CString Expected(long record, int field) const;

    long moves = 0;
    std::map<long, std::map<int, CString>> edits;

private:
    long count_;
    long row_ = 0;
};

class CPeopleDoc : public CDocument {
    DECLARE_DYNCREATE(CPeopleDoc)
public:
    BOOL OnNewDocument() override;
    std::unique_ptr<PeopleSource> source;
    // The size of the next document's source.
    static long nextRecordCount;
};

class CPeopleView : public CGXBrowserView {
    DECLARE_DYNCREATE(CPeopleView)
public:
    CPeopleDoc *GetDocument() const { return static_cast<CPeopleDoc *>(m_pDocument); }
    PeopleSource &Source() const { return *GetDocument()->source; }
    void OnInitialUpdate() override;

    long OnGetRecordCount() override;
    void OnTestGridDimension(ROWCOL nLastRow, ROWCOL nLastCol) override;
    BOOL OnLoadCellStyle(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, LPCTSTR existing) override;
    BOOL GetStyleRowCol(ROWCOL nRow, ROWCOL nCol, CGXStyle &style, GXModifyType mt = gxCopy,
                        int nType = 0) override;
    BOOL OnStartEditing(ROWCOL nRow, ROWCOL nCol) override;
    void OnModifyCell(ROWCOL nRow, ROWCOL nCol) override;
    void OnFlushCellValue(ROWCOL nRow, ROWCOL nCol, LPCTSTR value) override;

    void ClearCounters();

    // Records whose cells were loaded for drawing, sorting or export, and how many loads.
    std::set<long> recordsLoaded;
    long cellLoads = 0;
    std::vector<ROWCOL> dimensionRequests;
    std::vector<std::pair<ROWCOL, ROWCOL>> editStarts;
    // The control's text each time the person changed the cell, with the value still stored.
    std::vector<std::pair<CString, CString>> modifications;
    int walksCancelled = 0;
    // Whether the count is answered once the end was reached, as a source that counts would;
    // false keeps it open (GX_RECORDCOUNT_OPEN) for good, leaving the end flag to tell.
    bool answersCount = true;

protected:
    DECLARE_MESSAGE_MAP()
};

// The application: one document template (document, frame, view) and the frame as main window.
class CPeopleApp : public CWinApp {
public:
    CPeopleApp() : CWinApp(L"People") {}
    BOOL InitInstance() override;
    // Opens a new document over `records` people and returns its view (after the first paint).
    CPeopleView *OpenPeople(long records);

    CSingleDocTemplate *peopleTemplate = nullptr;
};

} // namespace gridsample
