// The window of a report run (see CCRView.h).
#include "CCRView.h"

#include "CCRDoc.h"

#include <algorithm>

namespace {

// The items' request to rebuild the title of their documents' main views.
constexpr UINT kUpdateTitle = WM_USER + 12;
// The left margin of the text and the line height used when the font gives none.
constexpr int kMargin = 4;
constexpr int kFallbackLineHeight = 16;

int LineHeight(CDC *dc) {
    TEXTMETRIC metrics{};
    if (dc != nullptr && dc->GetTextMetrics(&metrics) && metrics.tmHeight > 0)
        return metrics.tmHeight + metrics.tmExternalLeading;
    return kFallbackLineHeight;
}

} // namespace

IMPLEMENT_DYNCREATE(CCRView, CView)

BEGIN_MESSAGE_MAP(CCRView, CView)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview)
ON_MESSAGE(kUpdateTitle, OnUpdateTitle)
END_MESSAGE_MAP()

CCRView::CCRView() = default;
CCRView::~CCRView() = default;

void CCRView::OnDraw(CDC *dc) {
    if (m_engine == nullptr || dc == nullptr)
        return;
    const int lineHeight = LineHeight(dc);
    CRect client;
    GetClientRect(&client);
    const int fits = std::max(1, (client.Height() - kMargin) / lineHeight);
    m_engine->GetPages().DrawPage(dc, 1, fits, kMargin, kMargin, lineHeight);
}

BOOL CCRView::OnPreparePrinting(CPrintInfo *info) { return DoPreparePrinting(info); }

void CCRView::OnBeginPrinting(CDC *dc, CPrintInfo *info) {
    const int lineHeight = LineHeight(dc);
    const int pageHeight = dc != nullptr ? dc->GetDeviceCaps(VERTRES) : 0;
    m_linesPerPage = std::max(1, (pageHeight - 2 * kMargin) / lineHeight);
    const int pages = m_engine != nullptr ? m_engine->GetPages().GetPageCount(m_linesPerPage) : 1;
    info->SetMaxPage(static_cast<UINT>(std::max(1, pages)));
}

void CCRView::OnPrint(CDC *dc, CPrintInfo *info) {
    if (m_engine == nullptr || dc == nullptr)
        return;
    m_engine->GetPages().DrawPage(dc, static_cast<int>(info->m_nCurPage), m_linesPerPage, kMargin,
                                  kMargin, LineHeight(dc));
}

// The document rebuilds the title as it does for its own command.
LRESULT CCRView::OnUpdateTitle(WPARAM, LPARAM) {
    if (CDocument *document = GetDocument())
        document->OnCmdMsg(kUpdateTitle, CN_COMMAND, nullptr, nullptr);
    return 0;
}
