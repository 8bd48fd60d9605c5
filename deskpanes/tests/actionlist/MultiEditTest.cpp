// The "Multiple Record Update" dialog as a person answers it: its two questions, the second greyed
// unless the first is answered Yes (keeping its answer), OK and Cancel, and its help topic from
// the Help button and from F1.
#include "ActionListFixture.h"
#include "DialogControls.h"

#include <CMutliEdit.h>

#include <LMHelp.h>
#include <lumarc/mfc/user_actions.h>

#include <functional>

namespace actionlist_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;

using MultiEditTest = ActionListTest;

using deskpanes_test::Checked;
using deskpanes_test::Enabled;

// The controls of the second question.
const int kSecondQuestion[] = {IDC_MULTI_SEE_TEXT1, IDC_MULTI_SEE_TEXT2, IDC_MULTI_SEE_YES,
                               IDC_MULTI_SEE_NO};

TEST_F(MultiEditTest, OpensWithNoForTheFirstQuestionAndTheSecondGreyed) {
    CMutliEdit dialog(&Frame(), AD_ACTION_KIND_CHANGE_STATE);
    EXPECT_EQ(dialog.m_actionKind, AD_ACTION_KIND_CHANGE_STATE);
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_MULTIPLE_UPDATE));
        EXPECT_EQ(request.caption, L"Multiple Record Update");
        EXPECT_EQ(ControlText(request.dialog, IDC_MULTI_APPLY_TEXT2),
                  L"to the rest of the selected records?");
        EXPECT_TRUE(Checked(request.dialog, IDC_MULTI_APPLY_NO));
        EXPECT_TRUE(Checked(request.dialog, IDC_MULTI_SEE_YES));
        EXPECT_TRUE(Enabled(request.dialog, IDC_MULTI_APPLY_YES));
        for (int id : kSecondQuestion)
            EXPECT_FALSE(Enabled(request.dialog, id)) << id;
        // A person cannot answer a greyed question.
        EXPECT_FALSE(ClickButton(request.dialog, IDC_MULTI_SEE_NO));
        ASSERT_TRUE(ClickButton(request.dialog, IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_applyToRest, 1);
    EXPECT_EQ(dialog.m_seeEveryRecord, 0);
}

struct AnswerCase {
    const char *name;
    // Buttons clicked in order before OK.
    std::vector<int> clicks;
    int applyToRest;
    int seeEveryRecord;
    // Whether the second question is answerable when OK is pressed.
    bool secondEnabled;
};

TEST_F(MultiEditTest, TheAnswersAreReadWhenOkIsPressed) {
    const AnswerCase cases[] = {
        {"Yes", {IDC_MULTI_APPLY_YES}, 0, 0, true},
        {"Yes, committed unseen", {IDC_MULTI_APPLY_YES, IDC_MULTI_SEE_NO}, 0, 1, true},
        // Back to No: the second question greys but keeps its answer, which is still returned.
        {"Yes, No to the second, then No",
         {IDC_MULTI_APPLY_YES, IDC_MULTI_SEE_NO, IDC_MULTI_APPLY_NO},
         1,
         1,
         false},
        {"No again", {IDC_MULTI_APPLY_NO}, 1, 0, false},
    };
    for (const AnswerCase &answer : cases) {
        SCOPED_TRACE(answer.name);
        CMutliEdit dialog(&Frame(), AD_ACTION_KIND_MODIFY);
        m_driver.dialogActions.push_back([&](const DialogRequest &request) {
            for (int id : answer.clicks)
                ASSERT_TRUE(ClickButton(request.dialog, id)) << id;
            for (int id : kSecondQuestion)
                EXPECT_EQ(Enabled(request.dialog, id), answer.secondEnabled) << id;
            EXPECT_TRUE(Checked(request.dialog,
                                answer.seeEveryRecord == 0 ? IDC_MULTI_SEE_YES : IDC_MULTI_SEE_NO));
            ASSERT_TRUE(ClickButton(request.dialog, IDOK));
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_applyToRest, answer.applyToRest);
        EXPECT_EQ(dialog.m_seeEveryRecord, answer.seeEveryRecord);
    }
}

TEST_F(MultiEditTest, CancelAbandonsTheBatch) {
    CMutliEdit dialog(&Frame(), AD_ACTION_KIND_MODIFY);
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        ASSERT_TRUE(ClickButton(request.dialog, IDC_MULTI_APPLY_YES));
        ASSERT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(MultiEditTest, HelpAndF1ShowTheDialogsTopic) {
    CMutliEdit dialog(&Frame(), AD_ACTION_KIND_MODIFY);
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        ASSERT_TRUE(ClickButton(request.dialog, IDC_MULTI_HELP));
        HWND yes = ::GetDlgItem(request.dialog, IDC_MULTI_APPLY_YES);
        ::SetFocus(yes);
        lumarc::mfc::PressKey(yes, VK_F1);
        // Help leaves the dialog open and its answers as they were.
        EXPECT_TRUE(::IsWindow(request.dialog));
        ASSERT_TRUE(ClickButton(request.dialog, IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(m_driver.helpCalls.size(), 2u);
    for (const auto &call : m_driver.helpCalls) {
        EXPECT_EQ(call.file, L"lm_native_client/multiple_record_update_dlg.htm");
        EXPECT_EQ(call.command, LMHelp::kShowTopic);
    }
    EXPECT_EQ(dialog.m_applyToRest, 1);
}

} // namespace
} // namespace actionlist_test
