// Property sheets and their pages, in tabbed and wizard mode. The sheet is a dialog of its own
// with the buttons of its mode (OK, Cancel, Apply, Help; or Back, Next, Finish, Cancel, Help);
// each page is a child dialog made from its template when first shown, whose parent is the sheet.
//
// The order of notifications is Win32's. Next/Back: the active page's OnWizardNext/OnWizardBack
// (-1 stays, 0 moves by one, another value names the template of the page to go to), then its
// OnKillActive (FALSE stays), then the target, looked up only now because pages are added and
// removed there, gets OnSetActive. Finish: OnWizardFinish (FALSE stays), then the sheet ends
// with ID_WIZFINISH. OK and Apply: OnKillActive of the active page, then OnApply of every page
// whose window exists (FALSE makes that page active and keeps the sheet open); OK then ends with
// IDOK. Tab change: OnKillActive, then OnSetActive. Cancel: OnQueryCancel of the active page
// (FALSE stays), then OnReset of every page whose window exists, then IDCANCEL unless a page
// ended the sheet with its own code. A page can also run on its own with DoModal; then its OnOK
// and OnCancel end it as a dialog's do.
//
// A driver reaches a sheet through its window: the buttons are real children (ClickButton), and
// PSM_SETCURSEL, PSM_PRESSBUTTON and PSM_GETCURRENTPAGEHWND work as in Win32.
#pragma once

#include "afxres.h"
#include "lumarc/mfc/dialog.h"

#include <vector>

#define PSH_PROPTITLE 0x00000001
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_HASHELP 0x00000200
#define PSH_WIZARD 0x00000020
#define PSP_HASHELP 0x00000020
#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)

struct PROPSHEETPAGE {
    DWORD dwSize = sizeof(PROPSHEETPAGE);
    DWORD dwFlags = 0;
    UINT pszTemplate = 0;
    LPCWSTR pszTitle = nullptr;
};

struct PROPSHEETHEADER {
    DWORD dwSize = sizeof(PROPSHEETHEADER);
    DWORD dwFlags = 0;
    HWND hwndParent = nullptr;
    LPCWSTR pszCaption = nullptr;
    UINT nStartPage = 0;
};

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);

    virtual BOOL OnSetActive();
    // Saves the page (UpdateData(TRUE)); FALSE keeps it active.
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    virtual BOOL OnWizardFinish();
    void OnOK() override;
    void OnCancel() override;
    // Inside a sheet the keys are the sheet's (Enter and Escape press its buttons).
    BOOL PreTranslateMessage(MSG *pMsg) override;
    // Enables the sheet's Apply button (FALSE: disables it when no page is modified).
    void SetModified(BOOL bChanged = TRUE);

    PROPSHEETPAGE m_psp;
    CString m_strCaption;

protected:
    friend class CPropertySheet;
    BOOL m_bFirstSetActive;
    BOOL m_bModified;
};

class CPropertySheet : public CDialog {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCTSTR pszCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage *pPage);
    void RemovePage(CPropertyPage *pPage);
    void RemovePage(int nPage);
    int GetPageCount() const;
    CPropertyPage *GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage *pPage) const;
    CPropertyPage *GetActivePage() const;
    int GetActiveIndex() const;
    // As a tab click: the active page's OnKillActive may refuse.
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage *pPage);
    void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);
    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
    void SetWizardButtons(DWORD dwFlags);
    void SetFinishText(LPCTSTR lpszText);
    BOOL PressButton(int nButton);

    INT_PTR DoModal() override;
    // Modeless.
    BOOL Create(CWnd *pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1),
                DWORD dwExStyle = 0);
    using CDialog::Create;
    BOOL OnInitDialog() override;

    PROPSHEETHEADER m_psh;

protected:
    BOOL CreateSheetWindow(HWND hWndOwner);
    // Shows page nPage (creating its window) and runs its OnSetActive.
    BOOL ActivatePage(int nPage);
    void UpdateApplyButton();
    void MoveWizard(bool forward);

    afx_msg void OnSheetOK();
    afx_msg void OnSheetCancel();
    afx_msg void OnApplyNow();
    afx_msg void OnWizBack();
    afx_msg void OnWizNext();
    afx_msg void OnWizFinish();
    afx_msg void OnHelpButton();
    afx_msg LRESULT HandleSetCurSel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT HandlePressButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT HandleGetCurrentPage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT HandleChanged(WPARAM wParam, LPARAM lParam);

    std::vector<CPropertyPage *> m_pages;
    CPropertyPage *m_pActivePage;
    CString m_strCaption;
    DWORD m_wizardButtons;

    DECLARE_MESSAGE_MAP()
};
