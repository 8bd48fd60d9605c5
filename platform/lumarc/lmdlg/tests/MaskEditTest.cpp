// The masked edit as the chart pages use it: attached to an edit of a window, text fitted into a
// mask or taken as it is, and the date pop-up answered as a person would - the chosen date written
// in the store's form (which the trend dates take) with the parent told, Cancel and refused dates
// changing nothing.
#include <CPMaskEdit.h>
#include <lmquery.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/ui_driver.h>

#include <ATLComTime.h>

#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include "DialogText.h"

#include <string>
#include <vector>

namespace lumarc::userdata::testing {
namespace {

using lumarc::mfc::ChooseItem;
using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;
using lumarc::mfc::TypeText;

// Exercises CPMaskEdit on a real edit control inside a host window. SetUp makes the host, then the
// edit, then attaches edit_ to it, and this order is needed because attaching looks the control up
// by this id in its parent. The pop-up tests queue an action in driver_ before PopupCalc, since
// that call does not return until the dialog has ended. The results are read back as the edit's
// text, as the host's notices and as the message boxes the driver recorded. The mask tests run a
// table of cases through each way text enters the edit.
constexpr int kEditId = 5115;

// A page that holds the edit and hears its notifications.
class EditHost : public CWnd {
public:
    std::vector<std::pair<int, int>> notices; // control id, code

protected:
    // An edit notifies its parent by WM_COMMAND, with the control id in the low word of wParam and
    // the code in the high word. The pair is recorded first and the message then handled as usual.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        notices.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return CWnd::OnCommand(wParam, lParam);
    }
};

class MaskEditTest : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        ASSERT_TRUE(host_.CreateEx(0, nullptr, L"page", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                   nullptr, nullptr));
        // The edit is a plain window made through the API, because AttachEdit takes over an
        // existing control and does not create one. The id travels in the menu parameter, as it
        // does for child windows.
        ASSERT_NE(::CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 120,
                                    20, host_.m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr,
                                    nullptr),
                  nullptr);
        ASSERT_TRUE(edit_.AttachEdit(kEditId, &host_));
    }
    void TearDown() override {
        // SetUp may have stopped before the host was made, so there may be no window to destroy.
        // Destroying the host also destroys its child edit.
        if (::IsWindow(host_.m_hWnd))
            host_.DestroyWindow();
        WorkspaceTest::TearDown();
    }

    std::wstring Text() {
        CString text;
        edit_.GetWindowText(text);
        return text.GetString();
    }
    // Counts EN_CHANGE from this edit only. Setting the text at the start of a test can add
    // notices too, so tests take the count after that and compare against it.
    int Changes() {
        int count = 0;
        for (const auto &notice : host_.notices)
            count += notice.first == kEditId && notice.second == EN_CHANGE;
        return count;
    }
    // The pop-up's date as a person reads it: year, month (1-12) and day.
    static std::vector<std::wstring> Shown(HWND popup) {
        // The month list counts from 0 and people from 1: selection 2 is shown as 3, March. With
        // no selection CB_GETCURSEL gives -1, which shows as 0.
        const LRESULT month =
            ::SendMessageW(::GetDlgItem(popup, LMDLG_IDC_DATE_MONTH), CB_GETCURSEL, 0, 0);
        return {TextOf(popup, LMDLG_IDC_DATE_YEAR), std::to_wstring(month + 1),
                TextOf(popup, LMDLG_IDC_DATE_DAY)};
    }
    static void Enter(HWND popup, const wchar_t *year, int month, const wchar_t *day) {
        EXPECT_TRUE(TypeText(::GetDlgItem(popup, LMDLG_IDC_DATE_YEAR), year));
        // The reverse of Shown: month 2 is chosen as list entry 1.
        EXPECT_TRUE(ChooseItem(::GetDlgItem(popup, LMDLG_IDC_DATE_MONTH), month - 1));
        EXPECT_TRUE(TypeText(::GetDlgItem(popup, LMDLG_IDC_DATE_DAY), day));
    }

    RecordingUiDriver driver_;
    ScopedUiDriver installed_{&driver_};
    EditHost host_;
    CPMaskEdit edit_;
};

