// The mastership dialog of workspace items: the sites of the database listed, the item's new
// master written to the store by the dialog itself.
#include "CChangeMastershipDlg.h"

#include <AdSession.h>
#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

// Lists the sites of a replicated database for one item and writes a newly chosen master to the
// store. DoModal turns away a null item, so the other methods use m_item unchecked. OnInitDialog
// fills m_sites and the list in the same order, and OnOK relies on that order to turn the chosen
// index back into a site. m_current is the master found at opening; it decides whether OK means a
// change and is what a refused write goes back to.
BEGIN_MESSAGE_MAP(CChangeMastershipDlg, CDialog)
ON_COMMAND(ID_HELP, OnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CChangeMastershipDlg::CChangeMastershipDlg(AdBucketPtr item, int editable, CWnd *parent)
    : CDialog(LMDLG_IDD_CHANGE_MASTERSHIP, parent), m_item(item), m_editable(editable) {}

CChangeMastershipDlg::~CChangeMastershipDlg() = default;

INT_PTR CChangeMastershipDlg::DoModal() {
    if (m_item == nullptr)
        return IDCANCEL;
    // Any result other than IDOK, including the -1 of a dialog that could not be created, is
    // reported as IDCANCEL.
    return CDialog::DoModal() == IDOK ? IDOK : IDCANCEL;
}

BOOL CChangeMastershipDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Emptied first, so opening the same object again does not list the sites twice.
    m_sites.clear();
    m_current = nullptr;
    try {
        m_current = m_item->GetMastership();
        if (AdReplicaSetPtr replicas = m_item->GetSession()->GetReplicas()) {
            for (int i = 0; i < replicas->GetLength(); ++i)
                m_sites.push_back(replicas->GetItem(i));
        }
    } catch (CException *failure) {
        // Without its sites the dialog has nothing to offer: the person reads why and it ends.
        failure->ReportError(MB_OK | MB_ICONSTOP);
        failure->Delete();
        EndDialog(IDCANCEL);
        return TRUE;
    }
    SetDlgItemText(LMDLG_IDC_MASTERSHIP_ITEM, m_item->GetName());
    SetDlgItemText(LMDLG_IDC_MASTERSHIP_CURRENT,
                   m_current != nullptr ? m_current->GetName() : CString());
    HWND list = ::GetDlgItem(m_hWnd, LMDLG_IDC_MASTERSHIP_SITES);
    for (size_t i = 0; i < m_sites.size(); ++i) {
        ::SendMessageW(list, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(m_sites[i]->GetName().GetString()));
        // The master is matched by pointer, not by name, so GetMastership and GetItem must hand
        // out the same object for a site. The index i is right while the list keeps insertion
        // order; a sorting list would break it here and in OnOK. If nothing matches, no site is
        // chosen.
        if (m_sites[i] == m_current)
            ::SendMessageW(list, CB_SETCURSEL, i, 0);
    }
    if (!m_editable) {
        ::EnableWindow(list, FALSE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
        ::ShowWindow(::GetDlgItem(m_hWnd, IDOK), SW_HIDE);
    }
    return TRUE;
}

void CChangeMastershipDlg::OnOK() {
    // Hiding the button is not relied on alone: a read-only dialog ignores OK by whatever route it
    // arrives.
    if (!m_editable)
        return;
    LRESULT chosen =
        ::SendMessageW(::GetDlgItem(m_hWnd, LMDLG_IDC_MASTERSHIP_SITES), CB_GETCURSEL, 0, 0);
    // With no choice CB_GETCURSEL gives -1, which must be caught before the cast to size_t. With
    // three sites and the master at index 1, choosing 1 ends without a write and choosing 2 goes
    // on to the store.
    if (chosen < 0 || static_cast<size_t>(chosen) >= m_sites.size() ||
        m_sites[static_cast<size_t>(chosen)] == m_current) {
        EndDialog(IDCANCEL);
        return;
    }
    AdReplica *site = m_sites[static_cast<size_t>(chosen)];
    try {
        m_item->SetMastership(site);
        m_item->Update();
    } catch (CException *refusal) {
        // The item object keeps the master the store still holds.
        m_item->SetMastership(m_current);
        refusal->ReportError(MB_OK | MB_ICONEXCLAMATION);
        refusal->Delete();
        // Leaves without EndDialog, so the person can pick another site; m_current is unchanged
        // and the comparison above still holds for the next try.
        return;
    }
    EndDialog(IDOK);
}

// Reached by F1 and also by the Help button, whose ID_HELP goes through MFC's OnHelp, which sends
// WM_COMMANDHELP.
LRESULT CChangeMastershipDlg::OnCommandHelp(WPARAM, LPARAM) {
    return LMHelp::LMShowHelp(kHelpTopic);
}
