// Property sheets driven as a person would: the wizard's order of notifications, pages added and
// removed while the sheet moves, the tabbed sheet's OK/Apply/Cancel, and a page run on its own.
#include <afxwin.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/ui_driver.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;
using lumarc::mfc::TypeText;
using Log = std::vector<std::string>;

constexpr UINT IDD_SOURCE = 300;
constexpr UINT IDD_OPTIONS_PAGE = 301;
constexpr UINT IDD_SUMMARY = 302;
constexpr int IDC_SOURCE_TEXT = 3001;
constexpr int IDC_OPTIONS_TEXT = 3011;

// A page that logs every notification as "<name>:<event>" and answers as it is told.
class CLogPage : public CPropertyPage {
public:
    // The page keeps a reference to the log, so the log must outlive it; the tests declare the log
    // first for that reason.
    CLogPage(UINT templateId, std::string name, Log &log)
        : CPropertyPage(templateId), name_(std::move(name)), log_(log) {}

    // The answers and hooks are read at the time of each notification, so a test can change them
    // between clicks while the sheet is running.
    LRESULT nextAnswer = 0;
    BOOL killAnswer = TRUE;
    BOOL applyAnswer = TRUE;
    // Suits a page in the middle of a wizard; a first or last page needs its own set before it is
    // activated.
    DWORD wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
    std::function<void()> onKill;
    std::function<void()> onCancel;
    // Zero turns the data exchange off, so pages that only log need no control to bind to.
    int textId = 0;
    CString text;

protected:
    BOOL OnInitDialog() override {
        Add("init");
        return CPropertyPage::OnInitDialog();
    }
    void DoDataExchange(CDataExchange *pDX) override {
        if (textId != 0)
            DDX_Text(pDX, textId, text);
    }
    BOOL OnSetActive() override {
        Add("setactive");
        // The sheet has one row of buttons for all its pages, so a page sets them again on each
        // activation; otherwise it would keep those of the page left. Tabbed sheets skip this.
        if (auto *sheet = DYNAMIC_DOWNCAST(CPropertySheet, GetParent()); sheet->IsWizard())
            sheet->SetWizardButtons(wizardButtons);
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        Add("kill");
        // The hook runs before the answer is given, while the sheet is still in the middle of the
        // move, which lets a test change the page list at that point.
        if (onKill)
            onKill();
        return killAnswer && CPropertyPage::OnKillActive();
    }
    LRESULT OnWizardNext() override {
        Add("next");
        return nextAnswer;
    }
    LRESULT OnWizardBack() override {
        Add("back");
        return CPropertyPage::OnWizardBack();
    }
    BOOL OnWizardFinish() override {
        Add("finish");
        return CPropertyPage::OnWizardFinish();
    }
    BOOL OnApply() override {
        Add("apply");
        // FALSE short-circuits the base call. The base OnApply is what calls OnOK, so a refusing
        // page logs "apply" with no "ok" after it.
        return applyAnswer && CPropertyPage::OnApply();
    }
    BOOL OnQueryCancel() override {
        Add("querycancel");
        return TRUE;
    }
    void OnReset() override {
        Add("reset");
        // The base OnReset calls OnCancel, which is why "reset" is followed by "cancel" in the
        // expected logs.
        CPropertyPage::OnReset();
    }
    void OnOK() override {
        Add("ok");
        CPropertyPage::OnOK();
    }
    void OnCancel() override {
        Add("cancel");
        // Runs before the base class, so the hook can end the sheet with its own code first.
        if (onCancel)
            onCancel();
        CPropertyPage::OnCancel();
    }

private:
    void Add(const char *event) { log_.push_back(name_ + ":" + event); }
    std::string name_;
    Log &log_;
};