TEST_F(MaskEditTest, PopupOkWritesTheStoreFormAndTellsTheParent) {
    // A null mask counts as an empty one, so the text is taken as it is and the prompt character
    // set next has no effect.
    edit_.SetMask(nullptr);
    edit_.SetPromptChar(L'0');
    edit_.SetData(L"2024-03-05", 0, 0, 1);
    ASSERT_EQ(Text(), L"2024-03-05");
    const int before = Changes();
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, LMDLG_IDD_DATE_POPUP);
        EXPECT_EQ(Shown(request.dialog), (std::vector<std::wstring>{L"2024", L"3", L"5"}))
            << "the pop-up opens on the edit's date";
        // 2028 is a leap year, so 29 February exists and OK must accept it.
        Enter(request.dialog, L"2028", 2, L"29");
        EXPECT_TRUE(ClickButton(request.dialog, IDOK));
    });
    edit_.PopupCalc(CPoint(40, 40));
    ASSERT_EQ(driver_.dialogs.size(), 1u);
    EXPECT_TRUE(driver_.messageBoxes.empty());
    EXPECT_EQ(Text(), L"2028-02-29");
    // Asks for more notices than before and not for an exact number, which the test does not
    // depend on.
    EXPECT_GT(Changes(), before) << "the page hears EN_CHANGE";

    // The trend dates take exactly what the pop-up writes.
    AdQueryDefPtr query = BuildQueryDef(alice_, GetEntityDef(alice_, L"Defect"), 1);
    query->SetTrendStartDate(Text().c_str());
    EXPECT_EQ(query->GetTrendStartDate(), CString(L"2028-02-29"));
}

TEST_F(MaskEditTest, PopupCancelLeavesTheText) {
    edit_.SetData(L"2024-03-05", 0, 0, 1);
    const int before = Changes();
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        // A valid date is entered, so only the Cancel can be the reason that the text stays.
        Enter(request.dialog, L"2030", 1, L"1");
        EXPECT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    edit_.PopupCalc(CPoint(0, 0));
    EXPECT_EQ(Text(), L"2024-03-05");
    EXPECT_EQ(Changes(), before);
}

TEST_F(MaskEditTest, PopupOpensOnTodayWhenTheTextIsNoDate) {
    edit_.SetData(L"next week", 0, 0, 1);
    std::vector<std::wstring> shown;
    const COleDateTime before = COleDateTime::GetCurrentTime();
    // The action only reads the date and presses nothing, so the pop-up is left open when it
    // returns.
    driver_.dialogActions.push_back(
        [&](const DialogRequest &request) { shown = Shown(request.dialog); });
    edit_.PopupCalc(CPoint(0, 0));
    const COleDateTime after = COleDateTime::GetCurrentTime();
    auto parts = [](const COleDateTime &date) {
        return std::vector<std::wstring>{std::to_wstring(date.GetYear()),
                                         std::to_wstring(date.GetMonth()),
                                         std::to_wstring(date.GetDay())};
    };
    // Midnight may pass while the pop-up opens.
    EXPECT_TRUE(shown == parts(before) || shown == parts(after));
    EXPECT_EQ(Text(), L"next week") << "a pop-up left open is cancelled";
}

