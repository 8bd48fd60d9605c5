// Dialogs made from templates and driven as a person would: data exchange and its validation
// messages, the standard controls' rules, the keyboard, modal ownership and the driverless run.
#include <afxwin.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include "mfc_test_support.h"

#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lumarc::mfc::ChooseItem;
using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;
using lumarc::mfc::TypeText;

// CDialog finds its template by this number alone, so it must equal the id the template has; for
// an id without a template, such as 4242 below, DoModal answers -1.
constexpr UINT IDD_OPTIONS = 200;
constexpr UINT IDD_CONFIRM = 201;
// The values count up from 1001, so the three radio buttons are 1005, 1006 and 1007.
// CheckRadioButton takes a range of ids, so they must stay next to each other, and an entry put in
// between shifts all that follow.
enum : int {
    IDC_NAME = 1001,
    IDC_COUNT,
    IDC_RATIO,
    IDC_CLOSED,
    IDC_FIRST,
    IDC_SECOND,
    IDC_THIRD,
    IDC_KIND,
    IDC_OTHER,
    IDC_LIST,
    IDC_PASSWORD,
    IDC_READONLY,
    IDC_NOTES
};

// Gives at most 255 characters; the buffer starts zeroed, so a control that does not exist reads
// as empty text.
std::wstring TextOf(HWND dialog, int id) {
    wchar_t text[256] = {};
    ::GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// The dialog most tests here use. Its members hold what the exchange loads and saves, and its
// handlers write to the log in the order they run, so a test can check both the values and the
// sequence of events.
class COptionsDlg : public CDialog {
public:
    explicit COptionsDlg(CWnd *parent = nullptr) : CDialog(IDD_OPTIONS, parent) {}

    CString m_name = L"first";
    int m_count = 10;
    double m_ratio = 2.5;
    int m_closed = BST_CHECKED;
    // The zero-based place of the checked button in its group: 1 is IDC_SECOND, and -1 stands for
    // none.
    int m_choice = 1;
    // Only the start of an item: with the list below it selects "Beta", the first item beginning
    // with "be" in any case.
    CString m_kind = L"be";
    CString m_other = L"free text";
    // Attached to its control by DDX_Control in the first exchange; it has no window before that
    // or after the dialog is gone.
    CEdit m_password;
    std::vector<std::string> log;

protected:
    BOOL OnInitDialog() override {
        log.push_back("init");
        auto *kind = static_cast<CComboBox *>(GetDlgItem(IDC_KIND));
        // The items must be in the list before the base class runs the loading exchange, or m_kind
        // would find nothing to select.
        for (const wchar_t *item : {L"Alpha", L"Beta", L"beige"})
            kind->AddString(item);
        // The loading exchange sets the text of IDC_NAME, which is why "name changed" follows
        // "init" in the logs.
        return CDialog::OnInitDialog();
    }
    // Runs in both directions: controls are filled from the members, or members from the controls.
    // Each DDV call must come right after the DDX call of its control, since a refusal puts the
    // focus on the control exchanged last. A refusal also ends the exchange, so later members keep
    // their values.
    void DoDataExchange(CDataExchange *pDX) override {
        DDX_Text(pDX, IDC_NAME, m_name);
        // When loading, this also limits what can be typed into the control to ten characters.
        DDV_MaxChars(pDX, m_name, 10);
        DDX_Text(pDX, IDC_COUNT, m_count);
        DDV_MinMaxInt(pDX, m_count, 1, 1000);
        DDX_Text(pDX, IDC_RATIO, m_ratio);
        DDV_MinMaxDouble(pDX, m_ratio, 0, 100);
        DDX_Check(pDX, IDC_CLOSED, m_closed);
        // Names only the first button; the group reaches to the next control that starts a group.
        DDX_Radio(pDX, IDC_FIRST, m_choice);
        DDX_CBString(pDX, IDC_KIND, m_kind);
        DDX_CBString(pDX, IDC_OTHER, m_other);
        DDX_Control(pDX, IDC_PASSWORD, m_password);
    }
    void OnOK() override {
        // Logged before the base class saves and validates, so "ok" means that the button was
        // pressed, not that the values were accepted.
        log.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override {
        log.push_back("cancel");
        CDialog::OnCancel();
    }
    afx_msg void OnNameChange() { log.push_back("name changed"); }
    afx_msg void OnClosedClicked() { log.push_back("closed clicked"); }
    afx_msg void OnKindChange() { log.push_back("kind changed"); }

    DECLARE_MESSAGE_MAP()
};

// What a person does arrives here as a notification and is logged. State set by the program, as
// with CheckDlgButton or CB_SETCURSEL, is not.
BEGIN_MESSAGE_MAP(COptionsDlg, CDialog)
ON_EN_CHANGE(IDC_NAME, OnNameChange)
ON_BN_CLICKED(IDC_CLOSED, OnClosedClicked)
ON_CBN_SELCHANGE(IDC_KIND, OnKindChange)
END_MESSAGE_MAP()

TEST(Dialog, WithoutADriverItIsCancelledAfterItsInitialisation) {
    // A driver left installed by another test would take over the dialog and change the result.
    ASSERT_EQ(lumarc::mfc::GetUiDriver(), nullptr);
    COptionsDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // With nobody to answer, the dialog is still created and loaded, and then ended through
    // OnCancel like a person's cancel.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "name changed", "cancel"}));
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    // Destroying the window detaches the member, so it must not keep a handle to a control that is
    // gone.
    EXPECT_EQ(dialog.m_password.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dialog.m_name, L"first");
}

TEST(Dialog, TheDriverSeesLoadedControlsAndOkSavesWhatItTyped) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    CWnd owner;
    // A real window is needed as owner, to see it disabled while the dialog runs and enabled again
    // after it.
    ASSERT_TRUE(owner.CreateEx(0, L"AfxWnd", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                               nullptr));
    COptionsDlg dialog(&owner);
    // The action is queued now but runs inside DoModal, once the controls are loaded. It holds its
    // surroundings by reference, so they must live until DoModal returns.
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND hwnd = request.dialog;
        EXPECT_EQ(request.templateId, IDD_OPTIONS);
        EXPECT_FALSE(request.propertySheet);
        EXPECT_EQ(request.caption, L"Query options");
        // What OnInitDialog's exchange loaded.
        EXPECT_EQ(TextOf(hwnd, IDC_NAME), L"first");
        EXPECT_EQ(TextOf(hwnd, IDC_COUNT), L"10");
        EXPECT_EQ(TextOf(hwnd, IDC_RATIO), L"2.5");
        EXPECT_EQ(::IsDlgButtonChecked(hwnd, IDC_CLOSED), BST_CHECKED);
        // m_choice is 1, the second button of the group.
        EXPECT_EQ(::IsDlgButtonChecked(hwnd, IDC_SECOND), BST_CHECKED);
        EXPECT_EQ(TextOf(hwnd, IDC_KIND), L"Beta") << "the first item the value starts";
        EXPECT_EQ(TextOf(hwnd, IDC_OTHER), L"free text");
        EXPECT_NE(dialog.m_password.GetSafeHwnd(), nullptr);
        EXPECT_FALSE(::IsWindowEnabled(owner.GetSafeHwnd()));
        EXPECT_EQ(::GetParent(hwnd), owner.GetSafeHwnd());

        EXPECT_TRUE(TypeText(::GetDlgItem(hwnd, IDC_NAME), L"second"));
        // Spaces around a number are accepted, and 42 is saved.
        EXPECT_TRUE(TypeText(::GetDlgItem(hwnd, IDC_COUNT), L" 42 "));
        EXPECT_TRUE(TypeText(::GetDlgItem(hwnd, IDC_RATIO), L"99.75"));
        // The box was loaded checked, so one click clears it.
        EXPECT_TRUE(ClickButton(hwnd, IDC_CLOSED));
        EXPECT_TRUE(ClickButton(hwnd, IDC_THIRD));
        // Chosen as a person would, which notifies the dialog; index 0 is "Alpha".
        EXPECT_TRUE(ChooseItem(::GetDlgItem(hwnd, IDC_KIND), 0));
        EXPECT_TRUE(TypeText(::GetDlgItem(hwnd, IDC_OTHER), L"typed"));
        // The saving exchange runs within this click, and DoModal answers IDOK once the action is
        // done.
        EXPECT_TRUE(ClickButton(hwnd, IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(::IsWindowEnabled(owner.GetSafeHwnd()));
    EXPECT_EQ(dialog.m_name, L"second");
    EXPECT_EQ(dialog.m_count, 42);
    EXPECT_DOUBLE_EQ(dialog.m_ratio, 99.75);
    EXPECT_EQ(dialog.m_closed, BST_UNCHECKED);
    EXPECT_EQ(dialog.m_choice, 2);
    EXPECT_EQ(dialog.m_kind, L"Alpha");
    EXPECT_EQ(dialog.m_other, L"typed");
    // The first "name changed" comes from loading and the second from typing. The other fields and
    // the radio buttons have no handler and leave no entry.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "name changed", "name changed",
                                                    "closed clicked", "kind changed", "ok"}));
    EXPECT_TRUE(driver.messageBoxes.empty());
    owner.DestroyWindow();
}

