// CFindDefect: the modal "Find Record" dialog of the desktop client. The person picks a record
// type (or searches all of them), types a record's display id or database id and presses Enter;
// the record found opens in a form window of its own through the client's form manager and the
// dialog closes. DoModal answers IDOK only when a form window was made for the record found.
#pragma once

#include "DeskpanesApi.h"

#include <AdEntity.h>
#include <AdSession.h>
#include <afxcmn.h>
#include <afxwin.h>

class CPFormMgr;

enum : UINT { IDD_FIND_RECORD = 1817 };

enum : int {
    IDC_FIND_ANIMATION = 5296,
    IDC_FIND_TYPE = 5297,
    IDC_FIND_ID = 5298,
    IDC_FIND_ALL = 5299,
    IDC_FIND_HELP = 5337,
};

class DESKPANES_API CFindDefect : public CDialog {
public:
    enum { IDD = IDD_FIND_RECORD };
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/find_record_dialog.htm";
    // The search animation's clip among the resources.
    static constexpr UINT kAnimationResource = 139;

    CFindDefect(CPFormMgr *formMgr, AdSessionPtr session, CWnd *parent = nullptr);
    ~CFindDefect() override;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    // Selects the default record type in the combo; TRUE when one of its items is that type.
    BOOL SelectDefaultEnt();
    // The combo takes part only when not every record type is searched.
    void UpdateControlsStatus();
    // The record of that display id or database id in the chosen record type (all of them with
    // the search-all flag); null, with `error` the text to show, when there is none.
    AdEntityPtr FindEntity(const CString &id, CString &error);

    afx_msg void OnFind();
    afx_msg void OnCheckAll();
    afx_msg void OnBnHelp();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CComboBox m_entityCombo;
    CAnimateCtrl m_animation;
    CString m_strEntity;
    CString m_strID;
    int m_searchAll = 0;
    CPFormMgr *m_formMgr = nullptr;
    AdSessionPtr m_session;

private:
    // Opens the record found in a form window; FALSE (the failure shown) when none was made.
    BOOL OpenFound(AdEntityPtr record);
    void StopAnimation();

    // Whether the form manager made a window of its own for the record found.
    int m_ownWindow = 0;
};
