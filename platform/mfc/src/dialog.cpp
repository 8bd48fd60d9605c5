// CDialog: dialogs made from templates, their modal run through the UI driver, and the
// keyboard and focus helpers.
#include "lumarc/mfc/dialog.h"

#include "lumarc/mfc/dialog_template.h"
#include "lumarc/mfc/message_map.h"
#include "lumarc/mfc/win_app.h"
#include "lumarc/mfc/window_manager.h"
#include "lumarc/ui_driver.h"

// Builds a dialog window and its controls from a registered template, then either leaves it
// modeless or runs it modally with input from the UI driver. Create and DoModal both look the
// template up by id and go through CreateFromTemplate, which sends WM_INITDIALOG once the controls
// exist; DoModal then enters RunModalLoop. OnOK and OnCancel finish through EndDialog, which
// records the result, marks a modal run as ended and hides the window, while DoModal destroys it
// and returns the result. Handlers may destroy the dialog at any message, so the creation and loop
// code keeps a copy of the handle and rechecks it.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_WM_HELPINFO()
END_MESSAGE_MAP()

namespace {

// Where the controls of a template go: the headless dialogs need no layout, only distinct,
// stable rectangles.
constexpr int kDialogWidth = 400;
constexpr int kDialogHeight = 300;
constexpr int kControlHeight = 20;
constexpr int kControlWidth = 150;

} // namespace

CDialog::CDialog()
    : m_nIDHelp(0), m_nIDTemplate(0), m_pParentWnd(nullptr), m_nModalResult(-1), m_bModal(FALSE),
      m_bModalEnded(FALSE) {}

CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd),
      m_nModalResult(-1), m_bModal(FALSE), m_bModalEnded(FALSE) {}

// Returns FALSE when the window or a control cannot be created, and also when the dialog was
// destroyed while handling WM_INITDIALOG.
BOOL CDialog::CreateFromTemplate(const lumarc::mfc::DialogTemplate &dialogTemplate,
                                 CWnd *pParentWnd, HWND hWndOwner) {
    DWORD style = dialogTemplate.style;
    bool visible = (style & WS_VISIBLE) != 0;
    // Shown only after WM_INITDIALOG, as the dialog manager does.
    style &= ~static_cast<DWORD>(WS_VISIBLE);
    // The child bit decides the meaning of the parent handle: a child template sits inside
    // pParentWnd, while a popup takes hWndOwner as its owner.
    if (!(style & WS_CHILD))
        style |= WS_POPUP;
    HWND parent = (style & WS_CHILD) ? GetSafeHwndOf(pParentWnd) : hWndOwner;
    if (!CWnd::CreateEx(0, WC_DIALOG, dialogTemplate.caption.c_str(), style, 0, 0, kDialogWidth,
                        kDialogHeight, parent, nullptr))
        return FALSE;
    HINSTANCE instance = AfxGetInstanceHandle();
    int row = 0;
    for (const lumarc::mfc::DialogControlTemplate &control : dialogTemplate.controls) {
        // Each control gets its own row of 20 plus a gap of 4, so the third one (row 2) starts at
        // y = 10 + 2 * 24 = 58.
        HWND child = ::CreateWindowExW(
            0, control.className.c_str(), control.text.c_str(), control.style, 10,
            10 + row * (kControlHeight + 4), kControlWidth, kControlHeight, m_hWnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
        ++row;
        // One failed control fails the whole dialog; destroying the dialog window takes the
        // children made so far with it.
        if (child == nullptr) {
            DestroyWindow();
            return FALSE;
        }
    }
    // The first enabled child with WS_TABSTOP becomes the default focus. It stays null if there is
    // none, and then no focus message is sent.
    HWND firstStop = nullptr;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr && firstStop == nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        DWORD childStyle = static_cast<DWORD>(::GetWindowLongW(child, GWL_STYLE));
        if ((childStyle & WS_TABSTOP) && !(childStyle & WS_DISABLED))
            firstStop = child;
    }
    HWND self = m_hWnd;
    // A nonzero answer to WM_INITDIALOG asks for the default focus; zero means that the handler
    // placed the focus itself and it must be left alone.
    if (::SendMessageW(self, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstStop), 0) != 0 &&
        ::IsWindow(self) && firstStop != nullptr && ::IsWindow(firstStop))
        ::SendMessageW(self, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(firstStop), TRUE);
    if (!::IsWindow(self))
        return FALSE;
    // A modal dialog is left hidden here because RunModalLoop shows it, whatever the template's
    // WS_VISIBLE says.
    if (visible && !m_bModal)
        ShowWindow(SW_SHOW);
    return TRUE;
}

// The modeless path. An unknown template id returns FALSE before any member has changed.
BOOL CDialog::Create(UINT nIDTemplate, CWnd *pParentWnd) {
    const lumarc::mfc::DialogTemplate *found = lumarc::mfc::FindDialogTemplate(nIDTemplate);
    if (found == nullptr)
        return FALSE;
    m_nIDTemplate = nIDTemplate;
    // A help id that is already set survives; only an unset one follows the template.
    if (m_nIDHelp == 0)
        m_nIDHelp = nIDTemplate;
    m_pParentWnd = pParentWnd;
    m_bModal = FALSE;
    HWND owner = GetSafeHwndOf(pParentWnd);
    if (owner == nullptr && AfxGetMainWnd() != nullptr)
        owner = AfxGetMainWnd()->GetSafeHwnd();
    return CreateFromTemplate(*found, pParentWnd, owner);
}