// A value the exchange refuses keeps the dialog open on the control with the framework's text.
TEST(Dialog, AFailedExchangeTellsThePersonAndKeepsTheDialogOpen) {
    struct Case {
        int control;
        const wchar_t *typed;
        const wchar_t *message;
    };
    // Covers both ways a value can fail. "12x", the empty text, the eleven nines that do not fit
    // an int and the unfinished exponent "1e" are no numbers at all; 0, 1001 and 100.5 are numbers
    // just outside their range. "eleven char" has 11 characters, one too many.
    const Case cases[] = {
        {IDC_COUNT, L"12x", L"Please enter an integer."},
        {IDC_COUNT, L"", L"Please enter an integer."},
        {IDC_COUNT, L"99999999999", L"Please enter an integer."},
        {IDC_COUNT, L"0", L"Please enter an integer between 1 and 1000."},
        {IDC_COUNT, L"1001", L"Please enter an integer between 1 and 1000."},
        {IDC_RATIO, L"1e", L"Please enter a number."},
        {IDC_RATIO, L"100.5", L"Please enter a number between 0 and 100."},
        {IDC_NAME, L"eleven char", L"Please enter no more than 10 characters."},
    };
    for (const Case &c : cases) {
        RecordingUiDriver driver;
        ScopedUiDriver installed(&driver);
        COptionsDlg dialog;
        driver.dialogActions.push_back([&](const DialogRequest &request) {
            HWND control = ::GetDlgItem(request.dialog, c.control);
            ::SendMessageW(control, EM_LIMITTEXT, 0, 0);
            // The typing limit is lifted first: with it, the eleven characters would be cut to ten
            // and the refusal under test could not occur.
            EXPECT_TRUE(TypeText(control, c.typed));
            EXPECT_TRUE(ClickButton(request.dialog, IDOK));
            EXPECT_TRUE(::IsWindowVisible(request.dialog)) << "still open";
            EXPECT_EQ(::GetFocus(), control);
            // Cancelling does not validate, so the bad value cannot hold the dialog open a second
            // time.
            EXPECT_TRUE(ClickButton(request.dialog, IDCANCEL));
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // Exactly one message: the refusal stops the exchange at the first bad field, and the
        // cancel adds none.
        ASSERT_EQ(driver.messageBoxes.size(), 1u) << lumarc::text::ToUtf8(c.typed);
        EXPECT_EQ(driver.messageBoxes[0].text, c.message);
    }
}

// Loading a combo box: an empty value selects nothing and keeps the selection; a drop-down
// shows a value that no item starts.
TEST(Dialog, ComboExchangeFollowsThePrefixRule) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    COptionsDlg dialog;
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND kind = ::GetDlgItem(request.dialog, IDC_KIND);
        // "be" selected index 1, "Beta", as the dialog opened.
        EXPECT_EQ(::SendMessageW(kind, CB_GETCURSEL, 0, 0), 1);
        dialog.m_kind = L"";
        // No item has been added to IDC_OTHER here, and its own text can be set, so the value is
        // shown just as it is.
        dialog.m_other = L"BEI";
        EXPECT_TRUE(dialog.UpdateData(FALSE));
        EXPECT_EQ(::SendMessageW(kind, CB_GETCURSEL, 0, 0), 1) << "left as it was";
        EXPECT_EQ(TextOf(request.dialog, IDC_OTHER), L"BEI");
        // One letter more passes over "Beta" and reaches "beige", whatever the case.
        dialog.m_kind = L"BEI";
        EXPECT_TRUE(dialog.UpdateData(FALSE));
        EXPECT_EQ(TextOf(request.dialog, IDC_KIND), L"beige");
        ::SendMessageW(kind, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        EXPECT_TRUE(dialog.UpdateData(TRUE));
        EXPECT_EQ(dialog.m_kind, L"") << "a drop-down list without a selection saves nothing";
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The later loads give IDC_NAME the text it already has, and that adds no second "name
    // changed".
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"init", "name changed", "cancel"}))
        << "programmatic selections do not notify";
}

