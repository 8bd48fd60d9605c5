// The chart view (see CChartView.h): the chart object's window over the view, the notifications
// it sends, updates, command routing to the grid beside it, printing scaled to the page, the
// picture export and the drill-down from a chart point into a filtered grid query.
#include "CChartView.h"

#include "CGridView.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdQueryFunctions.h>
#include <LMHelp.h>
#include <afxres.h>

// Hosts a chart object's child window that fills the view and stands between it, the document and
// the grid view beside it. What the person does on the chart arrives as window messages, which the
// view turns into document commands, a dirty mark or a drill-down. Changes come back through
// OnUpdate, whose hint bits decide whether the chart is drawn again. Commands try the chart
// object, the view with its document, and then the grid. Printing and export use the same chart
// object, so nearly every step needs its window to exist, which Create sees to after the view's
// own.
IMPLEMENT_DYNCREATE(CChartView, CView)

static_assert(UINT{UM_QUERYDIRTY} == UINT{CHARTOBJ_QUERYDIRTY} &&
                  UINT{UM_DRILLDOWN} == UINT{CHARTOBJ_DRILLDOWN} &&
                  UINT{UM_EDITPROPERTIES} == UINT{CHARTOBJ_EDITPROPERTIES} &&
                  UINT{UM_OC2REPAINT} == UINT{CHARTOBJ_REPAINT},
              "the chart object's notifications are the chart view's messages");

namespace {

constexpr UINT kExport = 33152;
constexpr UINT kHeaderFooter = 33153;
constexpr UINT kPageSetup = 33161;
// Has to equal kEditProperties in CChartDoc.cpp, since OnEditProperties sends this number straight
// to the document's command map.
constexpr UINT kViewEditProperties = 33144;

// The chart view's update hints: the frame's size wanted, and the chart's definition changed
// (run, corrected, edited).
constexpr LPARAM kHintFormSize = 0x100;
// A mask, not a single hint: one shared bit is enough. The document's 0x200 (adjusted) and 0x480
// (edited) both overlap 0x6C0, while the form size hint 0x100 does not.
constexpr LPARAM kHintChartChanged = 0x6C0;

constexpr wchar_t kChartViewHelpTopic[] = L"lm_native_client/default_topic.htm";

// The kit's print arguments: the rectangle is in the printer's device units.
constexpr int kPrintKind = 3;
constexpr int kPrintScale = 4;

// The toolbar a chart's item asks the host for.
constexpr WPARAM kChartToolbar = 1;

// "    field = "value"\n", or the "is NULL" line for an empty value.
CString FilterLine(const CString &field, const CString &value) {
    CString format;
    if (value.IsEmpty())
        format.LoadString(IDS_FILTER_IS_NULL);
    else
        format = L"    %s = \"%s\"\n";
    // Both strings are passed whichever format was chosen, so the loaded text may only use string
    // placeholders, with the field first and the value second.
    CString line;
    line.Format(format, field.GetString(), value.GetString());
    return line;
}

// The picture's file name for an item's display name: the part before the first "." or "*"
// (a modified item's name ends with " *"), trimmed, with ".bmp".
CString PictureName(const CString &displayName) {
    // "Sales *" is cut to "Sales ", trimmed and becomes "Sales.bmp"; "v1.2 defects" is cut at its
    // first dot and becomes "v1.bmp".
    CString name = displayName;
    const int cut = name.FindOneOf(L".*");
    if (cut >= 0)
        name = name.Left(cut);
    name.Trim();
    return name + L".bmp";
}

} // namespace

