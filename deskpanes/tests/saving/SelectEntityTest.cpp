// The record-type chooser as CUtils::GetEntityDef brings it up: which record types it lists for
// each choice of list and restriction, the first entry chosen at the start, OK on a chosen entry,
// a double click acting as OK, Cancel, OK with nothing to choose, and help.
#include "SavingFixture.h"

#include "CSelectEntity.h"
#include "CUtils.h"

#include <AdEntityDef.h>

#include <lumarc/mfc/user_actions.h>

#include <algorithm>

namespace saving_test {
namespace {

using lumarc::mfc::ChooseItem;
using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::DoubleClickListBoxItem;
using lumarc::mfc::PressKey;
using Names = std::vector<std::wstring>;

class SelectEntityTest : public SavingTest {
protected:
    // The record type the chooser gives when the person acts on its dialog with `act`.
    CString Chosen(int submitOnly, int restrict, std::function<void(HWND dialog, HWND list)> act) {
        m_driver.dialogActions.push_back([act](const DialogRequest &request) {
            EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_SELECT_ENTITY));
            EXPECT_EQ(request.caption, L"Choose Record Type. . .");
            act(request.dialog, ::GetDlgItem(request.dialog, IDC_SELECT_ENTITY_LIST));
        });
        AdEntityDef *chosen = CUtils(Session()).GetEntityDef(0, submitOnly, 0, restrict);
        EXPECT_TRUE(m_driver.dialogActions.empty()) << "the chooser was shown";
        return chosen != nullptr ? chosen->GetName() : CString(L"(none)");
    }
    static int IndexOf(HWND list, const wchar_t *name) {
        Names entries = Entries(list);
        auto found = std::find(entries.begin(), entries.end(), name);
        return found == entries.end() ? -1 : static_cast<int>(found - entries.begin());
    }
};

TEST_F(SelectEntityTest, ListsTheRecordTypesOfEachChoiceSortedWithTheFirstChosen) {
    struct Case {
        int submitOnly;
        int restrict;
        Names listed;
    };
    // Defect and Thread have states (type 1), Customer, Email_Rule and Text none (type 2);
    // WorkItems is a family. The restriction keeps state-based types and families.
    const Case cases[] = {
        {0, 0, {L"Customer", L"Defect", L"Email_Rule", L"Text", L"Thread", L"WorkItems"}},
        {0, 1, {L"Defect", L"Thread", L"WorkItems"}},
        {1, 0, {L"Customer", L"Defect", L"Email_Rule", L"Text", L"Thread"}},
        {1, 1, {L"Defect", L"Thread"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "submit " << c.submitOnly << ", restrict " << c.restrict);
        const CString chosen = Chosen(c.submitOnly, c.restrict, [&](HWND dialog, HWND list) {
            EXPECT_EQ(Entries(list), c.listed);
            EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
            ASSERT_TRUE(ClickButton(dialog, IDOK));
        });
        EXPECT_EQ(chosen, c.listed.front().c_str());
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SelectEntityTest, OkADoubleClickAndCancelGiveWhatThePersonChose) {
    EXPECT_EQ(Chosen(0, 0,
                     [&](HWND dialog, HWND list) {
                         ASSERT_TRUE(ChooseItem(list, IndexOf(list, L"Thread")));
                         ASSERT_TRUE(ClickButton(dialog, IDOK));
                     }),
              L"Thread");
    EXPECT_EQ(Chosen(0, 0,
                     [&](HWND dialog, HWND list) {
                         ASSERT_TRUE(DoubleClickListBoxItem(list, IndexOf(list, L"WorkItems")));
                         EXPECT_FALSE(::IsWindowVisible(dialog))
                             << "the double click ended the dialog";
                     }),
              L"WorkItems");
    EXPECT_EQ(Chosen(0, 0,
                     [&](HWND dialog, HWND list) {
                         ASSERT_TRUE(ChooseItem(list, IndexOf(list, L"Text")));
                         ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
                     }),
              L"(none)");
}

TEST_F(SelectEntityTest, OkWithNothingToChooseKeepsTheDialogOpen) {
    // Without a session there is nothing to list.
    CSelectEntity dialog(AdSessionPtr(), 0, 0);
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_TRUE(Entries(::GetDlgItem(request.dialog, IDC_SELECT_ENTITY_LIST)).empty());
        ASSERT_TRUE(ClickButton(request.dialog, IDOK));
        EXPECT_TRUE(::IsWindowVisible(request.dialog));
        ASSERT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_pEntityDef, nullptr);
    EXPECT_TRUE(dialog.m_strEntityDefName.IsEmpty());
}

TEST_F(SelectEntityTest, F1AndTheHelpButtonShowTheChoosersTopic) {
    Chosen(0, 0, [&](HWND dialog, HWND list) {
        ::SetFocus(list);
        PressKey(list, VK_F1);
        ASSERT_TRUE(ClickButton(dialog, IDC_SELECT_ENTITY_HELP));
        EXPECT_TRUE(::IsWindowVisible(dialog));
        ASSERT_TRUE(ClickButton(dialog, IDCANCEL));
    });
    ASSERT_EQ(m_driver.helpCalls.size(), 2u);
    for (const auto &call : m_driver.helpCalls)
        EXPECT_EQ(call.file, CSelectEntity::kHelpTopic);
}

} // namespace
} // namespace saving_test