TEST(Dialog, EnterPressesTheDefaultButtonAndEscapeCancels) {
    struct Case {
        int focus;
        UINT key;
        INT_PTR result;
    };
    // Enter presses OK from a single-line edit, but on a focused push button it presses that
    // button, here Cancel. In the multi-line IDC_NOTES it ends nothing.
    const Case cases[] = {{IDC_NAME, VK_RETURN, IDOK},
                          {IDC_NAME, VK_ESCAPE, IDCANCEL},
                          {IDCANCEL, VK_RETURN, IDCANCEL},
                          {IDC_NOTES, VK_RETURN, IDCANCEL}};
    for (const Case &c : cases) {
        RecordingUiDriver driver;
        ScopedUiDriver installed(&driver);
        COptionsDlg dialog;
        driver.dialogActions.push_back([&](const DialogRequest &request) {
            HWND control = ::GetDlgItem(request.dialog, c.focus);
            ::SetFocus(control);
            PressKey(control, c.key);
        });
        EXPECT_EQ(dialog.DoModal(), c.result) << c.focus << " " << c.key;
        // The multi-line edit keeps Enter, so the driverless cancel ends that case.
        EXPECT_EQ(dialog.log.back(), c.result == IDOK ? "ok" : "cancel");
    }
}

// F1 is the help command: from any control of a dialog, WM_COMMANDHELP reaches the dialog once
// and the dialog stays open; a dialog that does not answer it leaves the help to its owners.
class CHelpfulDlg : public COptionsDlg {
public:
    int helpAsked = 0;

protected:
    // Answering TRUE marks the request as handled, so it goes no further up to the owners.
    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM) {
        ++helpAsked;
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

// Names COptionsDlg as the base map, so the notifications that class handles still reach it.
BEGIN_MESSAGE_MAP(CHelpfulDlg, COptionsDlg)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

TEST(Dialog, F1FromAnyControlAsksTheDialogForHelp) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    CHelpfulDlg dialog;
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        // An edit, a check box and a combo box: one key press in each must add exactly one
        // request, three in all.
        for (int id : {IDC_NAME, IDC_CLOSED, IDC_KIND}) {
            HWND control = ::GetDlgItem(request.dialog, id);
            ::SetFocus(control);
            PressKey(control, VK_F1);
        }
        EXPECT_EQ(dialog.helpAsked, 3);
        EXPECT_TRUE(::IsWindowVisible(request.dialog));
        EXPECT_TRUE(ClickButton(request.dialog, IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Still 3 after closing: neither OK nor the end of the dialog asked for help again.
    EXPECT_EQ(dialog.helpAsked, 3);

    // Unanswered: nothing breaks, and the dialog goes on.
    COptionsDlg plain;
    // The driver is still installed, and the next dialog to open takes the next action.
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND name = ::GetDlgItem(request.dialog, IDC_NAME);
        ::SetFocus(name);
        PressKey(name, VK_F1);
        EXPECT_TRUE(ClickButton(request.dialog, IDOK));
    });
    EXPECT_EQ(plain.DoModal(), IDOK);
}

