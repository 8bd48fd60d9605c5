// The save questions before the client closes (see SaveDialogs.h), and the installation of the
// save dialogs into the library's seams.
#include "SaveDialogs.h"

#include "CPQueryList.h"
#include "CPTreeNode.h"
#include "CSelectEntity.h"
#include "DeskpanesSeams.h"
#include "DeskpanesStrings.h"

#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

// ---- CSaveDlg ----

BEGIN_MESSAGE_MAP(CSaveDlg, CDialog)
ON_BN_CLICKED(IDC_SAVE_YES, OnYes)
ON_BN_CLICKED(IDC_SAVE_YES_TO_ALL, OnYesToAll)
ON_BN_CLICKED(IDC_SAVE_NO, OnNo)
ON_BN_CLICKED(IDC_SAVE_NO_TO_ALL, OnNoToAll)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CSaveDlg::CSaveDlg(CPtrList *openItems, CWnd *parent)
    : CDialog(IDD_SAVE_QUERIES, parent), m_pList(openItems) {}

// Any result other than IDOK, including the failure to create the dialog, becomes IDCANCEL, so a
// caller never takes an unasked question for consent.
INT_PTR CSaveDlg::DoModal() { return CDialog::DoModal() == IDOK ? IDOK : IDCANCEL; }

// The base call comes first because FindNext writes to the prompt control. The walk restarts at
// the head each time the dialog is shown. With nothing modified the current item stays null, and
// Yes or No then simply closes with IDOK.
BOOL CSaveDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pCurrent = nullptr;
    m_pLastModified = nullptr;
    m_position = m_pList != nullptr ? m_pList->GetHeadPosition() : nullptr;
    // A list whose modified items all lack a path leaves the prompt empty: Yes then saves the
    // last of them.
    if (!FindNext())
        m_pCurrent = m_pLastModified;
    return TRUE;
}

void CSaveDlg::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SAVE_PROMPT, m_strPrompt);
}

// GetNext moves the position past the item it returns, so each call resumes after the last item
// examined. For an unmodified A, a modified B without a path and a modified C with one, the first
// call stops at C and the next starts behind it.
bool CSaveDlg::FindNext() {
    while (m_position != nullptr) {
        auto *item = static_cast<CPTreeNode *>(m_pList->GetNext(m_position));
        if (!item->IsModified())
            continue;
        m_pLastModified = item;
        const CString path = item->MakeFullPathName();
        if (path.IsEmpty())
            continue;
        m_pCurrent = item;
        ShowPrompt(path);
        return true;
    }
    return false;
}

void CSaveDlg::MoveOn() {
    if (!FindNext())
        EndDialog(IDOK);
}

// The text reaches the screen through DoDataExchange, so the dialog window must already exist.
void CSaveDlg::ShowPrompt(const CString &path) {
    AfxFormatString1(m_strPrompt, IDS_SAVE_PROMPT, path);
    UpdateData(FALSE);
}

// On failure the item becomes current again although the list position is already past it. The
// next button press therefore answers for this item before the walk goes on.
bool CSaveDlg::SaveItem(CPTreeNode *item) {
    if (item->Save(0))
        return true;
    // The person learns which item is left unsaved and answers for it again (No or Cancel).
    CString path = item->MakeFullPathName();
    CString text;
    if (path.IsEmpty())
        text.LoadString(IDS_UNNAMED_ITEM_NOT_SAVED);
    else
        AfxFormatString1(text, IDS_ITEM_NOT_SAVED, path);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    m_pCurrent = item;
    // An item without a path cannot be named in the usual question, so the failure text itself
    // becomes the prompt.
    if (path.IsEmpty()) {
        m_strPrompt = text;
        UpdateData(FALSE);
    } else {
        ShowPrompt(path);
    }
    return false;
}

// A failed save returns with the dialog still open. Only a successful one clears the current item
// and moves on.
void CSaveDlg::OnYes() {
    if (m_pCurrent == nullptr) {
        EndDialog(IDOK);
        return;
    }
    if (!SaveItem(m_pCurrent))
        return;
    m_pCurrent = nullptr;
    MoveOn();
}

// The current item is saved first, since the position already lies behind it. If the third of five
// items fails, it becomes current; pressing the button again retries it and then goes on with the
// fourth and fifth.
void CSaveDlg::OnYesToAll() {
    if (m_pCurrent != nullptr) {
        if (!SaveItem(m_pCurrent))
            return;
        m_pCurrent = nullptr;
    }
    while (m_position != nullptr) {
        auto *item = static_cast<CPTreeNode *>(m_pList->GetNext(m_position));
        // Unlike FindNext, this does not test the path, so modified items without one are saved
        // here too.
        if (item->IsModified() && !SaveItem(item))
            return;
    }
    EndDialog(IDOK);
}

// The item is passed over without being changed: it keeps its modified flag.
void CSaveDlg::OnNo() {
    if (m_pCurrent == nullptr) {
        EndDialog(IDOK);
        return;
    }
    m_pCurrent = nullptr;
    MoveOn();
}

void CSaveDlg::OnNoToAll() {
    m_pCurrent = nullptr;
    m_position = nullptr;
    EndDialog(IDOK);
}

void CSaveDlg::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CSaveDlg::OnCommandHelp(WPARAM, LPARAM) { return LMHelp::LMShowHelp(kHelpTopic); }

// ---- CSaveAllDlg ----

BEGIN_MESSAGE_MAP(CSaveAllDlg, CDialog)
ON_BN_CLICKED(IDC_SAVE_YES, OnYes)
ON_BN_CLICKED(IDC_SAVE_YES_TO_ALL, OnYesToAll)
ON_BN_CLICKED(IDC_SAVE_NO, OnNo)
ON_BN_CLICKED(IDC_SAVE_NO_TO_ALL, OnNoToAll)
END_MESSAGE_MAP()

CSaveAllDlg::CSaveAllDlg(CWnd *parent) : CDialog(IDD_SAVE_QUERIES, parent) {}

// The first exchange, during the dialog's initialisation, shows the prompt, so the caller sets the
// text before DoModal.
void CSaveAllDlg::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SAVE_PROMPT, m_strPrompt);
}

// The button's id becomes DoModal's result. Nothing is saved here; acting on the answer is left to
// the caller.
void CSaveAllDlg::OnYes() { EndDialog(IDC_SAVE_YES); }
void CSaveAllDlg::OnYesToAll() { EndDialog(IDC_SAVE_YES_TO_ALL); }
void CSaveAllDlg::OnNo() { EndDialog(IDC_SAVE_NO); }
void CSaveAllDlg::OnNoToAll() { EndDialog(IDC_SAVE_NO_TO_ALL); }

// ---- the seams ----

namespace deskpanes {

// Each hook builds its dialog on the stack for one question, so no state is carried from one call
// to the next.
void InstallSaveDialogSeams() {
    ChooseEntityDefHook() = [](AdSessionPtr session, int submitOnly,
                               int restrict) -> AdEntityDef * {
        CSelectEntity dialog(session, submitOnly, restrict);
        // The chosen record type is read only after OK; cancelling gives null.
        return dialog.DoModal() == IDOK ? dialog.m_pEntityDef : nullptr;
    };
    SaveDialogHook() = [](CPQueryList &items, CWnd *parent) -> INT_PTR {
        CSaveDlg dialog(&items, parent);
        return dialog.DoModal();
    };
}

} // namespace deskpanes
