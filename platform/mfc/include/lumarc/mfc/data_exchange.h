// Dialog data exchange and validation: DoDataExchange moves values between members and controls
// in both directions through the DDX_ functions, and the DDV_ functions check what was saved.
// A failed exchange tells the person with the framework's text (AFX_IDP_PARSE_*), gives the
// control the focus and ends the exchange with a CUserException that UpdateData swallows.
#pragma once

#include "afxstr.h"
#include "lumarc/mfc/window.h"

class CDataExchange {
public:
    CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd *m_pDlgWnd;
    // The control the last DDX_ call exchanged (the one a failure sends the focus to).
    HWND m_hWndLastControl;
    BOOL m_bEditLastControl;

    // The dialog's control `nIDC`; a missing control is a programming error (invalid argument).
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Focuses the last control (selecting an edit's text) and throws CUserException.
    [[noreturn]] void Fail();
};

void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, CString &value);
void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, int &value);
// UINT is DWORD here (both 32-bit).
void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, UINT &value);
void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, long &value);
void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, double &value);
void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, float &value);
// BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
void AFXAPI DDX_Check(CDataExchange *pDX, int nIDC, int &value);
// nIDC is the first button of a group (WS_GROUP); the value is the index of the checked radio
// button in the group, -1 for none.
void AFXAPI DDX_Radio(CDataExchange *pDX, int nIDC, int &value);
// Saving: a drop-down list gives its selected item ("" without one), a drop-down its text.
// Loading selects the first item the value starts (without case); an empty value selects
// nothing and leaves the selection as it was; a drop-down shows a value no item starts.
void AFXAPI DDX_CBString(CDataExchange *pDX, int nIDC, CString &value);
void AFXAPI DDX_CBStringExact(CDataExchange *pDX, int nIDC, CString &value);
void AFXAPI DDX_CBIndex(CDataExchange *pDX, int nIDC, int &index);
void AFXAPI DDX_LBString(CDataExchange *pDX, int nIDC, CString &value);
void AFXAPI DDX_LBIndex(CDataExchange *pDX, int nIDC, int &index);
// Attaches the control object to the dialog's control on the first exchange.
void AFXAPI DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);

// Saving only (loading a DDV_MaxChars limits the edit instead).
void AFXAPI DDV_MaxChars(CDataExchange *pDX, const CString &value, int nChars);
void AFXAPI DDV_MinMaxInt(CDataExchange *pDX, int value, int minVal, int maxVal);
void AFXAPI DDV_MinMaxUInt(CDataExchange *pDX, UINT value, UINT minVal, UINT maxVal);
void AFXAPI DDV_MinMaxLong(CDataExchange *pDX, long value, long minVal, long maxVal);
void AFXAPI DDV_MinMaxDWord(CDataExchange *pDX, DWORD value, DWORD minVal, DWORD maxVal);
void AFXAPI DDV_MinMaxDouble(CDataExchange *pDX, const double &value, double minVal, double maxVal);