TEST(Dialog, TabMovesBetweenTheControlsThatTakeIt) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    COptionsDlg dialog;
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        HWND hwnd = request.dialog;
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(hwnd, IDC_NAME)) << "first tab stop";
        // Start values that differ from the expected 0 and 5, so a message left unanswered would
        // show.
        DWORD start = 1;
        DWORD end = 0;
        ::SendMessageW(::GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                       reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        // The selection covers all of "first", 5 characters, so typing would replace it.
        EXPECT_EQ(end, 5u) << "text selected";
        ::EnableWindow(::GetDlgItem(hwnd, IDC_COUNT), FALSE);
        // The next stop would be IDC_COUNT, but it has just been disabled.
        PressKey(::GetFocus(), VK_TAB);
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(hwnd, IDC_RATIO)) << "a disabled control is skipped";
        // The key state outlives this key press, so it is reset right after it; a Shift left down
        // would turn later Tabs backwards.
        lumarc::mfc::SetKeyState(VK_SHIFT, true);
        PressKey(::GetFocus(), VK_TAB);
        lumarc::mfc::ResetKeyState();
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(hwnd, IDC_NAME));
        dialog.GotoDlgCtrl(dialog.GetDlgItem(IDCANCEL));
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(hwnd, IDCANCEL));
    });
    // The action leaves the dialog open, so it ends with the cancel that follows when nobody
    // closes it.
    dialog.DoModal();
}

