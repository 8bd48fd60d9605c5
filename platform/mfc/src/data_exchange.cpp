// Dialog data exchange and validation (DDX_/DDV_), and CWnd::UpdateData that runs them.
#include "lumarc/mfc/data_exchange.h"

#include "lumarc/mfc/exceptions.h"
#include "lumarc/mfc/message_box.h"
#include "lumarc/mfc/resource_strings.h"

#include "afxres.h"
#include "internal.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cwchar>
#include <string>

namespace {

// GetWindowTextW also writes a terminator, so the buffer is one longer than the text. The final
// resize drops it again; left in, it would make SetControlText see every text as changed.
std::wstring ControlText(HWND control) {
    int length = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Sets the text only when it differs, so that loading an unchanged value notifies nothing.
void SetControlText(HWND control, const wchar_t *text) {
    if (ControlText(control) != text)
        ::SetWindowTextW(control, text);
}

// Strips spaces and tabs at the ends only. For "  42 " first is 2 and last is 3, so two characters
// are kept. Text of blanks alone has no first character and must return before the subtraction.
std::wstring Trimmed(const std::wstring &text) {
    size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return L"";
    size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

// A whole signed or unsigned integer of the given range, blanks around allowed.
bool ParseInteger(const std::wstring &text, bool isSigned, long long low, long long high,
                  long long &value) {
    std::wstring digits = Trimmed(text);
    // Without this test an empty field would pass as 0, because wcstoll stops right at the
    // terminator and reports no error.
    if (digits.empty())
        return false;
    // A negative number would fail the range test anyway; this also refuses "-0", which parses as
    // a valid 0.
    if (!isSigned && digits[0] == L'-')
        return false;
    // wcstoll sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    wchar_t *end = nullptr;
    long long parsed = std::wcstoll(digits.c_str(), &end, 10);
    // Stopping before the end refuses "12abc". Parsing in long long lets 2147483648 be read
    // correctly and then refused for an int by the range test. On failure value keeps what it had.
    if (errno != 0 || end == nullptr || *end != L'\0' || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool ParseReal(const std::wstring &text, double &value) {
    std::wstring digits = Trimmed(text);
    if (digits.empty())
        return false;
    errno = 0;
    wchar_t *end = nullptr;
    double parsed = std::wcstod(digits.c_str(), &end);
    // wcstod accepts "inf" and "nan" as numbers, so isfinite has to turn them away. Trailing
    // characters and range errors fail as for integers.
    if (errno != 0 || end == nullptr || *end != L'\0' || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// Saving moves the control's text into value, loading does the reverse. The callers pass the
// limits of T, so the cast after a successful parse loses nothing.
template <typename T>
void ExchangeInteger(CDataExchange *pDX, int nIDC, T &value, bool isSigned, long long low,
                     long long high) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long parsed = 0;
        if (!ParseInteger(ControlText(control), isSigned, low, high, parsed)) {
            AfxMessageBox(AFX_IDP_PARSE_INT);
            // Fail throws, so a bad number never reaches the assignment below and value stays as
            // it was.
            pDX->Fail();
        }
        value = static_cast<T>(parsed);
    } else {
        // Widening by signedness keeps large unsigned values positive: a UINT of 4294967295 is
        // shown as such, not as -1.
        std::wstring text = isSigned ? std::to_wstring(static_cast<long long>(value))
                                     : std::to_wstring(static_cast<unsigned long long>(value));
        SetControlText(control, text.c_str());
    }
}

void ExchangeReal(CDataExchange *pDX, int nIDC, double &value, int digits) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // ParseReal writes value only on success, so it can be handed the caller's variable
        // directly.
        if (!ParseReal(ControlText(control), value)) {
            AfxMessageBox(AFX_IDP_PARSE_REAL);
            pDX->Fail();
        }
    } else {
        wchar_t text[64];
        // The precision counts significant digits. With 15, a double of 0.1 shows as "0.1"; with
        // 17 it would show as 0.10000000000000001.
        std::swprintf(text, 64, L"%.*g", digits, value);
        SetControlText(control, text);
    }
}

// Tells the person the value is out of range and fails the exchange.
template <typename T>
[[noreturn]] void FailRange(CDataExchange *pDX, UINT promptId, const T &minVal, const T &maxVal,
                            const wchar_t *format) {
    CString low;
    CString high;
    // The limits pass through variable arguments, so format must suit T: %d for int, %.15g for
    // double.
    low.Format(format, minVal);
    high.Format(format, maxVal);
    CString prompt;
    AfxFormatString2(prompt, promptId, low, high);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, promptId);
    pDX->Fail();
}

// Asking the control itself covers plain and automatic radio buttons without comparing each style.
bool IsRadioButton(HWND window) {
    return (::SendMessageW(window, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

// The two low style bits hold the kind as a number from 1 to 3, not as flags, so they are compared
// as a whole. A drop-down list is the kind without an edit field.
bool IsDropList(HWND combo) { return (::GetWindowLongW(combo, GWL_STYLE) & 3) == CBS_DROPDOWNLIST; }

} // namespace

CDataExchange::CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_hWndLastControl(nullptr),
      m_bEditLastControl(FALSE) {}

// Remembers the control so that a later Fail, also one raised by a DDV_ check, knows where to put
// the focus. An id the dialog lacks throws instead of returning null, so the DDX_ functions need
// no test of their own.
HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND control = ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), nIDC);
    if (control == nullptr)
        AfxThrowInvalidArgException();
    m_hWndLastControl = control;
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND control = PrepareCtrl(nIDC);
    // Must follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return control;
}

// Ends every path by throwing, and callers count on not getting control back. Only a failed save
// moves the focus; a failed load leaves it alone.
void CDataExchange::Fail() {
    if (!m_bSaveAndValidate)
        AfxThrowUserException();
    if (m_hWndLastControl != nullptr && ::IsWindow(m_hWndLastControl)) {
        // WM_NEXTDLGCTL with TRUE takes a window handle and lets the dialog update its default
        // button along with the focus, which a bare SetFocus would not.
        HWND dialog = m_pDlgWnd->GetSafeHwnd();
        ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_hWndLastControl), TRUE);
        // Selecting the whole text lets the next keystroke replace the rejected entry. Other
        // controls do not understand EM_SETSEL.
        if (m_bEditLastControl)
            ::SendMessageW(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

void CWnd::DoDataExchange(CDataExchange *) {}

// Runs the window's DoDataExchange in one direction and turns exceptions into FALSE. Exchange
// happens field by field, so members handled before the failing one keep their new values.
// CUserException has to be caught before its base CException, or its failure would be reported a
// second time.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange exchange(this, bSaveAndValidate);
    try {
        DoDataExchange(&exchange);
        return TRUE;
    } catch (CUserException *e) {
        // The person has been told already.
        e->Delete();
    } catch (CException *e) {
        e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
        e->Delete();
    }
    return FALSE;
}

void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, CString &value) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = ControlText(control).c_str();
    else
        SetControlText(control, value.GetString());
}