TEST_F(MaskEditTest, PopupRefusesDatesThatDoNotExistAndStaysOpen) {
    edit_.SetData(L"2023-01-31", 0, 0, 1);
    struct Entry {
        const wchar_t *year;
        int month;
        const wchar_t *day;
    };
    // Each entry breaks one rule: 2023 has no 29 February, April has 30 days, days start at 1, 99
    // and 10000 lie outside the years taken, and the last three have an empty, a non-numeric and a
    // negative part.
    const Entry refused[] = {{L"2023", 2, L"29"}, {L"2024", 4, L"31"}, {L"2024", 1, L"0"},
                             {L"99", 1, L"1"},    {L"10000", 1, L"1"}, {L"2024", 1, L""},
                             {L"year", 1, L"1"},  {L"2024", 1, L"-1"}};
    std::vector<bool> stayedOpen;
    // One action enters all the dates in the same open pop-up, so each refusal must leave it
    // usable for the next entry.
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        for (const Entry &entry : refused) {
            Enter(request.dialog, entry.year, entry.month, entry.day);
            EXPECT_TRUE(ClickButton(request.dialog, IDOK));
            stayedOpen.push_back(::IsWindowVisible(request.dialog) != FALSE);
        }
        // The year 100 is accepted where 99 was refused, so this marks the lower edge of the range
        // and also closes the pop-up.
        Enter(request.dialog, L"100", 12, L"31");
        EXPECT_TRUE(ClickButton(request.dialog, IDOK));
    });
    edit_.PopupCalc(CPoint(0, 0));
    EXPECT_EQ(stayedOpen, std::vector<bool>(std::size(refused), true));
    // One message for each refused entry, and none for the accepted date.
    EXPECT_EQ(driver_.messageBoxes.size(), std::size(refused));
    // The year is padded to four digits, so 100 is written as 0100.
    EXPECT_EQ(Text(), L"0100-12-31");
}

// One row of the mask table: the same data is set, typed and passed to FitToMask, and shown is the
// text expected from all three.
struct MaskCase {
    const wchar_t *mask;
    wchar_t prompt;
    const wchar_t *data;
    const wchar_t *shown;
};

class MaskedText : public MaskEditTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskedText, DataAndTypingAreFittedIntoTheMask) {
    const MaskCase &c = GetParam();
    edit_.SetMask(c.mask);
    edit_.SetPromptChar(c.prompt);
    edit_.SetData(c.data, 0, 0, 1);
    EXPECT_EQ(Text(), c.shown);
    ASSERT_TRUE(TypeText(edit_.m_hWnd, c.data));
    EXPECT_EQ(Text(), c.shown) << "typed the same";
    // SetMask turns a null mask into an empty one, so the direct call is given an empty string in
    // the same case.
    EXPECT_EQ(CPMaskEdit::FitToMask(c.mask ? c.mask : L"", c.prompt, c.data), CString(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Masks, MaskedText,
    ::testing::Values(MaskCase{nullptr, L'_', L"12 März, 2024?", L"12 März, 2024?"},
                      MaskCase{L"", L'0', L"anything", L"anything"},
                      MaskCase{L"##/##/####", L'_', L"12/05/2024", L"12/05/2024"},
                      MaskCase{L"##/##/####", L'_', L"12052024", L"12/05/2024"},
                      MaskCase{L"##/##/####", L'_', L"1", L"1_/__/____"},
                      MaskCase{L"##/##/####", L'_', L"", L"__/__/____"},
                      MaskCase{L"##/##/####", L'_', L"ab12x3", L"12/3_/____"},
                      MaskCase{L"##/##/####", L'_', L"1_/05/20245678", L"1_/05/2024"},
                      MaskCase{L"##-##", L'0', L"7", L"70-00"},
                      MaskCase{L"?"
                               L"?-##",
                               L'*', L"AB12", L"AB-12"},
                      MaskCase{L"?"
                               L"?-##",
                               L'*', L"1A2B", L"AB-**"},
                      MaskCase{L"&&&", L'_', L"a b", L"a b"}));

TEST_F(MaskEditTest, AttachingNeedsTheEditOnAWindow) {
    CPMaskEdit other;
    // No control has this id, so there is nothing to attach to and the call must report failure.
    EXPECT_FALSE(other.AttachEdit(kEditId + 1, &host_));
    EXPECT_FALSE(other.AttachEdit(kEditId, nullptr));
    other.SetData(L"2024-01-01", 0, 0, 1); // no window: nothing to show, nothing breaks
    // Returns before any dialog is made, because the object has no window.
    other.PopupCalc(CPoint(0, 0));
    EXPECT_TRUE(driver_.dialogs.empty());
}

} // namespace
} // namespace lumarc::userdata::testing
