// The record form's Print Record as a person picks it from the menu bar: the print format dialog
// opens for the form's record type, which it shows selected and cannot change, and what is
// associated there is what the Tools menu's dialog shows for that type.
#include "PrintFormatSupport.h"

#include "CPFormView.h"
#include "DeskpanesIds.h"
#include "DeskpanesStrings.h"
#include "RecordFormFixture.h"

#include <AdMetadataFunctions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

namespace printformat_test {
namespace {

using lumarc::mfc::ClickButton;

class FormPrintTest : public recordform_test::RecordFormTest {
protected:
    void SetUp() override {
        RecordFormTest::SetUp();
        if (HasFatalFailure())
            return;
        AddDefect(L"to be printed");
        ASSERT_TRUE(OpenForm());
    }
};

TEST_F(FormPrintTest, PrintRecordOpensTheDialogFixedOnTheFormsRecordType) {
    AdSessionPtr session = FormDoc()->GetSession();
    const long format = StoreFormat(session, L"Single");
    const INT_PTR toolResult = Frame().m_lastToolResult;
    WhenShown(m_driver, [&](HWND dialog) {
        HWND list = ::GetDlgItem(dialog, kDialog.recordType);
        EXPECT_FALSE(::IsWindowEnabled(list)) << "the record type cannot be changed";
        EXPECT_EQ(ControlText(dialog, kDialog.recordType), L"Defect");
        EXPECT_EQ(ControlText(dialog, kDialog.message), Text(IDS_PRINT_FORMAT_NONE, L"Defect"));
        PickFormat(m_driver, L"Single");
        ASSERT_TRUE(ClickButton(dialog, kDialog.associate));
        ClickButton(dialog, IDCANCEL);
    });
    MenuCommand(ID_PRINT_DEFECT);
    ASSERT_FALSE(m_driver.dialogs.empty());
    EXPECT_EQ(m_driver.dialogs.front().templateId, static_cast<UINT>(LMPrintDefect::IDD));
    EXPECT_EQ(Frame().m_lastToolResult, toolResult) << "the form's command is not the host's";
    // Cancel closes; the association was written when it was made.
    const long user = session->GetSessionUserId();
    EXPECT_EQ(Associations(),
              std::to_string(user) + "|Defect," + std::to_string(user) + "|" +
                  lumarc::text::ToUtf8(PersonalPath(L"Single")) + ";" + std::to_string(format) +
                  "|" + std::to_string(GetEntityDef(session, L"Defect")->GetDbId()) + "\n");
}

} // namespace
} // namespace printformat_test