void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, int &value) {
    ExchangeInteger(pDX, nIDC, value, true, INT_MIN, INT_MAX);
}

void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, UINT &value) {
    ExchangeInteger(pDX, nIDC, value, false, 0, UINT_MAX);
}

void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, long &value) {
    ExchangeInteger(pDX, nIDC, value, true, LONG_MIN, LONG_MAX);
}

void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, double &value) {
    ExchangeReal(pDX, nIDC, value, DBL_DIG);
}

// Goes through a double but shows only FLT_DIG digits: 0.1f widened would read 0.100000001490116
// at 15 digits and reads 0.1 at 6. The copy back leaves value unchanged when loading.
void AFXAPI DDX_Text(CDataExchange *pDX, int nIDC, float &value) {
    double wide = value;
    ExchangeReal(pDX, nIDC, wide, FLT_DIG);
    value = static_cast<float>(wide);
}

// value is the button's check state: 0 clear, 1 checked, 2 indeterminate for three-state buttons.
void AFXAPI DDX_Check(CDataExchange *pDX, int nIDC, int &value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
    else
        ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// nIDC is the first button of the group and value the zero-based position of the checked one, or
// -1 for none. Loading -1 clears the whole group, since no index equals it.
void AFXAPI DDX_Radio(CDataExchange *pDX, int nIDC, int &value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    for (HWND button = control; button != nullptr; button = ::GetWindow(button, GW_HWNDNEXT)) {
        // The next WS_GROUP control starts another group. The first button normally has that style
        // itself and must not end the walk.
        if (button != control && (::GetWindowLongW(button, GWL_STYLE) & WS_GROUP))
            break;
        // Other controls within the group are passed over without counting: with radio, label,
        // radio, the second radio has index 1.
        if (!IsRadioButton(button))
            continue;
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            ::SendMessageW(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void AFXAPI DDX_CBString(CDataExchange *pDX, int nIDC, CString &value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // A drop-down list has no editable text, so its value is read from the selected entry; the
        // other kinds return what stands in the field, typed or chosen.
        if (IsDropList(control)) {
            LRESULT selection = ::SendMessageW(control, CB_GETCURSEL, 0, 0);
            value = selection >= 0 ? lumarc::mfc::internal::ItemText(control, CB_GETLBTEXTLEN,
                                                                     CB_GETLBTEXT, selection)
                                   : CString();
        } else {
            value = ControlText(control).c_str();
        }
        return;
    }
    // CB_SELECTSTRING searches from the top and matches beginnings, so "Re" can select "Red". With
    // no match the text goes into the edit field, if there is one.
    if (::SendMessageW(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(value.GetString())) == CB_ERR &&
        !IsDropList(control))
        SetControlText(control, value.GetString());
}

// Saves exactly as DDX_CBString does; only loading differs, by requiring an entry to match the
// whole text, ignoring case.
void AFXAPI DDX_CBStringExact(CDataExchange *pDX, int nIDC, CString &value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        DDX_CBString(pDX, nIDC, value);
        return;
    }
    LRESULT found = ::SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(value.GetString()));
    // Finding does not select, so a second message is needed. An unmatched text goes into the edit
    // field unless it is empty.
    if (found != CB_ERR)
        ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    else if (!IsDropList(control) && !value.IsEmpty())
        SetControlText(control, value.GetString());
}

// An index of -1 means no selection in both directions.
void AFXAPI DDX_CBIndex(CDataExchange *pDX, int nIDC, int &index) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageW(control, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Loading matches on the beginning of an entry, as DDX_CBString does. Saving without a selection
// gives an empty string.
void AFXAPI DDX_LBString(CDataExchange *pDX, int nIDC, CString &value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        LRESULT selection = ::SendMessageW(control, LB_GETCURSEL, 0, 0);
        value = selection >= 0
                    ? lumarc::mfc::internal::ItemText(control, LB_GETTEXTLEN, LB_GETTEXT, selection)
                    : CString();
    } else {
        ::SendMessageW(control, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(value.GetString()));
    }
}

void AFXAPI DDX_LBIndex(CDataExchange *pDX, int nIDC, int &index) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageW(control, LB_GETCURSEL, 0, 0));
    else
        ::SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Does not look at the direction: the first exchange attaches rControl to the dialog's control,