BEGIN_MESSAGE_MAP(CChartView, CView)
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_MESSAGE(UM_UPDATETITLE, OnUpdateTitle)
ON_MESSAGE(UM_QUERYDIRTY, OnQueryDirty)
ON_MESSAGE(UM_DRILLDOWN, OnDrillDown)
ON_MESSAGE(UM_EDITPROPERTIES, OnEditProperties)
ON_MESSAGE(UM_OC2REPAINT, OnRepaint)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_COMMAND(kExport, OnExport)
ON_UPDATE_COMMAND_UI(kExport, OnUpdateExport)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, OnUpdatePrint)
ON_UPDATE_COMMAND_UI(kPageSetup, OnUpdateDisabled)
ON_UPDATE_COMMAND_UI(kHeaderFooter, OnUpdateDisabled)
END_MESSAGE_MAP()

CChartView::CChartView() : m_pChartObj(new CPChartObj(0)) {}

// The view owns the chart object from constructor to destructor, so the other methods test its
// window handle and not the pointer; what GetChartObj hands out must not be deleted or kept longer
// than the view.
CChartView::~CChartView() { delete m_pChartObj; }

// The cast is unchecked and passes on a null document, which is why callers test the result.
CChartDoc *CChartView::GetDocument() const { return static_cast<CChartDoc *>(m_pDocument); }

AdSessionPtr CChartView::GetSession() {
    return GetDocument() != nullptr ? GetDocument()->GetSession() : AdSessionPtr();
}

BOOL CChartView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                        const RECT &rect, CWnd *pParentWnd, UINT nID, CCreateContext *pContext) {
    if (!CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext))
        return FALSE;
    // The rectangle is in the parent's coordinates, but the chart is a child of this view and
    // starts at its origin: (10, 20, 410, 320) gives an area of (0, 0, 400, 300).
    const CRect area(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    return m_pChartObj->Create(L"", WS_CHILD | WS_VISIBLE, area, this, 0);
}

void CChartView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    // Size messages already arrive while Create is still making the view's own window, before the
    // chart has one.
    if (m_pChartObj->GetSafeHwnd() != nullptr)
        m_pChartObj->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER);
}

LRESULT CChartView::OnRepaint(WPARAM, LPARAM) {
    if (m_pChartObj->GetSafeHwnd() == nullptr)
        return 1;
    CRect chart;
    CRect view;
    m_pChartObj->GetClientRect(&chart);
    GetClientRect(&view);
    // When the chart's size differs from the view's, the parent is resized to the chart's width
    // and height; SWP_NOMOVE makes the zero position meaningless. Equal sizes leave the parent
    // alone.
    if (chart.Size() != view.Size())
        if (CWnd *parent = GetParent())
            parent->SetWindowPos(nullptr, 0, 0, chart.Width(), chart.Height(),
                                 SWP_NOMOVE | SWP_NOZORDER);
    return 1;
}

void CChartView::OnInitialUpdate() {
    CChartDoc *document = GetDocument();
    // Runs its work once, whether the framework or OnUpdate calls first. Without a document the
    // flag stays 0, so a later update tries again.
    if (m_initialUpdateDone || document == nullptr)
        return;
    m_initialUpdateDone = 1;
    // From now on CChartDoc::ExecuteQuery announces corrected axes or legends to its views; before
    // this it keeps quiet.
    document->m_viewInitialised = 1;
    if (CCmdTarget *item = document->GetTreeQuery())
        item->OnCmdMsg(UM_UPDATETOOLBAR, kChartToolbar, nullptr, nullptr);
}

