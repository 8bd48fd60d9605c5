// CPDatePopupDlg: the date pop-up of CPMaskEdit - year, month and day of one date, opened on a
// given date near a screen point. OK with a date that exists gives it in the store's form
// "yyyy-mm-dd"; a year outside 100..9999 or a day the month lacks is refused in the dialog.
#pragma once

#include <ATLComTime.h>
#include <afxwin.h>

class CPDatePopupDlg : public CDialog {
public:
    CPDatePopupDlg(const COleDateTime &start, CPoint screen, CWnd *parent);
    ~CPDatePopupDlg() override;

    // The date chosen with OK, "yyyy-mm-dd".
    const CString &Chosen() const { return m_chosen; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    COleDateTime m_start;
    CPoint m_screen;
    CString m_chosen;
};