// A modal dialog opened from another's handler is owned by it (GetParent answers the owner),
// and ends before the outer one.
TEST(Dialog, NestedModalDialogsAreOwnedByTheDialogThatOpenedThem) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    COptionsDlg outer;
    HWND innerParent = nullptr;
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        // Opened while the outer dialog's action is still running, so the second action is taken
        // and finished before the first one goes on.
        CDialog inner(IDD_CONFIRM, &outer);
        EXPECT_EQ(inner.DoModal(), IDOK);
        // The inner dialog has already enabled its owner again by the time its DoModal returns.
        EXPECT_TRUE(::IsWindowEnabled(request.dialog));
        ClickButton(request.dialog, IDOK);
    });
    driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.caption, L"Confirm\tnow");
        innerParent = ::GetParent(request.dialog);
        EXPECT_FALSE(::IsWindowEnabled(innerParent));
        ClickButton(request.dialog, IDOK);
    });
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(driver.dialogs.size(), 2u);
    EXPECT_NE(innerParent, nullptr);
    // Both windows are gone by now; the handles are only compared as values.
    EXPECT_EQ(innerParent, driver.dialogs[0].dialog);
}

TEST(Dialog, CustomEndCodesAndRefusedCancels) {
    class CStubborn : public CDialog {
    public:
        CStubborn() : CDialog(IDD_CONFIRM) {}
        int cancels = 0;

    protected:
        // Does not call the base class, so a cancel is counted but never ends the dialog.
        void OnCancel() override { ++cancels; }
    };
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    CStubborn ended;
    // EndDialog ends the dialog without passing through OnCancel: the code becomes DoModal's
    // answer, and no cancel is counted.
    driver.dialogActions.push_back([&](const DialogRequest &) { ended.EndDialog(5105); });
    EXPECT_EQ(ended.DoModal(), 5105);
    EXPECT_EQ(ended.cancels, 0);

    // A person cannot leave a dialog that refuses Escape; headless, it is closed regardless.
    CStubborn refusing;
    // No action is left for this dialog. It is asked to cancel once, which it refuses, and is then
    // ended with IDCANCEL, so a run without a person cannot hang.
    EXPECT_EQ(refusing.DoModal(), IDCANCEL);
    EXPECT_EQ(refusing.cancels, 1);

    CDialog missing(4242);
    // Fails before there is a window, so the driver is never told and its count stays at two.
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(driver.dialogs.size(), 2u);
}

