// The "Choose Item" dialog (see CSelectWkspDlg.h).
#include "CSelectWkspDlg.h"

#include "DeskpanesStrings.h"

#include <LMHelp.h>

#include <algorithm>

namespace {

// Gaps of the layout, in pixels: the buttons from the right edge, the tree from the buttons
// and from the bottom.
constexpr int kEdgeGap = 8;
// Added to the button width and measured from the right edge, so it includes kEdgeGap: the visible
// gap between tree and buttons is 16 - 8 = 8 pixels.
constexpr int kTreeToButtons = 16;

} // namespace

IMPLEMENT_DYNAMIC(CSelectWkspDlg, CDialog)

BEGIN_MESSAGE_MAP(CSelectWkspDlg, CDialog)
ON_WM_SIZE()
ON_BN_CLICKED(CSelectWkspDlg::IDC_PICKER_HELP, OnHelpButton)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_NOTIFY(NM_DBLCLK, CSelectWkspDlg::IDC_PICKER_TREE, OnTreeDoubleClick)
END_MESSAGE_MAP()

CSelectWkspDlg::CSelectWkspDlg(AdSessionPtr session, const CString &title, AdEntityDef *recordType,
                               CDisplayWkspTree::Kinds_to_Show kinds, CWnd *parent)
    : CDialog(IDD, parent), m_title(title), m_tree(recordType, kinds), m_session(session) {}

CSelectWkspDlg::~CSelectWkspDlg() = default;

void CSelectWkspDlg::SetSession(AdSessionPtr session) {
    m_session = session;
    m_tree.SetSession(session);
}

BOOL CSelectWkspDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The controls are attached first, since the image list, the session and the entries all go to
    // the tree's window. The session must be in place before InitTree.
    m_tree.SubclassDlgItem(IDC_PICKER_TREE, this);
    m_ok.SubclassDlgItem(IDOK, this);
    m_cancel.SubclassDlgItem(IDCANCEL, this);
    SetWindowText(m_title);
    m_tree.LoadBitmaps();
    if (m_session)
        m_tree.SetSession(m_session);
    m_tree.InitTree(0);
    // Template positions are not a layout: the dialog opens laid out as it is after a resize.
    CRect client;
    GetClientRect(&client);
    LayOut(client.Width(), client.Height());
    return TRUE;
}

void CSelectWkspDlg::OnOK() {
    // A folder keeps the dialog open. With no entry selected the dialog still ends with IDOK, and
    // the name and id stay as they were, so a caller checks GetID as well.
    if (HTREEITEM selected = m_tree.GetSelectedItem()) {
        if (m_tree.IsFolderEntry(selected)) {
            AfxMessageBox(IDS_CHOSE_FOLDER);
            return;
        }
        if (CPDisplayTreeNode *leaf = m_tree.CurrentSelection()) {
            m_selectedName = leaf->MakeFullPathName();
            m_id = leaf->GetBucketID();
        }
    }
    EndDialog(IDOK);
}

void CSelectWkspDlg::OnTreeDoubleClick(NMHDR *, LRESULT *result) {
    *result = 0;
    // Repeats the folder test of OnOK, because calling OnOK on a folder would bring up its message
    // on a double click meant to open the folder.
    HTREEITEM selected = m_tree.GetSelectedItem();
    // On a folder the tree only opens it.
    if (selected != nullptr && !m_tree.IsFolderEntry(selected) && m_tree.CurrentSelection())
        OnOK();
}

AdQueryDefPtr CSelectWkspDlg::GetSelectedQueryDef(const wchar_t *recordTypeName,
                                                  const wchar_t *path) {
    // The tree receives the session in OnInitDialog or SetSession; this covers a call made before
    // either, so a definition can be fetched by path without showing the dialog.
    if (!m_tree.GetSession())
        m_tree.SetSession(m_session);
    return m_tree.GetSelectedQueryDef(recordTypeName,
                                      path != nullptr ? path : m_selectedName.GetString());
}

void CSelectWkspDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayOut(cx, cy);
}

// Moves the buttons to the right edge and stretches the tree to fill the rest. Tops, button
// heights and the tree's upper left corner are kept. With a client area of 400 by 300, a button
// width of 75 and the tree at 10, 10, the buttons start at 317 and the tree ends at 309, 292.
void CSelectWkspDlg::LayOut(int cx, int cy) {
    CWnd *ok = GetDlgItem(IDOK);
    CWnd *cancel = GetDlgItem(IDCANCEL);
    CWnd *tree = GetDlgItem(IDC_PICKER_TREE);
    // WM_SIZE arrives once before the controls exist.
    if (ok == nullptr || cancel == nullptr || tree == nullptr)
        return;
    CRect okRect;
    CRect cancelRect;
    CRect treeRect;
    // GetWindowRect gives screen coordinates, while MoveWindow on a child expects those of the
    // parent's client area.
    ok->GetWindowRect(&okRect);
    ScreenToClient(&okRect);
    cancel->GetWindowRect(&cancelRect);
    ScreenToClient(&cancelRect);
    tree->GetWindowRect(&treeRect);
    ScreenToClient(&treeRect);
    const int buttonWidth = okRect.Width();
    const int buttonLeft = cx - kEdgeGap - buttonWidth;
    ok->MoveWindow(buttonLeft, okRect.top, buttonWidth, okRect.Height());
    cancel->MoveWindow(buttonLeft, cancelRect.top, buttonWidth, cancelRect.Height());
    const int treeRight = cx - (buttonWidth + kTreeToButtons);
    const int treeBottom = cy - kEdgeGap;
    // A very small window would give a negative size, which is cut to 0. Nothing is lost by that,
    // as the next call works the size out again from the client area.
    tree->MoveWindow(treeRect.left, treeRect.top, std::max(0, treeRight - treeRect.left),
                     std::max(0, treeBottom - treeRect.top));
}

void CSelectWkspDlg::OnHelpButton() { LMHelp::LMShowHelp(m_helpTopic); }

LRESULT CSelectWkspDlg::OnCommandHelp(WPARAM, LPARAM) { return LMHelp::LMShowHelp(m_helpTopic); }