void CChartView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    CChartDoc *document = GetDocument();
    if (bActivate && document != nullptr && document->GetTreeQuery() != nullptr)
        document->GetTreeQuery()->OnCmdMsg(UM_UPDATETOOLBAR, kChartToolbar, nullptr, nullptr);
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CChartView::OnUpdate(CView *, LPARAM lHint, CObject *pHint) {
    if (!m_initialUpdateDone)
        OnInitialUpdate();
    // The grid's own updates are the grid view's business.
    if (pHint != nullptr && pHint->IsKindOf(RUNTIME_CLASS(CGXGridHint)))
        return;
    if ((lHint & kHintFormSize) != 0) {
        // The frame gets the address of a local, which is sound only because SendMessage returns
        // after the message was handled; a posted message would find it gone.
        CSize ask(-1, -1);
        if (CFrameWnd *frame = GetParentFrame())
            frame->SendMessage(UM_SETFORMSIZE, 0, reinterpret_cast<LPARAM>(&ask));
        return;
    }
    // A plain update with hint 0 ends here and draws nothing.
    if ((lHint & kHintChartChanged) == 0)
        return;
    CChartDoc *document = GetDocument();
    AdChartDef *chart = document != nullptr ? document->GetChartDef() : nullptr;
    if (chart == nullptr)
        return;
    // Only the definition is handed over here; the rows reach the chart object through
    // ConstructChart in CChartDoc::MakeChart.
    m_pChartObj->SetChartDef(chart);
    m_pChartObj->DrawChart(chart, TRUE);
}

// Printing does not pass here either, because OnPrint is overridden and does not call the base.
void CChartView::OnDraw(CDC *) {}

void CChartView::OnSetFocus(CWnd *pOldWnd) {
    // The item hears the counts of the rows behind the chart again.
    if (CChartDoc *document = GetDocument())
        if (CView *grid = document->GetView(RUNTIME_CLASS(CGridView)))
            grid->SendMessage(UM_SETCOUNTS, 0, 0);
    CView::OnSetFocus(pOldWnd);
}

