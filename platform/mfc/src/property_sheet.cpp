// CPropertySheet and CPropertyPage: page activation, the wizard's moves and the tabbed sheet's
// OK, Apply and Cancel, in Win32's order (see the header).
#include "lumarc/mfc/property_sheet.h"

#include "lumarc/mfc/dialog_template.h"
#include "lumarc/mfc/message_map.h"
#include "lumarc/mfc/win_app.h"

#include <algorithm>

// Runs a set of dialog pages inside one parent window, as a tabbed sheet or as a wizard. Button
// commands and PSM_ messages arrive through the sheet's message map; the handlers put the question
// to the active page through its virtual methods and, if it agrees, go on to ActivatePage, which
// makes a page's window on its first visit and hides the others. OK, Apply and Cancel skip pages
// that have no window yet. The sheet holds plain page pointers and never deletes them, and
// m_pActivePage, which may be null, is the state the handlers act on.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

// ---- CPropertyPage ----

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate), m_bFirstSetActive(TRUE), m_bModified(FALSE) {
    m_psp.pszTemplate = nIDTemplate;
    if (nIDCaption != 0)
        m_strCaption.LoadString(nIDCaption);
}

BOOL CPropertyPage::OnSetActive() {
    // The first activation follows OnInitDialog, which loaded the controls already.
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

// Copies the controls into the page's members. FALSE from failed validation makes the sheet's
// callers drop the page change, Apply or OK and keep this page in front.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
    // In a sheet the base OnOK does nothing, because ActivatePage cleared m_bModal; the call is
    // there for overrides that save data.
    OnOK();
    m_bModified = FALSE;
    return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

LRESULT CPropertyPage::OnWizardBack() { return 0; }

// MoveWizard reads the result: 0 goes to the neighbouring page, -1 stays, and another value is the
// template ID of the page to show. OnWizardBack follows the same rule.
LRESULT CPropertyPage::OnWizardNext() { return 0; }

BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

// Inside a sheet the sheet's buttons end it; a page run on its own is an ordinary dialog.
void CPropertyPage::OnOK() {
    if (m_bModal)
        CDialog::OnOK();
}

void CPropertyPage::OnCancel() {
    if (m_bModal)
        CDialog::OnCancel();
}

BOOL CPropertyPage::PreTranslateMessage(MSG *pMsg) {
    // In a sheet the page claims no message, so translation carries on outside it.
    return m_bModal ? CDialog::PreTranslateMessage(pMsg) : FALSE;
}

void CPropertyPage::SetModified(BOOL bChanged) {
    // Set before the message goes out, because the sheet reads this flag while handling
    // PSM_CHANGED.
    m_bModified = bChanged;
    if (CWnd *parent = GetParent())
        ::SendMessageW(parent->GetSafeHwnd(), PSM_CHANGED, 0, 0);
}

// ---- CPropertySheet ----

BEGIN_MESSAGE_MAP(CPropertySheet, CDialog)
ON_COMMAND(IDOK, OnSheetOK)
ON_COMMAND(IDCANCEL, OnSheetCancel)
ON_COMMAND(ID_APPLY_NOW, OnApplyNow)
ON_COMMAND(ID_WIZBACK, OnWizBack)
ON_COMMAND(ID_WIZNEXT, OnWizNext)
ON_COMMAND(ID_WIZFINISH, OnWizFinish)
ON_COMMAND(IDHELP, OnHelpButton)
ON_MESSAGE(PSM_SETCURSEL, HandleSetCurSel)
ON_MESSAGE(PSM_PRESSBUTTON, HandlePressButton)
ON_MESSAGE(PSM_GETCURRENTPAGEHWND, HandleGetCurrentPage)
ON_MESSAGE(PSM_CHANGED, HandleChanged)
END_MESSAGE_MAP()

namespace {

constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

} // namespace

// Until SetWizardButtons is called, a wizard therefore opens with Next enabled and Back disabled.
CPropertySheet::CPropertySheet() : m_pActivePage(nullptr), m_wizardButtons(PSWIZB_NEXT) {}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd *pParentWnd, UINT iSelectPage)
    : CPropertySheet() {
    m_strCaption.LoadString(nIDCaption);
    m_pParentWnd = pParentWnd;
    // Not checked here, since no page has been added yet; OnInitDialog limits it to the last page.
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd *pParentWnd, UINT iSelectPage)
    : CPropertySheet() {
    m_strCaption = pszCaption;
    m_pParentWnd = pParentWnd;
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::~CPropertySheet() {
    if (m_hWnd != nullptr)
        DestroyWindow();
}

// Only the pointer is stored, so the page must stay alive for as long as it is in the sheet.
void CPropertySheet::AddPage(CPropertyPage *pPage) {
    if (pPage == nullptr)
        AfxThrowInvalidArgException();
    m_pages.push_back(pPage);
}

void CPropertySheet::RemovePage(CPropertyPage *pPage) {
    int index = GetPageIndex(pPage);
    if (index >= 0)
        RemovePage(index);
}

// A bad index throws, whereas the pointer overload ignores a page that isn't in the sheet.
// Removing the active page activates no other, so m_pActivePage stays null until the next
// activation.
void CPropertySheet::RemovePage(int nPage) {
    if (nPage < 0 || nPage >= GetPageCount())
        AfxThrowInvalidArgException();
    CPropertyPage *page = m_pages[static_cast<size_t>(nPage)];
    // Taken out of the list first, so code that runs while the window is destroyed no longer finds
    // the page in the sheet.
    m_pages.erase(m_pages.begin() + nPage);
    // A page added again is made anew (its OnInitDialog runs again).
    if (page->GetSafeHwnd() != nullptr)
        page->DestroyWindow();
    page->m_bFirstSetActive = TRUE;
    if (page == m_pActivePage)
        m_pActivePage = nullptr;
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(m_pages.size()); }

// Null for an index out of range serves callers as their range check, as when MoveWizard ends up
// with a target of -1.
CPropertyPage *CPropertySheet::GetPage(int nPage) const {
    if (nPage < 0 || nPage >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(nPage)];
}

int CPropertySheet::GetPageIndex(CPropertyPage *pPage) const {
    auto found = std::find(m_pages.begin(), m_pages.end(), pPage);
    return found == m_pages.end() ? -1 : static_cast<int>(found - m_pages.begin());
}

// Without a window this is the page that would open first, or null if nStartPage lies beyond the
// pages.
CPropertyPage *CPropertySheet::GetActivePage() const {
    if (m_hWnd == nullptr)
        return GetPage(static_cast<int>(m_psh.nStartPage));
    return m_pActivePage;
}

int CPropertySheet::GetActiveIndex() const {
    if (m_hWnd == nullptr)
        return static_cast<int>(m_psh.nStartPage);
    // Gives -1 when no page is active, because AddPage keeps null out of the list.
    return GetPageIndex(m_pActivePage);
}

// Doesn't ask the page being left; callers run its OnKillActive first. On FALSE the previous page
// is still active and visible, since nothing is hidden until the new window exists.
BOOL CPropertySheet::ActivatePage(int nPage) {
    CPropertyPage *page = GetPage(nPage);
    if (page == nullptr || m_hWnd == nullptr)
        return FALSE;
    if (page->GetSafeHwnd() == nullptr) {
        const lumarc::mfc::DialogTemplate *found =
            lumarc::mfc::FindDialogTemplate(page->m_psp.pszTemplate);
        if (found == nullptr)
            return FALSE;
        // A copy, so the registered template keeps its own style. The page has to be a child
        // window, and without WS_VISIBLE it stays unseen until the other pages are hidden.
        lumarc::mfc::DialogTemplate child = *found;
        child.style = (child.style & ~static_cast<DWORD>(WS_POPUP | WS_VISIBLE)) | WS_CHILD;
        // Set before creation, so OnOK, OnCancel and PreTranslateMessage already behave as in a
        // sheet while the page initializes.
        page->m_bModal = FALSE;
        page->m_pParentWnd = this;
        if (!page->CreateFromTemplate(child, this, nullptr))
            return FALSE;
    }
    for (CPropertyPage *other : m_pages) {
        if (other != page && other->GetSafeHwnd() != nullptr)
            other->ShowWindow(SW_HIDE);
    }
    // Set before OnSetActive, so an override that asks the sheet for its active page gets this
    // one.
    m_pActivePage = page;
    page->ShowWindow(SW_SHOW);
    page->OnSetActive();
    return TRUE;
}

// Before the window exists this only records the start page and asks no page. Afterwards it goes
// through PSM_SETCURSEL, so direct calls and messages share the checks in HandleSetCurSel.
BOOL CPropertySheet::SetActivePage(int nPage) {
    if (m_hWnd == nullptr) {
        if (nPage < 0 || nPage >= GetPageCount())
            return FALSE;
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return static_cast<BOOL>(::SendMessageW(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(nPage), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage *pPage) {
    int index = GetPageIndex(pPage);
    return index >= 0 && SetActivePage(index);
}

// The target is limited to the last page after OnKillActive: if 3 is asked for among four pages
// and the callback removes one, page 2 is activated. If none are left, the index is -1 and
// ActivatePage returns FALSE.
LRESULT CPropertySheet::HandleSetCurSel(WPARAM wParam, LPARAM) {
    int target = static_cast<int>(wParam);
    if (GetPage(target) == nullptr)
        return FALSE;
    CPropertyPage *current = m_pActivePage;
    // Choosing the page already shown succeeds without validating it.
    if (current == GetPage(target))
        return TRUE;
    if (current != nullptr && current->GetSafeHwnd() != nullptr && !current->OnKillActive())
        return FALSE;
    // Looked up again: OnKillActive may have added or removed pages.
    return ActivatePage(std::min(target, GetPageCount() - 1));
}

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT nStyle) {
    m_strCaption = lpszText;
    if (nStyle & PSH_PROPTITLE)
        m_psh.dwFlags |= PSH_PROPTITLE;
    if (m_hWnd != nullptr)
        SetWindowText(m_strCaption);
}

void CPropertySheet::SetWizardButtons(DWORD dwFlags) {
    // Kept even without a window; OnInitDialog applies the stored flags later.
    m_wizardButtons = dwFlags;
    if (m_hWnd == nullptr || !IsWizard())
        return;
    ::EnableWindow(::GetDlgItem(m_hWnd, ID_WIZBACK), (dwFlags & PSWIZB_BACK) != 0);
    // Either finish flag swaps Next for Finish, but only PSWIZB_FINISH enables it. PSWIZB_BACK |
    // PSWIZB_DISABLEDFINISH gives an enabled Back, no Next and a greyed Finish.
    bool finish = (dwFlags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    HWND next = ::GetDlgItem(m_hWnd, ID_WIZNEXT);
    HWND finishButton = ::GetDlgItem(m_hWnd, ID_WIZFINISH);
    ::ShowWindow(next, finish ? SW_HIDE : SW_SHOW);
    ::EnableWindow(next, (dwFlags & PSWIZB_NEXT) != 0);
    ::ShowWindow(finishButton, finish ? SW_SHOW : SW_HIDE);
    ::EnableWindow(finishButton, (dwFlags & PSWIZB_FINISH) != 0);
}

void CPropertySheet::SetFinishText(LPCTSTR lpszText) {
    if (m_hWnd == nullptr)
        return;
    ::SetDlgItemTextW(m_hWnd, ID_WIZFINISH, lpszText);
    // Only the Back bit survives: stored flags of PSWIZB_BACK | PSWIZB_NEXT become PSWIZB_BACK |
    // PSWIZB_FINISH.
    SetWizardButtons(PSWIZB_FINISH | (m_wizardButtons & PSWIZB_BACK));
}

BOOL CPropertySheet::PressButton(int nButton) {
    return static_cast<BOOL>(
        ::SendMessageW(m_hWnd, PSM_PRESSBUTTON, static_cast<WPARAM>(nButton), 0));
}

LRESULT CPropertySheet::HandlePressButton(WPARAM wParam, LPARAM) {
    // Indexed by the PSBTN_ constants, so the order must match theirs: PSBTN_APPLYNOW is 4 and
    // selects ID_APPLY_NOW.
    static const int ids[] = {ID_WIZBACK,   ID_WIZNEXT, ID_WIZFINISH, IDOK,
                              ID_APPLY_NOW, IDCANCEL,   IDHELP};
    // WPARAM is unsigned, so a negative button number turns into a huge one and is rejected here
    // as well.
    if (wParam >= sizeof(ids) / sizeof(ids[0]))
        return FALSE;
    HWND button = ::GetDlgItem(m_hWnd, ids[wParam]);
    // A button can be missing because of the sheet's kind, such as Apply in a wizard.
    if (button == nullptr || !::IsWindowEnabled(button))
        return FALSE;
    ::SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(ids[wParam], BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
    return TRUE;
}

LRESULT CPropertySheet::HandleGetCurrentPage(WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>(m_pActivePage != nullptr ? m_pActivePage->GetSafeHwnd()
                                                              : nullptr);
}

LRESULT CPropertySheet::HandleChanged(WPARAM, LPARAM) {
    UpdateApplyButton();
    return 0;
}

void CPropertySheet::UpdateApplyButton() {
    // Looks at all pages, so clearing one page's flag leaves Apply enabled while another is still
    // modified.
    bool modified = std::any_of(m_pages.begin(), m_pages.end(),
                                [](CPropertyPage *page) { return page->m_bModified != FALSE; });
    ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), modified);
}

// Builds the template in memory. Which buttons exist depends on the mode and on PSH_NOAPPLYNOW, so
// code that fetches one by ID must allow for its absence.
BOOL CPropertySheet::CreateSheetWindow(HWND hWndOwner) {
    lumarc::mfc::DialogTemplate sheet;
    sheet.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    sheet.caption = m_strCaption.GetString();
    auto add = [&](int id, const wchar_t *text, DWORD style) {
        sheet.controls.push_back({id, L"Button", kButton | style, text});
    };
    if (IsWizard()) {
        add(ID_WIZBACK, L"< Back", BS_PUSHBUTTON);
        add(ID_WIZNEXT, L"Next >", BS_DEFPUSHBUTTON);
        add(ID_WIZFINISH, L"Finish", BS_PUSHBUTTON);
        add(IDCANCEL, L"Cancel", BS_PUSHBUTTON);
    } else {
        add(IDOK, L"OK", BS_DEFPUSHBUTTON);
        add(IDCANCEL, L"Cancel", BS_PUSHBUTTON);
        if (!(m_psh.dwFlags & PSH_NOAPPLYNOW))
            add(ID_APPLY_NOW, L"Apply", BS_PUSHBUTTON);
    }
    add(IDHELP, L"Help", BS_PUSHBUTTON);
    return CreateFromTemplate(sheet, m_pParentWnd, hWndOwner);
}

BOOL CPropertySheet::OnInitDialog() {
    m_psh.hwndParent = ::GetParent(m_hWnd);
    if (IsWizard()) {
        ::ShowWindow(::GetDlgItem(m_hWnd, ID_WIZFINISH), SW_HIDE);
        // Done before the first page is activated, so button changes made in that page's
        // OnSetActive are not overwritten.
        SetWizardButtons(m_wizardButtons);
    } else {
        ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), FALSE);
    }
    // A start page of 5 among three pages opens page 2; with no pages the result is -1 and nothing
    // is activated.
    int start = std::min(static_cast<int>(m_psh.nStartPage), GetPageCount() - 1);
    if (start >= 0)
        ActivatePage(start);
    return TRUE;
}

INT_PTR CPropertySheet::DoModal() {
    HWND owner = ModalOwner();
    // An owner that was already disabled is left that way at the end.
    bool reenable = owner != nullptr && ::IsWindowEnabled(owner);
    if (reenable)
        ::EnableWindow(owner, FALSE);
    m_bModal = TRUE;
    m_bModalEnded = FALSE;
    // Remains the result if the window can't be created.
    m_nModalResult = -1;
    if (CreateSheetWindow(owner))
        RunModalLoop(0, true);
    // Enabled before the sheet's window goes, because Windows can't activate a disabled owner and
    // would bring some other window forward. The owner may also have been destroyed during the
    // loop.
    if (reenable && ::IsWindow(owner))
        ::EnableWindow(owner, TRUE);
    if (m_hWnd != nullptr)
        DestroyWindow();
    // Page objects outlive the sheet's windows; a later DoModal makes them anew.
    for (CPropertyPage *page : m_pages)
        page->m_bFirstSetActive = TRUE;
    m_pActivePage = nullptr;
    m_bModal = FALSE;
    return m_nModalResult;
}

// Modeless: returns with the sheet on screen and the owner still enabled, leaving the caller's
// message loop to drive it.
BOOL CPropertySheet::Create(CWnd *pParentWnd, DWORD dwStyle, DWORD) {
    (void)dwStyle;
    m_pParentWnd = pParentWnd;
    m_bModal = FALSE;
    if (!CreateSheetWindow(GetSafeHwndOf(pParentWnd)))
        return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

// The page's wizard method is asked before OnKillActive, so it can refuse with -1 before its
// controls are validated. Going back validates too.
void CPropertySheet::MoveWizard(bool forward) {
    CPropertyPage *page = m_pActivePage;
    if (page == nullptr)
        return;
    int before = GetPageIndex(page);
    LRESULT move = forward ? page->OnWizardNext() : page->OnWizardBack();
    if (move == -1 || !page->OnKillActive())
        return;
    int target = -1;
    // From page 1, Next targets 2 and Back targets 0. Back from page 0 gives -1, which GetPage
    // turns into null, so the wizard stays put.
    if (move == 0) {
        int from = GetPageIndex(page);
        if (from < 0)
            from = before;
        target = forward ? from + 1 : from - 1;
    } else {
        // An ID that matches no page leaves the target at -1; if several pages share the template,
        // the last one is taken.
        for (int i = 0; i < GetPageCount(); ++i) {
            if (GetPage(i)->m_psp.pszTemplate == static_cast<UINT>(move))
                target = i;
        }
    }
    if (GetPage(target) != nullptr)
        ActivatePage(target);
}

void CPropertySheet::OnWizBack() { MoveWizard(false); }

void CPropertySheet::OnWizNext() { MoveWizard(true); }

// OnKillActive isn't called here, so a page that needs its controls' values must fetch them in
// OnWizardFinish. The sheet ends with ID_WIZFINISH, not IDOK.
void CPropertySheet::OnWizFinish() {
    if (m_pActivePage != nullptr && !m_pActivePage->OnWizardFinish())
        return;
    EndDialog(ID_WIZFINISH);
}

void CPropertySheet::OnApplyNow() {
    // Only the active page needs validating now; the others passed OnKillActive when the user left
    // them.
    if (m_pActivePage != nullptr && !m_pActivePage->OnKillActive())
        return;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage *page = GetPage(i);
        // The first refusal ends the round and brings that page forward. Pages before it have
        // already been applied and are not undone.
        if (page->GetSafeHwnd() != nullptr && !page->OnApply()) {
            if (page != m_pActivePage)
                ActivatePage(i);
            return;
        }
    }
    UpdateApplyButton();
}

void CPropertySheet::OnSheetOK() {
    // A wizard has no OK button, but the Enter key can still produce IDOK in a dialog.
    if (IsWizard())
        return;
    if (m_pActivePage != nullptr && !m_pActivePage->OnKillActive())
        return;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage *page = GetPage(i);
        if (page->GetSafeHwnd() != nullptr && !page->OnApply()) {
            if (page != m_pActivePage)
                ActivatePage(i);
            return;
        }
    }
    EndDialog(IDOK);
}

void CPropertySheet::OnSheetCancel() {
    if (m_pActivePage != nullptr && !m_pActivePage->OnQueryCancel())
        return;
    // Serves as a marker: any other value after the loop means a page ended the sheet itself.
    m_nModalResult = -1;
    // Loops over a copy, because an OnReset that adds or removes pages would invalidate iterators
    // into m_pages.
    for (CPropertyPage *page : std::vector<CPropertyPage *>(m_pages)) {
        if (page->GetSafeHwnd() != nullptr)
            page->OnReset();
    }
    // Skipped if an OnReset has already ended the sheet, so the result chosen there stands.
    if (!m_bModalEnded && m_nModalResult == -1)
        EndDialog(IDCANCEL);
}

// The Help button asks the sheet's own ID_HELP command.
void CPropertySheet::OnHelpButton() { ::SendMessageW(m_hWnd, WM_COMMAND, ID_HELP, 0); }