// Tries the parent's root window, then the active window, then the main window, and may still
// return null.
HWND CDialog::ModalOwner() const {
    // A modal dialog is owned by a top-level window, never by a child such as a view.
    if (m_pParentWnd != nullptr && m_pParentWnd->GetSafeHwnd() != nullptr)
        return ::GetAncestor(m_pParentWnd->GetSafeHwnd(), GA_ROOT);
    if (HWND active = ::GetActiveWindow())
        return active;
    CWnd *main = AfxGetMainWnd();
    return main != nullptr ? main->GetSafeHwnd() : nullptr;
}

// Every step runs only while the dialog is open, so an EndDialog call made during WM_INITDIALOG or
// in an earlier step skips all that follow.
void CDialog::RunModalLoop(UINT templateId, bool propertySheet) {
    HWND self = m_hWnd;
    // Captured by reference, so each call sees the current m_bModalEnded; the copied handle still
    // names the window after m_hWnd has changed.
    auto open = [&] { return !m_bModalEnded && ::IsWindow(self); };
    if (open())
        ShowWindow(SW_SHOW);
    if (open())
        lumarc::mfc::PumpMessages();
    if (open()) {
        lumarc::mfc::DialogRequest request;
        request.dialog = self;
        request.templateId = templateId;
        request.propertySheet = propertySheet;
        CString caption;
        GetWindowText(caption);
        request.caption = caption.GetString();
        lumarc::mfc::AskDialog(request);
    }
    // Messages left in the queue after the request get their turn before the dialog is cancelled.
    if (open())
        lumarc::mfc::PumpMessages();
    // A person who walks away: Escape, and if the dialog refuses that, it is closed anyway.
    if (open())
        ::SendMessageW(self, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(self, IDCANCEL)));
    if (open())
        EndDialog(IDCANCEL);
}

// Returns the value given to EndDialog, or -1 when the template is unknown or the dialog goes away
// without EndDialog being called.
INT_PTR CDialog::DoModal() {
    const lumarc::mfc::DialogTemplate *found = lumarc::mfc::FindDialogTemplate(m_nIDTemplate);
    if (found == nullptr)
        return -1;
    HWND owner = ModalOwner();
    // Only an owner that was enabled on entry is enabled again, so a nested modal dialog does not
    // wake a window that an outer one disabled.
    bool reenable = owner != nullptr && ::IsWindowEnabled(owner);
    if (reenable)
        ::EnableWindow(owner, FALSE);
    // These are reset before the window is created, because WM_INITDIALOG may already call
    // EndDialog and its result must not be overwritten.
    m_bModal = TRUE;
    m_bModalEnded = FALSE;
    m_nModalResult = -1;
    // A modal dialog is never a child: a page's template runs on its own as a popup.
    lumarc::mfc::DialogTemplate popup = *found;
    if (popup.style & WS_CHILD)
        popup.style = (popup.style & ~static_cast<DWORD>(WS_CHILD)) | WS_POPUP | WS_CAPTION;
    if (CreateFromTemplate(popup, m_pParentWnd, owner))
        RunModalLoop(m_nIDTemplate, false);
    // The owner comes back before the dialog goes, so that the activation returns to it.
    if (reenable && ::IsWindow(owner))
        ::EnableWindow(owner, TRUE);
    if (m_hWnd != nullptr) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        DestroyWindow();
    }
    m_bModal = FALSE;
    return m_nModalResult;
}

// Does not destroy the window: DoModal does that for a modal dialog, and a modeless one stays
// hidden until someone destroys it.
void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    if (m_bModal)
        m_bModalEnded = TRUE;
    if (m_hWnd != nullptr)
        ShowWindow(SW_HIDE);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnHelpInfo(HELPINFO *) {
    // The one bridge from the F1 key to the help command's WM_COMMANDHELP chain.
    OnHelp();
    return TRUE;
}

// Fills the controls from the members through UpdateData. The TRUE result makes CreateFromTemplate
// set the default focus.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// When UpdateData rejects the input, the dialog stays open and no result is recorded.
void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Only keyboard messages aimed at the dialog or its descendants reach IsDialogMessageW; TRUE tells
// the caller that the message has been used up.
BOOL CDialog::PreTranslateMessage(MSG *pMsg) {
    if (m_hWnd == nullptr || pMsg == nullptr)
        return FALSE;
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST)
        return FALSE;
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd))
        return FALSE;
    return ::IsDialogMessageW(m_hWnd, pMsg);
}

void CDialog::GotoDlgCtrl(CWnd *pWndCtrl) {
    if (m_hWnd != nullptr && pWndCtrl != nullptr && pWndCtrl->m_hWnd != nullptr)
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), TRUE);
}

// With a zero lParam, WM_NEXTDLGCTL reads wParam as a direction, 0 for next and nonzero for
// previous, not as a window handle as in GotoDlgCtrl.
void CDialog::NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }

void CDialog::PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }

void CDialog::SetDefID(UINT nID) { ::SendMessageW(m_hWnd, DM_SETDEFID, nID, 0); }

// The reply is passed on whole: the low word holds the id and the high word DC_HASDEFID, so
// compare LOWORD of it with a control id.
DWORD CDialog::GetDefID() const {
    return static_cast<DWORD>(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0));
}
