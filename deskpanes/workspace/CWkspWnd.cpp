// The workspace pane (see CWkspWnd.h): creates the tree as its child and keeps it filling the
// pane's inside area.
#include "CWkspWnd.h"

#include <LMHelp.h>

#include <lumarc/mfc/message_map.h>

namespace {

// Passes the session and form manager on to the tree and looks after the tree's window. OnCreate
// makes that window with an empty rectangle; OnSize then gives it its real place.
constexpr wchar_t kWorkspaceWindowHelpTopic[] = L"lm_native_client/default_topic.htm";

} // namespace

IMPLEMENT_DYNAMIC(CWkspWnd, SECControlBar)

// clang-format off
BEGIN_MESSAGE_MAP(CWkspWnd, SECControlBar)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
    ON_COMMAND(ID_HELP, CWnd::OnHelp)
END_MESSAGE_MAP()
// clang-format on

CWkspWnd::CWkspWnd(CPFormMgr *formMgr) : m_pFormMgr(formMgr) { m_tree.GetFormMgr() = formMgr; }

CWkspWnd::~CWkspWnd() = default;

void CWkspWnd::SetSession(AdSessionPtr session) { m_tree.SetSession(session); }

int CWkspWnd::OnCreate(LPCREATESTRUCT createStruct) {
    if (CControlBar::OnCreate(createStruct) == -1)
        return -1;
    // TVS_EDITLABELS allows labels to be edited in place, which ShowNewEntry starts for new items.
    m_tree.Create(WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS,
                  CRect(0, 0, 0, 0), this, IDC_WORKSPACE_TREE);
    SetScrollPos(SB_HORZ, 0);
    SetScrollPos(SB_VERT, 0);
    return 0;
}

void CWkspWnd::OnSize(UINT type, int cx, int cy) {
    // A size message can arrive before the tree has its window, and is then only passed to the
    // base class.
    if (m_tree.GetSafeHwnd() != nullptr) {
        CRect inside;
        GetInsideRect(inside);
        m_tree.SetWindowPos(nullptr, inside.left, inside.top, inside.Width(), inside.Height(),
                            SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SECControlBar::OnSize(type, cx, cy);
}

LRESULT CWkspWnd::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kWorkspaceWindowHelpTopic);
    // Nonzero marks the help request as handled, so MFC looks no further.
    return 1;
}
