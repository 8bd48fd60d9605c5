// The named-list dialog (see CListSetupDlg.h).
#include "CListSetupDlg.h"

#include "CAuthorableList.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdUserDataFunctions.h>
#include <LMHelp.h>

namespace {

// The layout, in pixels: the list fills the left side, the buttons stand stacked on the right.
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;

} // namespace

BEGIN_MESSAGE_MAP(CListSetupDlg, CDialog)
ON_BN_CLICKED(IDC_NAMED_LIST_HELP, OnBnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CListSetupDlg::CListSetupDlg(AdSessionPtr session, const wchar_t *listName, CWnd *parent,
                             int readOnly)
    : CDialog(IDD, parent), m_readOnly(readOnly), m_listName(listName), m_session(session) {}

// Defined here, where CAuthorableList is a complete type; the header only forward-declares it, and
// the unique_ptr member needs the full type to delete it.
CListSetupDlg::~CListSetupDlg() = default;

void CListSetupDlg::DoDataExchange(CDataExchange *pDX) { CDialog::DoDataExchange(pDX); }

BOOL CListSetupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list =
        std::make_unique<CAuthorableList>(CPEditListBox::kAllowAdd | CPEditListBox::kAllowDelete);
    m_list->SetEditMode(CPEditListBox::kEditOnDoubleClick);
    m_list->SubclassDlgItem(IDC_NAMED_LIST_ENTRIES, this);
    Arrange();

    m_members.RemoveAll();
    // The list box is given the address of m_members, not a copy, so the array has to live as long
    // as the list box uses it.
    m_list->SetMembers(&m_members);
    if (!m_listName.IsEmpty()) {
        const bool read = DeskpanesReported<bool>([&] {
            GetListMembers(m_session, m_listName, m_members);
            return true;
        });
        if (!read) {
            // What is stored is unknown: nothing may be written over it.
            m_members.RemoveAll();
            m_readOnly = 1;
        }
    }
    // Must follow the read, because a failed read has just turned m_readOnly on.
    m_list->EnableWindow(m_readOnly == 0);
    for (INT_PTR i = 0; i < m_members.GetSize(); ++i)
        m_list->AddString(m_members[i]);
    // Taken only after loading, so Unchanged() compares against what was read; without a name or
    // after a failed read both arrays are empty.
    m_opened.Copy(m_members);

    CString caption;
    caption.LoadString(IDS_NAMED_LIST_CAPTION);
    SetWindowText(caption + L" " + m_listName);
    return TRUE;
}

// Works from the right edge inwards. In a client area 300 wide, the buttons start at 300 - 7 - 75
// = 218 and the list is 218 - 14 = 204 wide, ending at 211, one margin short of them.
void CListSetupDlg::Arrange() {
    CRect client;
    GetClientRect(&client);
    const int buttonsLeft = client.right - kMargin - kButtonWidth;
    m_list->MoveWindow(kMargin, kMargin, buttonsLeft - 2 * kMargin, client.Height() - 2 * kMargin);
    int top = kMargin;
    for (int id : {static_cast<int>(IDOK), static_cast<int>(IDCANCEL),
                   static_cast<int>(IDC_NAMED_LIST_HELP)}) {
        if (CWnd *button = GetDlgItem(id)) {
            button->MoveWindow(buttonsLeft, top, kButtonWidth, kButtonHeight);
            // Advances only for a button that exists, so a missing one leaves no hole; the tops
            // run 7, 36, 65.
            top += kButtonHeight + kButtonGap;
        }
    }
}

// Compares each pair once, since j starts after i; an empty or one-entry list has no duplicates.
bool CListSetupDlg::HasDuplicates() const {
    for (INT_PTR i = 0; i < m_members.GetSize(); ++i) {
        for (INT_PTR j = i + 1; j < m_members.GetSize(); ++j) {
            if (m_members[i].CompareNoCase(m_members[j]) == 0)
                return true;
        }
    }
    return false;
}

// Case and order count here, unlike in HasDuplicates(): changing "red" to "Red" is a change to
// store.
bool CListSetupDlg::Unchanged() const {
    if (m_members.GetSize() != m_opened.GetSize())
        return false;
    for (INT_PTR i = 0; i < m_members.GetSize(); ++i) {
        if (m_members[i] != m_opened[i])
            return false;
    }
    return true;
}

void CListSetupDlg::OnOK() {
    // An entry still being typed is kept, as when the person had pressed Enter.
    if (m_list != nullptr && m_list->GetInPlaceEdit() != nullptr)
        m_list->EndEdit(TRUE);
    // Tested before the duplicates, so a list that already held duplicates when opened can still
    // be closed with OK if left untouched. The dialog answers IDOK here although nothing is
    // written.
    if (m_listName.IsEmpty() || m_readOnly != 0 || Unchanged()) {
        CDialog::OnOK();
        return;
    }
    if (HasDuplicates()) {
        AfxMessageBox(IDS_NAMED_LIST_DUPLICATES, MB_OK);
        return;
    }
    const bool stored = DeskpanesReported<bool>([&] {
        SetListMembers(m_session, m_listName, m_members);
        return true;
    });
    if (!stored)
        return;
    m_opened.Copy(m_members);
    CDialog::OnOK();
}

void CListSetupDlg::OnCancel() { CDialog::OnCancel(); }

void CListSetupDlg::OnBnHelp() { LMHelp::LMShowHelp(kHelpTopic); }

// TRUE marks the help request as handled, so MFC looks no further for help.
LRESULT CListSetupDlg::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kHelpTopic);
    return TRUE;
}

void CListSetupDlg::OnEnumeditorhelp() { AfxGetApp()->WinHelp(kHelpContext, HELP_CONTEXT); }
