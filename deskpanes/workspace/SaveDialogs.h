// The save questions asked before the desktop client closes: CSaveDlg goes through the open items
// and asks, item by item, whether to save each modified one; CSaveAllDlg asks the same question
// once and gives the answer to its caller. Both use one template (Yes, Yes to All, No, No to All,
// Cancel and the prompt line).
#pragma once

#include "DeskpanesApi.h"

#include <afxcoll.h>
#include <afxwin.h>

class CPTreeNode;

// The template and its controls; Yes and No are the message-box ids IDYES and IDNO.
enum : UINT { IDD_SAVE_QUERIES = 161 };
enum : int {
    IDC_SAVE_YES = 6,
    IDC_SAVE_NO = 7,
    IDC_SAVE_YES_TO_ALL = 5105,
    IDC_SAVE_PROMPT = 5108,
    IDC_SAVE_NO_TO_ALL = 5110,
};

class DESKPANES_API CSaveDlg : public CDialog {
public:
    enum { IDD = IDD_SAVE_QUERIES };
    // The help topic F1 shows.
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/default_topic.htm";

    // `openItems` holds CPTreeNode pointers (the open-item list); the dialog does not own it.
    explicit CSaveDlg(CPtrList *openItems, CWnd *parent = nullptr);

    // IDCANCEL when the person cancels, IDOK once every item asked for is saved or passed over.
    // A save that fails keeps the dialog open on that item, so IDOK never hides a failed save.
    INT_PTR DoModal() override;

    // The prompt line, naming the current item.
    CString m_strPrompt;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    void OnCancel() override;
    afx_msg void OnYes();
    afx_msg void OnYesToAll();
    afx_msg void OnNo();
    afx_msg void OnNoToAll();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Examines the list from the position on: the next modified item with a path becomes
    // current and the prompt names it (true); false at the end of the list.
    bool FindNext();
    // FindNext, and at the end of the list the dialog closes with IDOK.
    void MoveOn();
    // Saves the item with its own Save (an ordinary save); on failure tells the person which
    // item was not saved, makes it current (the prompt names it) and answers false.
    bool SaveItem(CPTreeNode *item);
    void ShowPrompt(const CString &path);

    CPtrList *m_pList;
    // The next item to examine; null at the end of the list.
    POSITION m_position = nullptr;
    // The item the prompt names, or null.
    CPTreeNode *m_pCurrent = nullptr;
    // The last modified item examined, for a list whose modified items all lack a path.
    CPTreeNode *m_pLastModified = nullptr;
};

class DESKPANES_API CSaveAllDlg : public CDialog {
public:
    enum { IDD = IDD_SAVE_QUERIES };

    explicit CSaveAllDlg(CWnd *parent = nullptr);

    // DoModal answers the button pressed: IDC_SAVE_YES (6), IDC_SAVE_YES_TO_ALL (5105),
    // IDC_SAVE_NO (7), IDC_SAVE_NO_TO_ALL (5110) or IDCANCEL.

    // The prompt line; empty until the caller sets it.
    CString m_strPrompt;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    afx_msg void OnYes();
    afx_msg void OnYesToAll();
    afx_msg void OnNo();
    afx_msg void OnNoToAll();

    DECLARE_MESSAGE_MAP()
};

namespace deskpanes {

// Puts the record-type chooser (CSelectEntity) and the save dialog over the open items
// (CSaveDlg) into their seams; the library start-up calls it once.
void InstallSaveDialogSeams();

} // namespace deskpanes
