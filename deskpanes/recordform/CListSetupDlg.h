// CListSetupDlg: the modal dialog in which a person edits a named list (the choice values stored
// under a name). The entries are added, inserted, changed and deleted in an editable list box;
// duplicates are refused and OK stores the list.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxwin.h>

enum : UINT { IDD_NAMED_LIST = 102 };

class DESKPANES_API CListSetupDlg : public CDialog {
public:
    enum { IDD = IDD_NAMED_LIST };

    // A non-zero `readOnly` shows the list disabled.
    CListSetupDlg(AdSessionPtr session, const wchar_t *listName, CWnd *parent = nullptr,
                  int readOnly = 0);
    ~CListSetupDlg() override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

    int m_readOnly = 0;
    CStringArray m_members;
    CString m_listName;
    AdSessionPtr m_session;
};