TEST(Dialog, ModelessDialogsStayUntilDestroyed) {
    COptionsDlg dialog;
    // Create returns at once, but the controls are already loaded, as the "10" below shows.
    ASSERT_TRUE(dialog.Create(IDD_OPTIONS));
    HWND hwnd = dialog.GetSafeHwnd();
    EXPECT_FALSE(::IsWindowVisible(hwnd)) << "its template has no WS_VISIBLE";
    EXPECT_EQ(TextOf(hwnd, IDC_COUNT), L"10");
    EXPECT_FALSE(ClickButton(hwnd, IDOK)) << "nobody clicks a hidden dialog";
    dialog.ShowWindow(SW_SHOW);
    EXPECT_TRUE(ClickButton(hwnd, IDOK));
    // For a modeless dialog, OK only hides the window and records the result. The window lives on
    // until DestroyWindow, which is up to the caller.
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    EXPECT_EQ(dialog.m_nModalResult, IDOK);
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_FALSE(::IsWindow(hwnd));
}

// ---- the controls, as a person and as the program use them ----

class ControlsTest : public ::testing::Test {
protected:
    // A modeless dialog lets each test work on the controls directly, without a driver or a queued
    // action. It has to be shown, because the helpers refuse to click in a hidden window.
    void SetUp() override {
        ASSERT_TRUE(dialog_.Create(IDD_OPTIONS));
        hwnd_ = dialog_.GetSafeHwnd();
        dialog_.ShowWindow(SW_SHOW);
    }
    void TearDown() override { dialog_.DestroyWindow(); }
    HWND Item(int id) const { return ::GetDlgItem(hwnd_, id); }

    COptionsDlg dialog_;
    HWND hwnd_ = nullptr;
};

TEST_F(ControlsTest, EditLimitModifyFlagReadOnlyAndPassword) {
    CEdit *name = static_cast<CEdit *>(dialog_.GetDlgItem(IDC_NAME));
    // Creating the dialog has already logged "init" and "name changed"; only what follows counts.
    dialog_.log.clear();
    // Takes the place of the limit of 10 that loading had set.
    name->LimitText(4);
    EXPECT_EQ(name->GetLimitText(), 4u);
    EXPECT_FALSE(name->GetModify()) << "loading is not an edit";
    name->SetWindowText(L"longer than four");
    EXPECT_EQ(TextOf(hwnd_, IDC_NAME), L"longer than four") << "the limit binds typing only";
    EXPECT_FALSE(name->GetModify());
    // Typing stops at the limit of four, so "abcdef" leaves "abcd".
    EXPECT_TRUE(TypeText(Item(IDC_NAME), L"abcdef"));
    EXPECT_EQ(TextOf(hwnd_, IDC_NAME), L"abcd");
    EXPECT_TRUE(name->GetModify());
    name->SetModify(FALSE);
    EXPECT_FALSE(name->GetModify());
    // One entry for SetWindowText and one for the whole typed text, not one for each letter. The
    // program's change notifies although it leaves the modify flag clear.
    EXPECT_EQ(dialog_.log, (std::vector<std::string>{"name changed", "name changed"}));

    EXPECT_FALSE(TypeText(Item(IDC_READONLY), L"changed"));
    EXPECT_EQ(TextOf(hwnd_, IDC_READONLY), L"fixed");
    ::EnableWindow(Item(IDC_COUNT), FALSE);
    EXPECT_FALSE(TypeText(Item(IDC_COUNT), L"7"));

    EXPECT_EQ(dialog_.m_password.GetPasswordChar(), L'*');
    EXPECT_TRUE(TypeText(Item(IDC_PASSWORD), L"s3cret"));
    CString secret;
    dialog_.m_password.GetWindowText(secret);
    EXPECT_EQ(secret, L"s3cret") << "the program reads the real text";
}

