// The window grid ("GXWND"), the kit's view base and the grid view.
#include "lumarc/grid/grid_wnd.h"

#include <mutex>

// Puts the grid core into two kinds of window, a plain child window and a document view. Both
// attach the core to the window first and then run its initial update, and both offer it the
// messages that reach DefWindowProc before the framework's default handling. The view hands its
// drawing and printing calls straight on to the core. Registration of the window class is state of
// the whole process, kept as a flag behind a mutex.
IMPLEMENT_DYNCREATE(CGXGridWnd, CWnd)
IMPLEMENT_DYNAMIC(CGXView, CView)
IMPLEMENT_DYNCREATE(CGXGridView, CGXView)

BEGIN_MESSAGE_MAP(CGXGridWnd, CWnd)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CGXGridView, CGXView)
ON_WM_CREATE()
ON_COMMAND(ID_EDIT_FIND, OnFindCommand)
ON_COMMAND(ID_EDIT_REPEAT, OnFindNextCommand)
END_MESSAGE_MAP()

namespace {

constexpr wchar_t kClassName[] = L"GXWND";

std::mutex &ClassMutex() {
    static std::mutex mutex;
    return mutex;
}

bool &ClassRegistered() {
    static bool registered = false;
    return registered;
}

} // namespace

// ---- CGXGridWnd ----

CGXGridWnd::CGXGridWnd() { RegisterClass(); }

// The window is destroyed while the object is still a CGXGridWnd; by the time the base destructor
// runs, the overrides of this class are no longer reached.
CGXGridWnd::~CGXGridWnd() {
    if (m_hWnd != nullptr)
        DestroyWindow();
}

// Returns at once when the flag is set, so the constructor, Create and the library entry can all
// call it. After a failed registration the flag stays false and the next call tries again.
BOOL CGXGridWnd::RegisterClass() {
    std::lock_guard<std::mutex> lock(ClassMutex());
    if (ClassRegistered())
        return TRUE;
    WNDCLASSW wc = {};
    // CS_GLOBALCLASS lets other modules create windows by this class name; CS_DBLCLKS makes double
    // clicks arrive as messages of their own.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    // This is just the starting procedure; the framework subclasses the window to route messages
    // to its object.
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.lpszClassName = kClassName;
    ClassRegistered() = ::RegisterClassW(&wc) != 0;
    return ClassRegistered();
}

BOOL CGXGridWnd::UnregisterClass() {
    std::lock_guard<std::mutex> lock(ClassMutex());
    if (!ClassRegistered())
        return FALSE;
    ClassRegistered() = false;
    return ::UnregisterClassW(kClassName, nullptr);
}

BOOL CGXGridWnd::IsClassRegistered() {
    std::lock_guard<std::mutex> lock(ClassMutex());
    return ClassRegistered();
}

BOOL CGXGridWnd::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    RegisterClass();
    if (!CWnd::Create(kClassName, nullptr, dwStyle, rect, pParentWnd, nID))
        return FALSE;
    AttachGridWnd(this);
    return TRUE;
}

// Covers windows made from a dialog template and then subclassed, a path that does not go through
// Create.
void CGXGridWnd::PreSubclassWindow() {
    CWnd::PreSubclassWindow();
    AttachGridWnd(this);
}

void CGXGridWnd::Initialize() {
    AttachGridWnd(this);
    OnGridInitialUpdate();
    Redraw();
}

BOOL CGXGridWnd::PreTranslateMessage(MSG *pMsg) { return CWnd::PreTranslateMessage(pMsg); }

LRESULT CGXGridWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // A nonzero return from the core means the message is done and result holds the answer.
    if (m_hWnd != nullptr && OnGridWndMsg(message, wParam, lParam, &result))
        return result;
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---- CGXView ----

void CGXView::OnDraw(CDC *pDC) { (void)pDC; }

// ---- CGXGridView ----

CGXGridView::CGXGridView() = default;

CGXGridView::~CGXGridView() = default;

int CGXGridView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // Returning -1 from here makes the creation of the window fail, so the core is attached after
    // the base has succeeded.
    if (CGXView::OnCreate(lpCreateStruct) == -1)
        return -1;
    AttachGridWnd(this);
    return 0;
}

void CGXGridView::OnInitialUpdate() {
    AttachGridWnd(this);
    OnGridInitialUpdate();
    CGXView::OnInitialUpdate();
}

void CGXGridView::OnDraw(CDC *pDC) { OnGridDraw(pDC); }

BOOL CGXGridView::OnPreparePrinting(CPrintInfo *pInfo) { return DoPreparePrinting(pInfo); }

void CGXGridView::OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo) { OnGridBeginPrinting(pDC, pInfo); }

void CGXGridView::OnPrint(CDC *pDC, CPrintInfo *pInfo) { OnGridPrint(pDC, pInfo); }

void CGXGridView::OnEndPrinting(CDC *pDC, CPrintInfo *pInfo) { OnGridEndPrinting(pDC, pInfo); }

LRESULT CGXGridView::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Painting stays with the view (OnPaint calls OnDraw); the grid takes the input.
    if (message != WM_PAINT && m_hWnd != nullptr && OnGridWndMsg(message, wParam, lParam, &result))
        return result;
    return CGXView::DefWindowProc(message, wParam, lParam);
}
