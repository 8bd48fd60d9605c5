// CView: joining and leaving the document, activation in the frame, painting, and printing to
// the recording printer; CPrintInfo.
#include "lumarc/mfc/view.h"

#include "afxres.h"
#include "lumarc/mfc/dc.h"
#include "lumarc/mfc/document.h"
#include "lumarc/mfc/frame.h"
#include "lumarc/ui_driver.h"
#include "wm/window_manager.h"

// Joins a view window to its document and frame, and draws it on the screen or through a printer
// DC. The document is joined in OnCreate, from the creation context, and left in OnNcDestroy;
// after that PostNcDestroy deletes the object. Screen painting runs OnPrepareDC and then OnDraw.
// Printing and preview first fill a CPrintInfo through OnPreparePrinting, then share RunPrintJob,
// which brackets the pages with OnBeginPrinting and OnEndPrinting and calls OnPrepareDC and
// OnPrint for a page.
IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_NCDESTROY()
ON_WM_PAINT()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE_VOID(WM_INITIALUPDATE, OnInitialUpdate)
END_MESSAGE_MAP()

CPrintInfo::CPrintInfo()
    : m_bDocObject(FALSE), m_dwFlags(0), m_nOffsetPage(0), m_bDirect(FALSE), m_bPreview(FALSE),
      m_bContinuePrinting(TRUE), m_nCurPage(1), m_nNumPreviewPages(0), m_lpUserData(nullptr),
      m_nMinPage(1), m_nMaxPage(0xFFFF), m_nFromPage(0), m_nToPage(0), m_hPrinterDC(nullptr) {}

CPrintInfo::~CPrintInfo() {
    // The handle is still set here only when no print job took it over, because RunPrintJob clears
    // the field.
    if (m_hPrinterDC != nullptr)
        ::DeleteDC(m_hPrinterDC);
}

CView::CView() : m_pDocument(nullptr) {}

CView::~CView() {
    // Covers a view that goes away while still joined, without having passed through OnNcDestroy.
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this);
}

BOOL CView::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    // The view's own message map comes first; the document sees just what the view left unhandled.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnPrepareDC(CDC *, CPrintInfo *pInfo) {
    // Without a known last page a document prints one page.
    if (pInfo != nullptr)
        pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1;
}

// Succeeds only with a printer DC in pInfo. A cancelled dialog returns before the page range is
// written back, so pInfo keeps its old range.
BOOL CView::DoPreparePrinting(CPrintInfo *pInfo) {
    if (!pInfo->m_bPreview && !pInfo->m_bDirect) {
        lumarc::mfc::PrintDialogRequest request;
        request.owner = GetTopLevelParent() == nullptr ? nullptr : GetTopLevelParent()->m_hWnd;
        if (m_pDocument != nullptr)
            request.documentName = m_pDocument->GetTitle().GetString();
        request.minPage = pInfo->GetMinPage();
        request.maxPage = pInfo->GetMaxPage();
        request.fromPage = pInfo->m_nFromPage;
        request.toPage = pInfo->m_nToPage;
        if (lumarc::mfc::AskPrintDialog(request) != IDOK)
            return FALSE;
        pInfo->m_nFromPage = request.fromPage;
        pInfo->m_nToPage = request.toPage;
    }
    // A DC that is already present is kept, so its handle is neither replaced nor leaked.
    if (pInfo->m_hPrinterDC == nullptr)
        pInfo->m_hPrinterDC = ::CreateDCW(L"WINSPOOL", nullptr, nullptr, nullptr);
    return pInfo->m_hPrinterDC != nullptr;
}

void CView::OnActivateView(BOOL bActivate, CView *, CView *) {
    // The view takes the focus when its window is the one the user works in.
    if (bActivate) {
        CWnd *top = GetTopLevelParent();
        if (top != nullptr && ::GetActiveWindow() == top->m_hWnd)
            SetFocus();
    }
}

void CView::OnActivateFrame(UINT, CFrameWnd *) {}

void CView::OnUpdate(CView *, LPARAM, CObject *) { Invalidate(TRUE); }

BOOL CView::OnPreparePrinting(CPrintInfo *pInfo) { return DoPreparePrinting(pInfo); }

void CView::OnBeginPrinting(CDC *, CPrintInfo *) {}

void CView::OnEndPrinting(CDC *, CPrintInfo *) {}

void CView::OnPrint(CDC *pDC, CPrintInfo *) { OnDraw(pDC); }

