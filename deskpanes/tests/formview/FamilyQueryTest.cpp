// The record form over a query of a family whose members are two record types (Defect and
// Thread, made so in the test's own copy of the schema): what works on the query - New Record,
// Print Record - takes the family whatever record the form shows, and the host's actions popup
// refuses a selection of rows of differing types.
#include "RecordFormFixture.h"

#include "CActionList.h"
#include "DeskpanesIds.h"
#include "LMPrintDefect.h"

#include <AdMetadataFunctions.h>
#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <set>
#include <string>
#include <vector>

namespace recordform_test {
namespace {

using lumarc::text::ToUtf8;

// "Create and submit a new record", of the query's record type.
constexpr UINT kNewRecordOfType = 33205;

class FamilyQueryTest : public RecordFormTest {
protected:
    void SetUp() override {
        RecordFormTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeThreadAWorkItem();
        if (HasFatalFailure())
            return;
        m_defects = {AddDefect(L"first defect"), AddDefect(L"second defect")};
        m_threads = {AddThread(L"first thread"), AddThread(L"second thread")};
    }

    // The family query over this test's two defects and two threads.
    void OpenFamily() {
        ASSERT_TRUE(
            OpenFamilyForm(L"Work", {m_defects[0], m_defects[1], m_threads[0], m_threads[1]}));
        lumarc::mfc::PumpMessages();
    }

    // A click on the first record's row (its record is shown), Ctrl clicks on the others'.
    void Select(const std::vector<long> &dbids) {
        for (size_t i = 0; i < dbids.size(); ++i) {
            const ROWCOL row = RowOfRecord(dbids[i]);
            ASSERT_NE(row, 0u) << "record " << dbids[i] << " is in the result";
            ASSERT_TRUE(lumarc::grid::ClickGridCell(
                Grid(), row, 1, i == 0 ? lumarc::grid::kNoModifier : lumarc::grid::kControl));
            lumarc::mfc::PumpMessages();
        }
    }

    // Print Record from the menu bar; the record type the print format dialog came up with.
    std::wstring PrintRecordType() {
        std::wstring shown = L"(no dialog)";
        m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
            EXPECT_EQ(request.templateId, static_cast<UINT>(LMPrintDefect::IDD));
            shown = ControlText(request.dialog, LMPrintDefect::IDC_PRINT_RECORD_TYPE);
            lumarc::mfc::ClickButton(request.dialog, IDCANCEL);
        });
        MenuCommand(ID_PRINT_DEFECT);
        return shown;
    }

    std::vector<long> m_defects;
    std::vector<long> m_threads;
};

TEST_F(FamilyQueryTest, NewRecordAndPrintRecordTakeTheQuerysRecordTypeNotTheRecordShown) {
    struct Case {
        const char *what;
        bool family;
        long shown;
        const wchar_t *shownType;
        bool newRecord;
        const wchar_t *printed;
    };
    const Case cases[] = {
        {"defects only, a defect shown", false, m_defects[0], L"Defect", true, L"Defect"},
        {"the family, a defect shown", true, m_defects[1], L"Defect", false, L"WorkItems"},
        {"the family, a thread shown", true, m_threads[0], L"Thread", false, L"WorkItems"},
    };
    ASSERT_TRUE(OpenForm(L"Defects only", {L"id", L"headline"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.family && FormDoc()->GetEntityName() != L"WorkItems")
            OpenFamily();
        Select({c.shown});
        ASSERT_EQ(FormDoc()->GetDBID(), CString(std::to_wstring(c.shown).c_str()));
        ASSERT_NE(FormDoc()->GetEntityDef(), nullptr);
        EXPECT_EQ(FormDoc()->GetEntityDef()->GetName(), CString(c.shownType))
            << "the form's record type follows the record shown";
        EXPECT_EQ(Enabled(kNewRecordOfType), c.newRecord) << "New Record";
        EXPECT_EQ(PrintRecordType(), c.printed) << "Print Record";
    }
}

TEST_F(FamilyQueryTest, TheActionsPopupRefusesASelectionOfDifferingRecordTypes) {
    OpenFamily();
    struct Case {
        const char *what;
        std::vector<long> selected;
        const wchar_t *type; // whose actions the popup offers; null: none offered
    };
    const Case cases[] = {
        {"two defects", {m_defects[0], m_defects[1]}, L"Defect"},
        {"two threads", {m_threads[1], m_threads[0]}, L"Thread"},
        {"a defect, then a thread", {m_defects[0], m_threads[0]}, nullptr},
        {"a thread, then two defects", {m_threads[1], m_defects[0], m_defects[1]}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.selected);
        CMenu popup;
        ASSERT_TRUE(popup.CreatePopupMenu());
        EXPECT_EQ(
            FormView()->SendMessage(UM_MAKEACTIONSPOPUPNONUM, 1, reinterpret_cast<LPARAM>(&popup)),
            1);
        AdActionDefSetPtr listed = FormView()->GetActionList()->ActionDefs();
        std::set<std::wstring> types;
        for (int i = 0; listed && i < listed->GetLength(); ++i)
            types.insert(listed->GetItem(i)->GetEntityDef()->GetName().GetString());
        if (c.type == nullptr) {
            EXPECT_EQ(popup.GetMenuItemCount(), 0u) << "no action runs over every selected row";
            EXPECT_TRUE(types.empty());
        } else {
            EXPECT_GT(popup.GetMenuItemCount(), 0u);
            EXPECT_EQ(types, std::set<std::wstring>{c.type});
        }
    }
}

} // namespace
} // namespace recordform_test
