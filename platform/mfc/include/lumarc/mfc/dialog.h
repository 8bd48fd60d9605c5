// CDialog: a window made from a dialog template (lumarc/mfc/dialog_template.h), run modally or
// modelessly. DoModal disables the owner, creates the dialog, runs OnInitDialog, dispatches what
// is queued, then hands the dialog to the UI driver (lumarc/ui_driver.h), which acts as a person
// would; a dialog the driver leaves open is cancelled as by Escape, and ended with IDCANCEL when
// its OnCancel refuses. The result is the EndDialog code (-1 when the dialog could not be made).
//
// F1 in a dialog (or in a property page, which is one) is the help command: WM_HELP from any of
// its controls becomes CWnd::OnHelp, so WM_COMMANDHELP reaches the focused control, the dialog and
// its owners until one answers it. A dialog answers by handling WM_COMMANDHELP.
#pragma once

#include "lumarc/mfc/data_exchange.h"
#include "lumarc/mfc/window.h"

namespace lumarc::mfc {
struct DialogTemplate;
}

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr);

    // Modeless: creates the dialog (running OnInitDialog); shown when the template says so.
    virtual BOOL Create(UINT nIDTemplate, CWnd *pParentWnd = nullptr);
    using CWnd::Create;
    virtual INT_PTR DoModal();
    // Ends a modal dialog with nResult (DoModal returns it); hides a modeless one.
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Enter, Escape and Tab for the dialog's own windows.
    BOOL PreTranslateMessage(MSG *pMsg) override;

    void GotoDlgCtrl(CWnd *pWndCtrl);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void SetDefID(UINT nID);
    DWORD GetDefID() const;

    UINT m_nIDHelp;
    UINT m_nIDTemplate;
    CWnd *m_pParentWnd;
    int m_nModalResult;

protected:
    // Makes the dialog's window and controls from the template and runs WM_INITDIALOG.
    BOOL CreateFromTemplate(const lumarc::mfc::DialogTemplate &dialogTemplate, CWnd *pParentWnd,
                            HWND hWndOwner);
    // The owner of a modal dialog: the top-level window of the parent given, else the active
    // window, else the main one.
    HWND ModalOwner() const;
    // Runs a created dialog modally: what is queued, the driver, then cancel. For sheets too.
    void RunModalLoop(UINT templateId, bool propertySheet);
    BOOL IsModalEnded() const { return m_bModalEnded; }

    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnHelpInfo(HELPINFO *pHelpInfo);

    BOOL m_bModal;
    BOOL m_bModalEnded;

    DECLARE_MESSAGE_MAP()
};
