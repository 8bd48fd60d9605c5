// The scrolling message box as a person reads it: the caption is the application's name, the
// text shows every line end as CR LF, the heading above it; OK closes it; F1 shows its topic.
#include "SavingFixture.h"

#include "CScrollingMsgBox.h"

#include <lumarc/mfc/user_actions.h>

namespace saving_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;

using ScrollingMsgBoxTest = SavingTest;

TEST_F(ScrollingMsgBoxTest, ShowsTheTextWithCrLfLineEndsUnderTheHeading) {
    CScrollingMsgBox box(L"first\nsecond\r\nthird\rfourth\n", L"The record was not deleted",
                         &Frame());
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_SCROLLING_MSG_BOX));
        EXPECT_EQ(request.caption, L"Lumarc");
        EXPECT_EQ(TextOf(request.dialog, IDC_SCROLLING_TEXT),
                  L"first\r\nsecond\r\nthird\r\nfourth\r\n");
        EXPECT_EQ(TextOf(request.dialog, IDC_SCROLLING_HEADING), L"The record was not deleted");
        HWND text = ::GetDlgItem(request.dialog, IDC_SCROLLING_TEXT);
        EXPECT_FALSE(lumarc::mfc::TypeText(text, L"changed")) << "read-only";
        ::SetFocus(text);
        PressKey(text, VK_F1);
        ASSERT_TRUE(ClickButton(request.dialog, IDOK));
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    ASSERT_EQ(m_driver.helpCalls.size(), 1u);
    EXPECT_EQ(m_driver.helpCalls[0].file, CScrollingMsgBox::kHelpTopic);
}

} // namespace
} // namespace saving_test