// Counts the help command at the sheet. The button clicked is IDHELP, but what arrives here is the
// command ID_HELP, so the map must name the latter.
class CHelpSheet : public CPropertySheet {
public:
    using CPropertySheet::CPropertySheet;
    int helpCalls = 0;

protected:
    afx_msg void OnHelp() { ++helpCalls; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHelpSheet, CPropertySheet)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

HWND CurrentPage(HWND sheet) {
    // Asks the sheet's window by message, which checks the Win32 side independently of the
    // GetActivePage call on the C++ object.
    return reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

TEST(PropertySheet, AWizardWalkNotifiesInWin32Order) {
    Log log;
    CLogPage a(IDD_SOURCE, "A", log), b(IDD_OPTIONS_PAGE, "B", log), c(IDD_SUMMARY, "C", log);
    a.wizardButtons = PSWIZB_NEXT;
    c.wizardButtons = PSWIZB_BACK | PSWIZB_FINISH;
    CPropertySheet sheet(L"New query");
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    sheet.AddPage(&c);
    sheet.SetWizardMode();
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    // DoModal blocks, so the user's part is queued beforehand and runs inside it. The lambda
    // captures the locals by reference, which holds because they all live until DoModal returns.
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND hwnd = request.dialog;
        EXPECT_TRUE(request.propertySheet);
        EXPECT_EQ(request.caption, L"New query");
        EXPECT_EQ(sheet.GetActivePage(), &a);
        EXPECT_EQ(CurrentPage(hwnd), a.GetSafeHwnd());
        EXPECT_EQ(a.GetParent(), &sheet);
        EXPECT_FALSE(ClickButton(hwnd, ID_WIZBACK)) << "Back is disabled on the first page";
        // Finish and Next take turns: Finish stays hidden until a page asks for PSWIZB_FINISH, and
        // then Next is hidden, as checked on the last page.
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hwnd, ID_WIZFINISH)));
        log.push_back("--");
        EXPECT_TRUE(ClickButton(hwnd, ID_WIZNEXT));
        log.push_back("--");
        EXPECT_TRUE(ClickButton(hwnd, ID_WIZBACK));
        log.push_back("--");
        EXPECT_TRUE(ClickButton(hwnd, ID_WIZNEXT));
        EXPECT_TRUE(ClickButton(hwnd, ID_WIZNEXT));
        EXPECT_EQ(sheet.GetActiveIndex(), 2);
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hwnd, ID_WIZNEXT)));
        EXPECT_FALSE(::IsWindowVisible(a.GetSafeHwnd()));
        log.push_back("--");
        EXPECT_TRUE(ClickButton(hwnd, ID_WIZFINISH));
    });
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    // A page's window is created when it is first shown, so "init" appears once per page while
    // "setactive" repeats on each visit. Finish ends the sheet without a "kill" for C.
    EXPECT_EQ(log, (Log{"A:init",  "A:setactive", "--",                               //
                        "A:next",  "A:kill",      "B:init",      "B:setactive", "--", //
                        "B:back",  "B:kill",      "A:setactive", "--",                //
                        "A:next",  "A:kill",      "B:setactive",                      //
                        "B:next",  "B:kill",      "C:init",      "C:setactive", "--", //
                        "C:finish"}));
    EXPECT_EQ(sheet.GetSafeHwnd(), nullptr);
    EXPECT_EQ(a.GetSafeHwnd(), nullptr) << "pages go with their sheet";
}

// -1 from OnWizardNext stays before OnKillActive runs; a refused OnKillActive stays; a
// template id jumps to that page; pages replaced in OnKillActive are the ones moved to.
TEST(PropertySheet, WizardMovesAreDecidedAfterTheActivePageIsDone) {
    Log log;
    CLogPage a(IDD_SOURCE, "A", log), b(IDD_OPTIONS_PAGE, "B", log), c(IDD_SUMMARY, "C", log);
    // Shares its template with C, so only the logged name tells the two apart.
    CLogPage d(IDD_SUMMARY, "D", log);
    CPropertySheet sheet(L"Chart");
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    sheet.AddPage(&c);
    sheet.SetWizardMode();
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND hwnd = request.dialog;
        // Two ways to stay: -1 logs just "A:next", while the refused kill logs "A:next" and
        // "A:kill". Neither reaches another page's "setactive".
        a.nextAnswer = -1;
        ClickButton(hwnd, ID_WIZNEXT);
        a.nextAnswer = 0;
        a.killAnswer = FALSE;
        ClickButton(hwnd, ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage(), &a);
        a.killAnswer = TRUE;
        log.push_back("--");
        a.nextAnswer = IDD_SUMMARY;
        ClickButton(hwnd, ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage(), &c);
        // Back follows page order, not the path taken: A jumped straight to C, yet Back from C
        // opens B, which is created only now.
        ClickButton(hwnd, ID_WIZBACK);
        ClickButton(hwnd, ID_WIZBACK);
        EXPECT_EQ(sheet.GetActivePage(), &a);
        log.push_back("--");
        // The first page decides the rest of the walk when it is left.
        a.nextAnswer = 0;
        // Runs after OnWizardNext has answered 0 but before the target is settled. The list
        // becomes A, D, so the page after A is D and not the B that stood there at the click.
        a.onKill = [&] {
            sheet.RemovePage(&c);
            sheet.RemovePage(&b);
            sheet.AddPage(&d);
        };
        ClickButton(hwnd, ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage(), &d);
        EXPECT_EQ(b.GetSafeHwnd(), nullptr) << "a removed page's window is destroyed";
        // Replaces the hook while D is showing. It belongs to A, so Back from D does not trigger
        // it; the following Next does. B logs "init" again because its earlier window was
        // destroyed on removal.
        a.onKill = [&] {
            sheet.RemovePage(&d);
            sheet.AddPage(&b);
        };
        ClickButton(hwnd, ID_WIZBACK);
        ClickButton(hwnd, ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage(), &b);
    });
    // The action returns with the sheet still open, and the run then ends as a cancel. Only the
    // active page is asked, then the remaining pages are reset in order; C and D were removed and
    // hear nothing.
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(log,
              (Log{"A:init",        "A:setactive", "A:next",      "A:next",      "A:kill",  "--", //
                   "A:next",        "A:kill",      "C:init",      "C:setactive",                  //
                   "C:back",        "C:kill",      "B:init",      "B:setactive",                  //
                   "B:back",        "B:kill",      "A:setactive", "--",                           //
                   "A:next",        "A:kill",      "D:init",      "D:setactive",                  //
                   "D:back",        "D:kill",      "A:setactive",                                 //
                   "A:next",        "A:kill",      "B:init",      "B:setactive",                  //
                   "B:querycancel", "A:reset",     "A:cancel",    "B:reset",     "B:cancel"}));
}

