// CListSetupDlg: the modal dialog in which a person edits a named list (the choice values stored
// under a name). The entries are added, inserted, changed and deleted in an editable list box;
// duplicates (in any case of letters) are refused and OK stores the list.
//
// OK writes only what needs writing: a read-only dialog, or a list whose entries are the ones it
// opened with (same texts, same order), just closes. A list that could not be read opens empty
// and read-only, so it can never overwrite the stored one; a failed write is shown and the
// dialog stays open with the person's edits.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxwin.h>

#include <memory>

class CAuthorableList;

enum : UINT { IDD_NAMED_LIST = 102 };
enum : int { IDC_NAMED_LIST_ENTRIES = 5295, IDC_NAMED_LIST_HELP = 5334 };

class DESKPANES_API CListSetupDlg : public CDialog {
public:
    enum { IDD = IDD_NAMED_LIST };
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/edit_named_list_dlg.htm";
    // The help context of the dialog's template for the application's help.
    static constexpr DWORD_PTR kHelpContext = 131174;

    // A non-zero `readOnly` shows the list disabled.
    CListSetupDlg(AdSessionPtr session, const wchar_t *listName, CWnd *parent = nullptr,
                  int readOnly = 0);
    ~CListSetupDlg() override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnBnHelp();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    // The application's help for the dialog (by its help context).
    void OnEnumeditorhelp();
    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CAuthorableList> m_list;
    int m_readOnly = 0;
    CStringArray m_members;
    CString m_listName;
    AdSessionPtr m_session;

private:
    // Places the list and the buttons in the dialog.
    void Arrange();
    // Whether two members are equal in any case of letters.
    bool HasDuplicates() const;
    // Whether the members are the ones the dialog opened with.
    bool Unchanged() const;

    // The members as read at opening.
    CStringArray m_opened;
};