TEST_F(ControlsTest, ButtonsNotifyOnlyForClicksAndRadioGroupsStayExclusive) {
    dialog_.log.clear();
    dialog_.CheckDlgButton(IDC_CLOSED, BST_UNCHECKED);
    dialog_.CheckRadioButton(IDC_FIRST, IDC_THIRD, IDC_FIRST);
    EXPECT_TRUE(dialog_.log.empty());
    EXPECT_TRUE(ClickButton(hwnd_, IDC_CLOSED));
    EXPECT_EQ(dialog_.IsDlgButtonChecked(IDC_CLOSED), BST_CHECKED);
    EXPECT_EQ(dialog_.log, std::vector<std::string>{"closed clicked"});

    // The click clears the other buttons of the group, while the check box outside it keeps its
    // state.
    EXPECT_TRUE(ClickButton(hwnd_, IDC_SECOND));
    EXPECT_EQ(dialog_.IsDlgButtonChecked(IDC_FIRST), BST_UNCHECKED);
    EXPECT_EQ(dialog_.IsDlgButtonChecked(IDC_SECOND), BST_CHECKED);
    EXPECT_EQ(dialog_.IsDlgButtonChecked(IDC_CLOSED), BST_CHECKED) << "another group";

    ::ShowWindow(Item(IDC_THIRD), SW_HIDE);
    // Neither a hidden button nor an id without a control, such as 4711, can be clicked.
    EXPECT_FALSE(ClickButton(hwnd_, IDC_THIRD));
    EXPECT_FALSE(ClickButton(hwnd_, 4711));
    // Neither an index nor -1, so the value read back must come from the exchange.
    int choice = -5;
    // An exchange object made by hand runs a single DDX call without the rest of DoDataExchange.
    CDataExchange save(&dialog_, TRUE);
    DDX_Radio(&save, IDC_FIRST, choice);
    EXPECT_EQ(choice, 1);
    // The id 0 lies outside the range, so all three buttons are cleared and none is checked.
    dialog_.CheckRadioButton(IDC_FIRST, IDC_THIRD, 0);
    DDX_Radio(&save, IDC_FIRST, choice);
    EXPECT_EQ(choice, -1) << "none checked";
}

TEST_F(ControlsTest, ComboAndListItemsSortFindAndSelect) {
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT,
                             CRect(0, 0, 100, 20), &dialog_, 1100));
    // Sorting ignores case: "alpha" stands beside "Alpha" and not behind "delta". The indices used
    // below rest on this order.
    for (const wchar_t *item : {L"delta", L"Alpha", L"charlie", L"Bravo", L"alpha"})
        combo.AddString(item);
    std::vector<std::wstring> order;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString text;
        combo.GetLBText(i, text);
        order.push_back(text.GetString());
    }
    EXPECT_EQ(order,
              (std::vector<std::wstring>{L"Alpha", L"alpha", L"Bravo", L"charlie", L"delta"}));
    // The whole text must match, though in any case; a mere start such as "char" is not enough.
    EXPECT_EQ(combo.FindStringExact(-1, L"CHARLIE"), 3);
    EXPECT_EQ(combo.FindStringExact(-1, L"char"), CB_ERR);
    // The start index itself is searched last: from 0 the next match is "alpha" at 1, and from 1
    // the search goes through the end to "Alpha" at 0.
    EXPECT_EQ(combo.FindString(0, L"AL"), 1) << "searching after index 0";
    EXPECT_EQ(combo.FindString(1, L"AL"), 0) << "and wrapping round";
    EXPECT_EQ(combo.SelectString(-1, L"d"), 4);
    // An empty text matches nothing, although it starts every item, and a failed search leaves the
    // selection at 4.
    EXPECT_EQ(combo.SelectString(-1, L""), CB_ERR);
    EXPECT_EQ(combo.SelectString(-1, L"zulu"), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), 4);
    CString shown;
    combo.GetWindowText(shown);
    EXPECT_EQ(shown, L"delta");
    int marker = 0;
    // Index 2 is "Bravo". InsertString ignores the sorting and puts "zero" in front, so the data
    // is at 3 afterwards and the selection moves from 4 to 5.
    combo.SetItemDataPtr(2, &marker);
    combo.InsertString(0, L"zero");
    EXPECT_EQ(combo.GetItemDataPtr(3), &marker) << "data moves with its item";
    EXPECT_EQ(combo.GetCurSel(), 5) << "so does the selection";
    // The answer is the number of items left, 6 - 1, which only happens to equal the index. The
    // selected item itself is gone, so nothing is selected and the text is empty.
    EXPECT_EQ(combo.DeleteString(5), 5);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    combo.GetWindowText(shown);
    EXPECT_EQ(shown, L"");
    EXPECT_EQ(combo.GetLBTextLen(99), CB_ERR);
    EXPECT_FALSE(ChooseItem(combo.GetSafeHwnd(), 99));

    CListBox *list = static_cast<CListBox *>(dialog_.GetDlgItem(IDC_LIST));
    ASSERT_EQ(list->AddString(L"one"), 0);
    ASSERT_EQ(list->AddString(L"two"), 1);
    // Two items allow insertion at 0 to 2; 5 is refused instead of being moved to the end.
    EXPECT_EQ(list->InsertString(5, L"bad"), LB_ERR);
    EXPECT_EQ(list->SelectString(-1, L"T"), 1);
    CString text;
    list->GetText(1, text);
    EXPECT_EQ(text, L"two");
    EXPECT_TRUE(ChooseItem(list->GetSafeHwnd(), 0));
    EXPECT_EQ(list->GetCurSel(), 0);
    combo.DestroyWindow();
}

