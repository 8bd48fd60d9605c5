// CDupAction: the modal "Mark as Duplicate" dialog. The person types the id of the record the
// form's record duplicates; Find looks it up (database id, display id, a short number completed
// like the form does, then the other record types), shows its headline, state and duplicate
// status, can follow it to its own original (Link to this one) and open it in a form (Show more
// details). OK closes only with an original found; the caller then marks the record and, unless
// "Allow updating" is ticked (remembered under "Forms" "EditAfterMarkDup"), commits it.
#pragma once

#include "DeskpanesApi.h"

#include <AdEntity.h>
#include <afxwin.h>

#include <memory>

class CPFormDoc;

enum : UINT { IDD_MARK_DUPLICATE = 163 };
enum : int {
    IDC_DUP_DETAILS = 5220,
    IDC_DUP_ID = 5221,
    IDC_DUP_TITLE = 5226,
    IDC_DUP_HEADLINE = 5228,
    IDC_DUP_STATE = 5230,
    IDC_DUP_LINK = 5232,
    IDC_DUP_STATUS = 5233,
    IDC_DUP_ALLOW_UPDATE = 5234,
    IDC_DUP_FIND = 5236,
    IDC_DUP_HELP = 5329,
};

class CDupAction;

// The id edit of the dialog: Return runs the dialog's Find instead of pressing OK.
class DESKPANES_API CEditID : public CEdit {
public:
    BOOL PreTranslateMessage(MSG *pMsg) override;
};

class DESKPANES_API CDupAction : public CDialog {
public:
    enum { IDD = IDD_MARK_DUPLICATE };
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/mark_as_duplicate_dlg.htm";

    CDupAction(CPFormDoc *document, AdEntityPtr record, CWnd *parent = nullptr);
    ~CDupAction() override;

    CString m_strHeadline;
    CString m_strID;
    CString m_strState;
    CString m_strTitle;
    CString m_strDupStatus;
    int m_allowUpdate = 0;
    // The record found by the last search; null while none is found.
    AdEntityPtr m_original;

    // Find (button 5236, Return in the id edit).
    afx_msg void OnFind();

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnShowDetails();
    afx_msg void OnDestroy();
    afx_msg void OnLink();
    afx_msg void OnChangeId();
    afx_msg void OnHelp();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    CPFormDoc *m_document = nullptr;
    AdEntityPtr m_record;
    std::unique_ptr<CEditID> m_idEdit;
    CString m_ownId;
    // Added for the dialog's own bookkeeping: the id text the held original was found by (a
    // change of the id text forgets the original), and the lookup chain of Find.
    CString m_foundId;
    void Search();

    DECLARE_MESSAGE_MAP()
};
