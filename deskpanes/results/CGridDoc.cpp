// The grid document (see CGridDoc.h): the frame's tab after each execution, the record form's
// navigation through the grid's rows, the item told when the document goes, and the "Grid"
// settings a fresh installation needs.
#include "CGridDoc.h"

#include "CGridView.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"

#include <CPRegistry.h>
#include <LMLogFont.h>

IMPLEMENT_DYNCREATE(CGridDoc, CQueryDoc)

namespace {

// The frame's tabs: the results, a built query's definition, the field list, declared SQL.
constexpr int kResultsTab = 0;
constexpr int kDefinitionTab = 1;
constexpr int kFieldsTab = 2;
constexpr int kSqlTab = 3;

// The platform id GetVersionEx reports on the Windows 9x line.
constexpr DWORD kWindows9xPlatform = 1;

// Reports open in a window of their own only on the Windows 9x line.
DWORD SeparateReportWindow() {
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionEx(&version))
        return 0;
    return version.dwPlatformId == kWindows9xPlatform ? 1 : 0;
}

// With a Hebrew system font the grid gets an 8-point Hebrew font of its own.
void InstallHebrewGridFont() {
    LOGFONT system{};
    if (GetObject(GetStockObject(SYSTEM_FONT), sizeof(system), &system) == 0 ||
        system.lfCharSet != HEBREW_CHARSET)
        return;
    int resolution = 96;
    if (CWnd *desktop = CWnd::GetDesktopWindow()) {
        CClientDC screen(desktop);
        resolution = screen.GetDeviceCaps(LOGPIXELSY);
    }
    LOGFONT grid{};
    grid.lfHeight = -((8 * resolution + 36) / 72);
    wcsncpy(grid.lfFaceName, L"MS Sans Serif", LF_FACESIZE - 1);
    grid.lfCharSet = HEBREW_CHARSET;
    SerializeLogfontToReg(grid, TRUE);
}

} // namespace

CGridDoc::CGridDoc() = default;

CGridDoc::~CGridDoc() {
    // The host rebuilds its title bar while the item is still there; the base lets it go after.
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_UPDATETITLEBAR, 0, nullptr, nullptr);
}

void CGridDoc::Serialize(CArchive &) {}

void CGridDoc::SetFrameTab(int tab) {
    CView *view = GetView();
    AdQueryDefPtr query = GetQueryDef();
    if (view == nullptr || !query)
        return;
    CFrameWnd *frame = view->GetParentFrame();
    if (frame == nullptr)
        return;
    const CString declared = query->GetDeclaredSQL();
    if (declared.IsEmpty() && query->GetFieldCount() <= 1) {
        frame->PostMessage(UM_SETFRAMETAB, kFieldsTab, 0);
        frame->BringWindowToTop();
        frame->ShowWindow(SW_SHOW);
        return;
    }
    // A definition that cannot be made into SQL still gets its tab: the SQL counts as empty.
    const CString sql = DeskpanesReported<CString>([&] { return query->GetSQL(); });
    int shown;
    if (sql.IsEmpty())
        shown = declared.IsEmpty() ? kFieldsTab : kSqlTab;
    else if (tab == 0)
        shown = kResultsTab;
    else
        shown = declared.IsEmpty() ? kDefinitionTab : kSqlTab;
    frame->PostMessage(UM_SETFRAMETAB, shown, 0);
    if (frame->IsWindowVisible()) {
        frame->BringWindowToTop();
        frame->ShowWindow(SW_SHOW);
    }
}

BOOL CGridDoc::DisplayForm(const CString &) { return FALSE; }
BOOL CGridDoc::DisplayReadOnlyForm(const CString &) { return FALSE; }

namespace {

CGridView *GridOf(const CGridDoc &document) {
    return static_cast<CGridView *>(document.GetView(RUNTIME_CLASS(CGridView)));
}

} // namespace

BOOL CGridDoc::IsLastShown() {
    CGridView *grid = GridOf(*this);
    return grid != nullptr ? grid->IsLastShown() : FALSE;
}

BOOL CGridDoc::IsFirstShown() {
    CGridView *grid = GridOf(*this);
    return grid != nullptr ? grid->IsFirstShown() : FALSE;
}

void CGridDoc::ShowFirst() {
    if (CGridView *grid = GridOf(*this))
        grid->ShowFirst();
}

void CGridDoc::ShowLast() {
    if (CGridView *grid = GridOf(*this))
        grid->ShowLast();
}

void CGridDoc::ShowNext() {
    if (CGridView *grid = GridOf(*this))
        grid->ShowNext();
}

void CGridDoc::ShowPrev() {
    if (CGridView *grid = GridOf(*this))
        grid->ShowPrev();
}

void CGridDoc::InstallRegistryValues() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // A value already there (a person's choice) stays; a failed write leaves the others to go.
    CPRegistry settings;
    if (settings.PushDirectory(L"Grid")) {
        settings.SetValue(L"RowBufferSize", 250, CPRegistry::KeepExisting);
        settings.SetValue(L"MaxRowsInMemory", 2000, CPRegistry::KeepExisting);
        settings.SetValue(L"MaxBytesInMemory", CQueryDoc::kMaxBytesInMemory,
                          CPRegistry::KeepExisting);
        settings.SetValue(L"FormatFiles", L"*.rfmt", CPRegistry::KeepExisting);
        settings.SetValue(L"SeparateReportWindow", SeparateReportWindow(),
                          CPRegistry::KeepExisting);
        settings.SetValue(L"ShowReportErrors", static_cast<DWORD>(0), CPRegistry::KeepExisting);
    }
    InstallHebrewGridFont();
}