BOOL CChartView::OnCmdMsgLocal(UINT nID, INT_PTR nCode, void *pExtra,
                               AFX_CMDHANDLERINFO *pHandlerInfo) {
    // Since the grid view is left out, a command neither view knows cannot bounce between the two
    // without end. The base call below also asks the document, which is how the document's own
    // commands are reached.
    if (m_pChartObj->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CChartView::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    if (OnCmdMsgLocal(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The grid's commands work only while the frame shows the chart's tab.
    CChartDoc *document = GetDocument();
    CView *grid = document != nullptr ? document->GetView(RUNTIME_CLASS(CGridView)) : nullptr;
    CFrameWnd *frame = GetParentFrame();
    // Tab 0 is the chart, the same numbering CChartDoc::SetFrameTab posts. FALSE lets the caller
    // carry on looking for a handler.
    if (grid == nullptr || frame == nullptr || frame->SendMessage(UM_GETFRAMETAB, 0, 0) != 0)
        return FALSE;
    return grid->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CChartView::OnUpdateTitle(WPARAM, LPARAM) {
    if (CChartDoc *document = GetDocument())
        document->OnCmdMsg(UM_UPDATETITLE, CN_COMMAND, nullptr, nullptr);
    return 0;
}

LRESULT CChartView::OnQueryDirty(WPARAM, LPARAM) {
    if (CChartDoc *document = GetDocument())
        document->SetQueryModified(-1);
    return 0;
}

LRESULT CChartView::OnEditProperties(WPARAM, LPARAM) {
    if (CChartDoc *document = GetDocument())
        document->OnCmdMsg(kViewEditProperties, CN_COMMAND, nullptr, nullptr);
    return 0;
}

LRESULT CChartView::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kChartViewHelpTopic);
    // A nonzero answer tells MFC that help was given, so it stops asking the parent windows.
    return TRUE;
}

// ---- printing ----

BOOL CChartView::OnPreparePrinting(CPrintInfo *pInfo) {
    // A chart is always one page.
    pInfo->SetMaxPage(1);
    return DoPreparePrinting(pInfo);
}

void CChartView::OnBeginPrinting(CDC *, CPrintInfo *) {}

void CChartView::OnEndPrinting(CDC *, CPrintInfo *) {}

void CChartView::OnPrint(CDC *pDC, CPrintInfo *) {
    if (pDC == nullptr || m_pChartObj->GetSafeHwnd() == nullptr)
        return;
    CWaitCursor wait;
    CRect client;
    m_pChartObj->GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    // A chart without area would give zero extents below, so nothing is drawn.
    if (w <= 0 || h <= 0)
        return;
    // This mode lets both extents be set freely; each branch uses the same pair for x and y, which
    // keeps the chart's proportions.
    pDC->SetMapMode(MM_ANISOTROPIC);
    const int pageWidth = pDC->GetDeviceCaps(HORZRES);
    const int pageHeight = pDC->GetDeviceCaps(VERTRES);
    // The test below compares pageHeight / h with pageWidth / w, multiplied out in 64 bits to
    // avoid rounding and overflow. A 400 x 300 chart on a 6000 x 4000 page gives 1,600,000 <
    // 1,800,000, so height decides; on 4000 x 6000 width does.
    CRect converted = client;
    // Scaled by the side that fills the page first, centred along the other.
    if (static_cast<long long>(pageHeight) * w < static_cast<long long>(pageWidth) * h) {
        pDC->SetWindowExt(h, h);
        pDC->SetViewportExt(pageHeight, pageHeight);
        // Measured while the origin is still unmoved, because only the scaled size is wanted. The
        // 400 x 300 chart becomes 5333 wide on the 6000 x 4000 page, so the origin moves right by
        // 333.
        pDC->LPtoDP(&converted);
        pDC->SetViewportOrg((pageWidth - converted.Width()) / 2, 0);
    } else {
        pDC->SetWindowExt(w, w);
        pDC->SetViewportExt(pageWidth, pageWidth);
        pDC->LPtoDP(&converted);
        // On the 4000 x 6000 page the same chart is 3000 high and starts 1500 down.
        pDC->SetViewportOrg(0, (pageHeight - converted.Height()) / 2);
    }
    CRect target;
    // Converted afresh after the origin was set, so this rectangle includes the centring offset
    // that `converted` lacks.
    m_pChartObj->GetClientRect(&target);
    pDC->LPtoDP(reinterpret_cast<LPPOINT>(&target), 2);
    m_pChartObj->DrawToDC(pDC, kPrintKind, kPrintScale, target.left, target.top, target.Width(),
                          target.Height());
}

void CChartView::OnUpdatePrint(CCmdUI *pCmdUI) {
    CString text;
    text.LoadString(IDS_PRINT_CHART_MENU);
    // Only the wording changes; MFC leaves the item enabled because the command has a handler in
    // this map.
    pCmdUI->SetText(text);
}

// The view's map is asked before the grid view, so these commands stay grey on the chart's tab
// even if the grid could carry them out.
void CChartView::OnUpdateDisabled(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }

// ---- export ----

void CChartView::OnExport() {
    CChartDoc *document = GetDocument();
    if (document == nullptr)
        return;
    const CString name = PictureName(document->GetQueryPathName());
    // Where the picture goes is the chart object's business, and a written picture needs no
    // word. The chart object answers a failure without telling anyone, so the view says that the
    // picture was not written rather than let it pass for written.
    if (m_pChartObj->Export(name))
        return;
    CString message;
    AfxFormatString1(message, IDS_CHART_PICTURE_NOT_WRITTEN, name);
    AfxMessageBox(message, MB_OK);
}

void CChartView::OnUpdateExport(CCmdUI *pCmdUI) {
    CString text;
    text.LoadString(IDS_EXPORT_CHART_MENU);
    pCmdUI->SetText(text);
}

// ---- drill-down ----

LRESULT CChartView::OnDrillDown(WPARAM wParam, LPARAM lParam) {
    // Turns the picked set (wParam) and point (lParam) into filters on a copy of the chart's
    // query, asks, and has the tree item run the copy. The chart's own query is left as it was.
    CChartDoc *document = GetDocument();
    if (document == nullptr)
        return 0;
    AdQueryDefPtr query = document->GetQueryDef();
    AdChartDef *chart = document->GetChartDef();
    AdSessionPtr session = GetSession();
    if (!query || chart == nullptr || !session)
        return 0;
    if (!query->GetDeclaredSQL().IsEmpty()) {
        AfxMessageBox(IDS_DRILLDOWN_NOT_FOR_SQL, MB_OK);
        return 0;
    }
    if (query->GetTrendType() != AD_TREND_DISTRIBUTION) {
        AfxMessageBox(IDS_DRILLDOWN_NOT_FOR_TREND, MB_OK);
        return 0;
    }
    CUtils utils(session);
    AdQueryDefPtr copy =
        DeskpanesReported<AdQueryDefPtr>([&] { return CopyQueryDef(session, query); });
    if (!copy)
        return 0;
    utils.PrepareQueryFromChartQuery(copy);

    const int set = static_cast<int>(wParam);
    const int point = static_cast<int>(lParam);
    CString pointValue;
    CString setValue;
    // For a pie picked at point 0 the set number selects the point label: set 3, point 0 reads
    // point label 3 and set label 0. Other charts read point label 0 and set label 3.
    if (chart->IsPie() && point == 0) {
        pointValue = m_pChartObj->GetPointLabel(set);
        setValue = m_pChartObj->GetSetLabel(0);
    } else {
        pointValue = m_pChartObj->GetPointLabel(point);
        setValue = m_pChartObj->GetSetLabel(set);
    }
    // The chart's label for a missing value becomes an empty string, which FilterLine words as "is
    // NULL".
    const CString noValue = m_pChartObj->GetNoValueString();
    if (pointValue == noValue)
        pointValue.Empty();
    if (setValue == noValue)
        setValue.Empty();
    // A set of two legend fields is labelled "first;second".
    CString firstLegend;
    CString secondLegend;
    // Only the first semicolon divides: "High;Core" gives "High" and "Core", and "a;b;c" gives "a"
    // and "b;c".
    const int separator = setValue.Find(L';');
    const bool split = separator >= 0;
    if (split) {
        firstLegend = setValue.Left(separator);
        secondLegend = setValue.Mid(separator + 1);
        setValue.Empty();
    }

    CString question;
    question.LoadString(IDS_CREATE_AND_RUN_QUERY);
    CString name;
    // The question grows only by filters AddFilterToQuery answered with nonzero, so it lists what
    // was reported as added. It is captured by reference and must already hold its opening text.
    auto filter = [&](const CString &field, const CString &value) {
        if (utils.AddFilterToQuery(copy, field, value) != 0)
            question += FilterLine(field, value);
    };
    if (!chart->XField.IsEmpty()) {
        filter(chart->XField, pointValue);
        name = pointValue.IsEmpty() ? CString(L"NULL") : pointValue;
    }
    // An undivided label belongs wholly to the first legend field; the other branch uses the two
    // halves. With point "Open", the set "High" names the query "Open-High" and "High;Core" names
    // it "Open-High-Core".
    if (!chart->Legend1Field.IsEmpty() && !split) {
        filter(chart->Legend1Field, setValue);
        name += L"-" + setValue;
    } else {
        if (!chart->Legend1Field.IsEmpty()) {
            filter(chart->Legend1Field, firstLegend);
            name += L"-" + firstLegend;
        }
        if (!chart->Legend2Field.IsEmpty()) {
            filter(chart->Legend2Field, secondLegend);
            name += L"-" + secondLegend;
        }
    }

    if (AfxMessageBox(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        // A declined copy is taken apart here; an accepted one goes to the item instead.
        DeskpanesSilent<int>([&] {
            UnbuildQueryDef(session, copy);
            return 0;
        });
        return 0;
    }
    CWaitCursor wait;
    // Both arguments point at locals of this method, so the item has to take over the query and
    // the name before OnCmdMsg returns, and must not write to the name's buffer.
    if (CCmdTarget *item = document->GetTreeQuery())
        item->OnCmdMsg(UM_RUNTEMPQUERY, reinterpret_cast<INT_PTR>(&copy),
                       const_cast<wchar_t *>(name.GetString()), nullptr);
    return 0;
}