// C is never shown, so it has no window and receives neither apply nor OK. Apply and OK first send
// "kill" to the active page, then go through the shown pages in order.
TEST(PropertySheet, OkAndApplyReachEveryPageThatWasShown) {
    Log log;
    CLogPage a(IDD_SOURCE, "A", log), b(IDD_OPTIONS_PAGE, "B", log), c(IDD_SUMMARY, "C", log);
    CHelpSheet sheet(L"Properties");
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    sheet.AddPage(&c);
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND hwnd = request.dialog;
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hwnd, ID_APPLY_NOW)));
        // PSM_SETCURSEL takes the zero-based page index in wParam, so 1 selects B and creates it.
        EXPECT_TRUE(::SendMessageW(hwnd, PSM_SETCURSEL, 1, 0));
        b.SetModified();
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hwnd, ID_APPLY_NOW)));
        log.push_back("--");
        // A comes first and has already applied by the time B refuses, so a refusal does not undo
        // earlier pages. It does keep the sheet open for the steps that follow.
        b.applyAnswer = FALSE;
        EXPECT_TRUE(ClickButton(hwnd, ID_APPLY_NOW));
        log.push_back("--");
        ::SendMessageW(hwnd, PSM_SETCURSEL, 0, 0);
        b.applyAnswer = TRUE;
        log.push_back("--");
        // Help adds nothing to the log and leaves the sheet open, so OK can still be clicked.
        EXPECT_TRUE(ClickButton(hwnd, IDHELP));
        EXPECT_TRUE(ClickButton(hwnd, IDOK));
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(sheet.helpCalls, 1);
    EXPECT_EQ(log, (Log{"A:init", "A:setactive", "A:kill", "B:init", "B:setactive", "--", //
                        "B:kill", "A:apply", "A:ok", "B:apply", "--",                     //
                        "B:kill", "A:setactive", "--",                                    //
                        "A:kill", "A:apply", "A:ok", "B:apply", "B:ok"}));
}

// A page may end its sheet with a code of its own from OnCancel, reaching the sheet by
// GetParent; Escape in a page's control cancels the sheet.
TEST(PropertySheet, CancelGoesThroughThePagesWhichMayEndTheSheet) {
    Log log;
    CLogPage a(IDD_SOURCE, "A", log);
    CPropertySheet sheet(L"Export");
    sheet.AddPage(&a);
    // The code given here is the one DoModal returns, although the sheet goes on to finish its own
    // cancel, which would otherwise give IDCANCEL.
    a.onCancel = [&] {
        if (auto *parent = DYNAMIC_DOWNCAST(CPropertySheet, a.GetParent()))
            parent->EndDialog(4);
    };
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        // The key goes to a control inside the page, not to the sheet, so the cancel has to travel
        // from the page's child up to the sheet.
        HWND edit = ::GetDlgItem(CurrentPage(request.dialog), IDC_SOURCE_TEXT);
        ::SetFocus(edit);
        PressKey(edit, VK_ESCAPE);
    });
    EXPECT_EQ(sheet.DoModal(), 4);
    EXPECT_EQ(log, (Log{"A:init", "A:setactive", "A:querycancel", "A:reset", "A:cancel"}));

    // Runs the same sheet and page objects a second time: "A:init" is logged again because the
    // windows are new. The queued action was used up by the first run, and the hook must be
    // cleared or the result would be 4 again.
    log.clear();
    a.onCancel = nullptr;
    EXPECT_EQ(sheet.DoModal(), IDCANCEL) << "without a driver action";
    EXPECT_EQ(log, (Log{"A:init", "A:setactive", "A:querycancel", "A:reset", "A:cancel"}));
}

// Without a sheet there is no activation, kill or apply, so only "init" and "ok" are logged.
// Setting textId turns on the exchange, which puts "before" in the control at the start and brings
// "after" back on OK.
TEST(PropertySheet, APageRunsOnItsOwnAsADialog) {
    Log log;
    CLogPage page(IDD_OPTIONS_PAGE, "P", log);
    page.textId = IDC_OPTIONS_TEXT;
    page.text = L"before";
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, IDD_OPTIONS_PAGE);
        EXPECT_FALSE(request.propertySheet);
        EXPECT_TRUE(TypeText(::GetDlgItem(request.dialog, IDC_OPTIONS_TEXT), L"after"));
        EXPECT_TRUE(ClickButton(request.dialog, IDOK));
    });
    EXPECT_EQ(page.DoModal(), IDOK);
    EXPECT_EQ(page.text, L"after");
    EXPECT_EQ(log, (Log{"P:init", "P:ok"}));
}

} // namespace
