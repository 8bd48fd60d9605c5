// CMutliEdit: the modal "Multiple Record Update" dialog, asked before an action runs over several
// selected rows: are the first record's changes applied to the rest (0 Yes, 1 No), and if so, is
// every record shown before it is committed (0 Yes, 1 No: committed without showing). The second
// question is greyed unless the first is answered Yes.
#pragma once

#include "DeskpanesApi.h"

#include <afxwin.h>

enum : UINT { IDD_MULTIPLE_UPDATE = 187 };
enum : int {
    IDC_MULTI_APPLY_YES = 5240,
    IDC_MULTI_APPLY_NO = 5241,
    IDC_MULTI_SEE_YES = 5242,
    IDC_MULTI_SEE_NO = 5243,
    IDC_MULTI_SEE_TEXT1 = 5245,
    IDC_MULTI_SEE_TEXT2 = 5246,
    IDC_MULTI_APPLY_TEXT1 = 5247,
    IDC_MULTI_APPLY_TEXT2 = 5248,
    IDC_MULTI_HELP = 5330,
};

class DESKPANES_API CMutliEdit : public CDialog {
public:
    enum { IDD = IDD_MULTIPLE_UPDATE };
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/multiple_record_update_dlg.htm";

    CMutliEdit(CWnd *parent, int actionKind);
    ~CMutliEdit() override;

    // 0 Yes, 1 No.
    int m_applyToRest = 1;
    int m_seeEveryRecord = 0;
    int m_actionKind = 0;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    // Reads the answers and greys the second question unless the first is Yes.
    afx_msg void OnAvailability();
    afx_msg void OnHelp();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