// and later ones return early because it already has a window.
void AFXAPI DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl) {
    if (rControl.GetSafeHwnd() != nullptr)
        return;
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(control))
        AfxThrowNotSupportedException();
}

// Must directly follow the DDX_Text of the same field. Loading sets the typing limit on the last
// prepared edit control, and saving puts the focus there if the text is too long.
void AFXAPI DDV_MaxChars(CDataExchange *pDX, const CString &value, int nChars) {
    if (!pDX->m_bSaveAndValidate) {
        if (pDX->m_hWndLastControl != nullptr && pDX->m_bEditLastControl)
            ::SendMessageW(pDX->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
        return;
    }
    if (value.GetLength() <= nChars)
        return;
    CString count;
    count.Format(L"%d", nChars);
    CString prompt;
    AfxFormatString1(prompt, AFX_IDP_PARSE_STRING_SIZE, count);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
    pDX->Fail();
}

// Both limits are allowed values: with 1 to 10, 10 passes and 11 fails. Nothing is checked while
// loading. Call it right after the field's DDX_Text, so that Fail returns to the right control.
void AFXAPI DDV_MinMaxInt(CDataExchange *pDX, int value, int minVal, int maxVal) {
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailRange(pDX, AFX_IDP_PARSE_INT_RANGE, minVal, maxVal, L"%d");
}

void AFXAPI DDV_MinMaxUInt(CDataExchange *pDX, UINT value, UINT minVal, UINT maxVal) {
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailRange(pDX, AFX_IDP_PARSE_INT_RANGE, minVal, maxVal, L"%u");
}

void AFXAPI DDV_MinMaxLong(CDataExchange *pDX, long value, long minVal, long maxVal) {
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailRange(pDX, AFX_IDP_PARSE_INT_RANGE, minVal, maxVal, L"%ld");
}

void AFXAPI DDV_MinMaxDWord(CDataExchange *pDX, DWORD value, DWORD minVal, DWORD maxVal) {
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailRange(pDX, AFX_IDP_PARSE_INT_RANGE, minVal, maxVal, L"%u");
}

void AFXAPI DDV_MinMaxDouble(CDataExchange *pDX, const double &value, double minVal,
                             double maxVal) {
    // The limits print with 15 digits, the same precision DDX_Text uses for a double.
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailRange(pDX, AFX_IDP_PARSE_REAL_RANGE, minVal, maxVal, L"%.15g");
}
