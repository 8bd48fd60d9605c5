// PLACEHOLDER - to be written: The workspace pane (see CWkspWnd.h).

#include "CWkspWnd.h"

IMPLEMENT_DYNAMIC(CWkspWnd, SECControlBar)
BEGIN_MESSAGE_MAP(CWkspWnd, SECControlBar)
    ON_WM_CREATE()
    ON_WM_SIZE()
END_MESSAGE_MAP()
CWkspWnd::CWkspWnd(CPFormMgr *formMgr) : m_pFormMgr(formMgr) { m_tree.GetFormMgr() = formMgr; }
CWkspWnd::~CWkspWnd() = default;
void CWkspWnd::SetSession(AdSessionPtr session) { m_tree.SetSession(session); }
int CWkspWnd::OnCreate(LPCREATESTRUCT createStruct) { return SECControlBar::OnCreate(createStruct); }
void CWkspWnd::OnSize(UINT type, int cx, int cy) { SECControlBar::OnSize(type, cx, cy); }
LRESULT CWkspWnd::OnCommandHelp(WPARAM, LPARAM) { return 1; }
