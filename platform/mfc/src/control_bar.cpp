// CControlBar: a child of its frame with its styles as data.
#include "lumarc/mfc/control_bar.h"

#include "lumarc/mfc/frame.h"

// Takes the parent frame as dock site on creation, and with m_bAutoDelete set deletes the object
// once its window is destroyed, so such a bar must be allocated with new.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

CControlBar::CControlBar()
    : m_dwStyle(0), m_dwDockStyle(0), m_pDockSite(nullptr), m_bAutoDelete(FALSE) {}

void CControlBar::OnUpdateCmdUI(CFrameWnd *, BOOL) {}

int CControlBar::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_pDockSite = GetParentFrame();
    return 0;
}

void CControlBar::PostNcDestroy() {
    if (m_bAutoDelete)
        delete this;
}
