// The date pop-up of the masked edit (CPDatePopupDlg.h).
#include "CPDatePopupDlg.h"

#include "CPMaskEdit.h"
#include "LmdlgStrings.h"

#include <cwchar>

namespace {

// Shows a start date as a year edit, a month list and a day edit, and turns them back into
// "yyyy-mm-dd" text on OK. OnInitDialog fills the controls; OnOK reads them through NumberIn and
// lets COleDateTime decide whether the date exists. Month names are added in calendar order, so a
// list index is the month minus one. m_chosen is set just before the dialog ends with IDOK, so it
// stays empty after a cancel.
const wchar_t *const kMonths[] = {L"January",   L"February", L"March",    L"April",
                                  L"May",       L"June",     L"July",     L"August",
                                  L"September", L"October",  L"November", L"December"};

// A whole number typed into `id`, or -1 when the text is none.
int NumberIn(HWND dialog, int id) {
    wchar_t text[32] = {};
    ::GetDlgItemTextW(dialog, id, text, 32);
    wchar_t *end = nullptr;
    const long value = std::wcstol(text, &end, 10);
    // An empty edit leaves end at the start, and "12a" leaves it at the "a". The upper limit also
    // catches numbers too large for wcstol, which come back as its largest value, and it keeps the
    // cast to int exact.
    if (end == text || *end != L'\0' || value < 0 || value > 99999)
        return -1;
    return static_cast<int>(value);
}

} // namespace

CPDatePopupDlg::CPDatePopupDlg(const COleDateTime &start, CPoint screen, CWnd *parent)
    : CDialog(LMDLG_IDD_DATE_POPUP, parent), m_start(start), m_screen(screen) {}

CPDatePopupDlg::~CPDatePopupDlg() = default;

BOOL CPDatePopupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The two zeros are a size that SWP_NOSIZE ignores; the dialog moves and keeps its template
    // size.
    SetWindowPos(nullptr, m_screen.x, m_screen.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    HWND months = ::GetDlgItem(m_hWnd, LMDLG_IDC_DATE_MONTH);
    for (const wchar_t *month : kMonths)
        ::SendMessageW(months, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(month));
    SetDlgItemInt(LMDLG_IDC_DATE_YEAR, static_cast<UINT>(m_start.GetYear()), FALSE);
    ::SendMessageW(months, CB_SETCURSEL, static_cast<WPARAM>(m_start.GetMonth() - 1), 0);
    SetDlgItemInt(LMDLG_IDC_DATE_DAY, static_cast<UINT>(m_start.GetDay()), FALSE);
    return TRUE;
}

void CPDatePopupDlg::OnOK() {
    const int year = NumberIn(m_hWnd, LMDLG_IDC_DATE_YEAR);
    // With no month chosen CB_GETCURSEL gives -1, so month becomes 0 and is refused below. March
    // has index 2 and becomes 3.
    const int month = static_cast<int>(::SendMessageW(::GetDlgItem(m_hWnd, LMDLG_IDC_DATE_MONTH),
                                                      CB_GETCURSEL, 0, 0)) +
                      1;
    const int day = NumberIn(m_hWnd, LMDLG_IDC_DATE_DAY);
    COleDateTime date;
    // SetDate answers 0 for a date that exists and is tried last, after the parts have been read
    // successfully. 2024-02-29 passes; 2023-02-29 is refused and the dialog stays open.
    if (year < 0 || day < 0 || month < 1 || date.SetDate(year, month, day) != 0) {
        AfxMessageBox(LMDLG_IDS_NO_SUCH_DATE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Padding gives a fixed width: 2024, 3 and 7 become "2024-03-07".
    m_chosen.Format(L"%04d-%02d-%02d", year, month, day);
    EndDialog(IDOK);
}