// The build (the generator) and the loader (the parser) refuse the same files alike.
TEST(DialogTemplates, MalformedFilesAreRefusedByTheBuildAndTheParser) {
    // Each text has one fault, beside the words that both readers must use for it. The first
    // control line lacks its last field; the second has that field, though empty, and fails only
    // because no dialog is open.
    const std::pair<std::string, const char *> cases[] = {
        {"dialog\t1\t0\tA\ncontrol\t2\tEdit\t0\n", "expected 'control"},
        {"control\t2\tEdit\t0\t\n", "outside a dialog"},
        {"dialog\t1\t0\tA\n", "no 'end'"},
        {"dialog\t1\t0x8z\tA\nend\n", "bad style"},
        {"dialog\t1\t0\tA\nend\ndialog\t1\t0\tB\nend\n", "appears twice"},
        {"dialog\t0\t0\tA\nend\n", "out of 1..65535"},
        {"dialog\t1\t0\tA\\q\nend\n", "unknown escape"},
        {"window\t1\n", "unknown record"},
    };
    std::string dir = lumarc::testing::MakeScratchDir("dialogs");
    for (const auto &[text, expected] : cases) {
        try {
            lumarc::mfc::ParseDialogTemplates(lumarc::text::FromUtf8(text));
            ADD_FAILURE() << "accepted: " << expected;
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        // The generator reads files, so each text is written over the one before it.
        std::string input = dir + "/bad.dlg";
        lumarc::testing::WriteFile(input, text);
        // The generator reports a refusal by exit status 1 and a message on its error output,
        // where the parser throws.
        auto result = lumarc::testing::RunProcess(
            {lumarc::testing::Python(), MFCTEST_DIALOG_GENERATOR, input, dir + "/bad.cpp"});
        EXPECT_EQ(result.status, 1) << text;
        EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
    }
    // The accepted counterpart: a comment, an empty line, Windows line ends, a control with the id
    // -1 and an escaped backslash, which becomes a single one.
    auto parsed = lumarc::mfc::ParseDialogTemplates(
        L"# c\r\n\r\ndialog\t7\t0x40000000\tPane\r\ncontrol\t-1\tStatic\t1\ta\\\\b\r\nend\r\n");
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].style, static_cast<DWORD>(WS_CHILD));
    ASSERT_EQ(parsed[0].controls.size(), 1u);
    EXPECT_EQ(parsed[0].controls[0].id, -1);
    // The file gives only 1; the parser adds WS_CHILD, since a control always lives inside its
    // dialog.
    EXPECT_EQ(parsed[0].controls[0].style, static_cast<DWORD>(WS_CHILD | 1));
    EXPECT_EQ(parsed[0].controls[0].text, L"a\\b");
}

} // namespace