BOOL CView::PreCreateWindow(CREATESTRUCT &cs) {
    if (cs.lpszClass == nullptr)
        cs.lpszClass = L"AfxFrameOrView";
    // Keeps this window's painting out of the areas that overlapping siblings cover.
    cs.style |= WS_CLIPSIBLINGS;
    return TRUE;
}

// Views must therefore be allocated with new, and nobody may use the pointer once the window is
// gone or its creation has failed.
void CView::PostNcDestroy() { delete this; }

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The creation parameter is cast unchecked, so whoever creates a view must pass a
    // CCreateContext or null there.
    auto *context = static_cast<CCreateContext *>(lpCreateStruct->lpCreateParams);
    if (context != nullptr && context->m_pCurrentDoc != nullptr)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy() {
    CFrameWnd *frame = GetParentFrame();
    // The frame must drop its pointer before this object is deleted.
    if (frame != nullptr && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::OnNcDestroy() {
    // Leaving the document here, while DestroyWindow still runs, is what lets the document
    // delete itself with its last view before DestroyWindow returns.
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this);
    CWnd::OnNcDestroy();
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd *pDesktopWnd, UINT nHitTest, UINT message) {
    // The base class is asked first: if the answer is not to activate, the frame's active view
    // stays as it was.
    int result = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT)
        return result;
    CFrameWnd *frame = GetParentFrame();
    if (frame != nullptr && frame->GetActiveView() != this)
        frame->SetActiveView(this);
    return result;
}

void CView::OnFilePrint() {
    CPrintInfo info;
    // Tells the two commands apart by the message now being handled; reached in another way, it
    // counts as an ordinary print with a dialog.
    const MSG *current = GetCurrentMessage();
    if (current->message == WM_COMMAND && LOWORD(current->wParam) == ID_FILE_PRINT_DIRECT)
        info.m_bDirect = TRUE;
    // On this early return the destructor of info deletes a DC that was already created.
    if (!OnPreparePrinting(&info) || info.m_hPrinterDC == nullptr)
        return;
    RunPrintJob(info);
}

void CView::OnFilePrintPreview() {
    CPrintInfo info;
    info.m_bPreview = TRUE;
    if (!OnPreparePrinting(&info) || info.m_hPrinterDC == nullptr)
        return;
    // Has to happen before RunPrintJob, which takes the handle out of info.
    lumarc::mfc::wm::MarkPreview(info.m_hPrinterDC);
    RunPrintJob(info);
}

void CView::RunPrintJob(CPrintInfo &info) {
    CDC printer;
    printer.Attach(info.m_hPrinterDC);
    // The CDC owns the handle from here on; leaving it in info would delete it twice.
    info.m_hPrinterDC = nullptr;
    printer.m_bPrinting = TRUE;
    OnBeginPrinting(&printer, &info);
    CString title = m_pDocument != nullptr ? m_pDocument->GetTitle() : CString();
    if (printer.StartDoc(title.GetString()) <= 0) {
        // OnBeginPrinting has already run, so its counterpart must run even though no page was
        // printed.
        OnEndPrinting(&printer, &info);
        return;
    }
    // A preview shows every page; printing runs over the chosen range.
    UINT first = info.m_bPreview ? info.GetMinPage() : info.GetFromPage();
    UINT last = info.m_bPreview ? info.GetMaxPage() : info.GetToPage();
    // Both ends are included: a range of 2 to 4 prints three pages, and a first page beyond the
    // last prints none. The counter lives in info, so overrides see the current page.
    for (info.m_nCurPage = first; info.m_nCurPage <= last; ++info.m_nCurPage) {
        // Set anew for every page, so a stop counts only when OnPrepareDC asks for it on that
        // page. With the default OnPrepareDC and a maximum of 0xFFFF, page 1 passes and page 2
        // ends the loop.
        info.m_bContinuePrinting = TRUE;
        OnPrepareDC(&printer, &info);
        if (!info.m_bContinuePrinting)
            break;
        printer.StartPage();
        info.m_rectDraw.SetRect(0, 0, printer.GetDeviceCaps(HORZRES),
                                printer.GetDeviceCaps(VERTRES));
        // The rectangle starts in device pixels and is converted with the mapping OnPrepareDC
        // chose, so OnPrint receives logical units.
        printer.DPtoLP(&info.m_rectDraw);
        OnPrint(&printer, &info);
        printer.EndPage();
        // Incrementing the largest UINT would wrap to 0 and the loop would start over.
        if (info.m_nCurPage == 0xFFFFFFFF)
            break;
    }
    printer.EndDoc();
    OnEndPrinting(&printer, &info);
}
