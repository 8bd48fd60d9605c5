// CSelectEntity: the person chooses a record type from a sorted list of the session's record
// types (those records can be submitted to, or those that can be searched, families included).
// OK or a double click on an entry chooses it; OK with nothing chosen keeps the dialog open.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxwin.h>

class AdEntityDef;

enum : UINT { IDD_SELECT_ENTITY = 165 };
enum : int {
    IDC_SELECT_ENTITY_LIST = 5136,
    IDC_SELECT_ENTITY_HELP = 5326,
};

class DESKPANES_API CSelectEntity : public CDialog {
public:
    enum { IDD = IDD_SELECT_ENTITY };
    static constexpr const wchar_t *kHelpTopic =
        L"lm_native_client/choose_a_record_type_dialog.htm";

    // `forSubmit`: the record types records can be submitted to, else every record type and
    // family; `mainTypesOnly`: state-based record types and families only.
    CSelectEntity(AdSessionPtr session, int forSubmit, int mainTypesOnly, CWnd *parent = nullptr);

    // After IDOK: the chosen record type and its name.
    AdEntityDef *m_pEntityDef = nullptr;
    CString m_strEntityDefName;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    void OnOK() override;
    afx_msg void OnDblclkList();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    void FillList();

    AdSessionPtr m_session;
    CListBox m_listBox;
    int m_forSubmit;
    int m_mainTypesOnly;
};
