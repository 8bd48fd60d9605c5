// The legal-value dialog answered as a person would: the Defect record type's states and the
// severity choice list offered with the comparison's values chosen, OK replacing the values (the
// run then finds the records in the chosen states), OK with nothing chosen refused in the dialog,
// Cancel leaving the comparison as it was.
#include <CPLegalValueDlg.h>
#include <lmquery.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/ui_driver.h>

#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include "DialogText.h"

#include "lumarc/text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace lumarc::userdata::testing {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::ClickListBoxItem;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

// Checks CPLegalValueDlg through the messages of its own list box and through the filter it edits.
// Each test queues an action in driver_, then calls DoModal; the action runs while the dialog is
// open, clicking entries and buttons and reading what is shown. Afterwards the test reads the
// values of the filter, and some tests run the query again to see which defects it finds. The
// helpers look the list up by its control id, so they need the dialog's window to be alive.
HWND List(HWND dialog) { return ::GetDlgItem(dialog, LMDLG_IDC_LEGAL_VALUES_LIST); }

std::vector<std::wstring> Entries(HWND dialog) { return EntriesOf(List(dialog)); }

// Walks the entries in list order, so the result is in that order and not in the order of the
// clicks. LB_GETSEL gives a positive number for a selected entry, 0 for an unselected one and
// LB_ERR, which is negative, on failure; the test for more than 0 leaves out both of the others.
std::vector<std::wstring> Chosen(HWND dialog) {
    std::vector<std::wstring> chosen;
    const std::vector<std::wstring> entries = Entries(dialog);
    for (size_t i = 0; i < entries.size(); ++i)
        if (::SendMessageW(List(dialog), LB_GETSEL, i, 0) > 0)
            chosen.push_back(entries[i]);
    return chosen;
}

// Copies the filter's values, so a later change to the filter does not alter what a test has
// already read.
std::vector<std::wstring> Values(const AdFieldFilter &filter) {
    std::vector<std::wstring> values;
    for (INT_PTR i = 0; i < filter.GetValues().GetSize(); ++i)
        values.emplace_back(filter.GetValues()[i].GetString());
    return values;
}

std::wstring Caption(HWND dialog) {
    wchar_t text[256] = {};
    ::GetWindowTextW(dialog, text, 256);
    return text;
}

// The order matters: the tests click by position in this list, so 0 is Submitted, 1 Opened, 2
// Resolved and 4 Duplicate. Moving a state here means changing those clicks too.
const std::vector<std::wstring> kDefectStates = {L"Submitted", L"Opened", L"Resolved", L"Closed",
                                                 L"Duplicate"};

// Gives each test a Defect query whose only comparison is State in (Opened). The dialog is handed
// states_ and statePath_, and Ids() shows what the edited comparison does to the query.
class LegalValueDlgTest : public WorkspaceTest {
protected:
    void SetUp() override {
        // The session alice_ belongs to the base fixture, so the base is set up before anything is
        // built with it.
        WorkspaceTest::SetUp();
        installation_ = &store::testing::SampleStore();
        defects_ = GetEntityDef(alice_, L"Defect");
        query_ = BuildQueryDef(alice_, defects_, 0);
        query_->BuildField(L"id");
        statePath_ = defects_->GetFieldPath(L"State");
        // Stops the set-up here, before a comparison is built on a null path.
        ASSERT_NE(statePath_, nullptr);
        states_ = query_->BuildFilter(nullptr, statePath_, AD_COMP_OP_IN, L"Opened");
    }

    // The display ids the query finds, sorted.
    std::vector<std::wstring> Ids() {
        // A new result set is built and executed on each call, so the ids reflect the values the
        // comparison has at that moment.
        AdResultSetPtr results = BuildResultSet(alice_, query_);
        results->Execute();
        std::vector<std::wstring> ids;
        int status = 0;
        for (results->MoveFirst(status); status == AD_ROW_OK; results->MoveNext(status)) {
            CString id;
            // Column 1 is the id field, the one field SetUp gives the query.
            results->GetColumnText(1, id, 0);
            ids.emplace_back(id.GetString());
        }
        // Sorted so that comparisons do not depend on the order in which the rows come back.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    RecordingUiDriver driver_;
    // Declared after driver_, whose address it takes: members are destroyed in reverse order, so
    // the driver outlives its installation.
    ScopedUiDriver installed_{&driver_};
    const store::sample::SampleInstallation *installation_ = nullptr;
    AdEntityDef *defects_ = nullptr;
    AdQueryDefPtr query_;
    AdFieldPath *statePath_ = nullptr;
    AdFieldFilter *states_ = nullptr;
};

TEST_F(LegalValueDlgTest, ListsTheStatesAndOkReplacesTheValues) {
    // The starting point: with only Opened chosen the query finds one defect, so the change of ids
    // at the end comes from the dialog.
    ASSERT_EQ(Ids(), std::vector<std::wstring>{installation_->typoDefect});
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        HWND dialog = request.dialog;
        EXPECT_EQ(request.templateId, LMDLG_IDD_LEGAL_VALUES);
        EXPECT_EQ(Caption(dialog), L"Values of State");
        EXPECT_EQ(Entries(dialog), kDefectStates) << "in definition order";
        EXPECT_EQ(Chosen(dialog), std::vector<std::wstring>{L"Opened"});
        // A click toggles one entry and leaves the others alone. From {Opened}, clicking 1, 0 and
        // 2 gives {}, {Submitted} and then {Submitted, Resolved}.
        EXPECT_TRUE(ClickListBoxItem(List(dialog), 1)); // Opened off
        EXPECT_TRUE(ClickListBoxItem(List(dialog), 0));
        EXPECT_TRUE(ClickListBoxItem(List(dialog), 2));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
    });
    CPLegalValueDlg dialog(nullptr, states_, statePath_);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(driver_.messageBoxes.empty());
    EXPECT_EQ(Values(*states_), (std::vector<std::wstring>{L"Submitted", L"Resolved"}));
    // The same node must still be at the top of the query, since callers hold pointers to the
    // comparison as this test does.
    EXPECT_EQ(query_->GetTopFilterNode(), states_) << "replaced in place";
    std::vector<std::wstring> expected = {installation_->crashDefect, installation_->eastDefect};
    // Ids() returns sorted ids, so the expected ones are sorted in the same way.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Ids(), expected);
}

TEST_F(LegalValueDlgTest, OkWithNothingChosenIsRefusedAndTheDialogStays) {
    bool stayedOpen = false;
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        HWND dialog = request.dialog;
        EXPECT_TRUE(ClickListBoxItem(List(dialog), 1)); // the only chosen value off
        EXPECT_TRUE(ClickButton(dialog, IDOK));
        // Read inside the action, while the window still exists; after DoModal returns it could no
        // longer show that the refusal kept the dialog open.
        stayedOpen = ::IsWindowVisible(dialog) != FALSE;
        EXPECT_EQ(driver_.messageBoxes.size(), 1u);
        // The refused OK must not have emptied the comparison while the dialog is still open.
        EXPECT_EQ(Values(*states_), std::vector<std::wstring>{L"Opened"});
        // Entry 4 is Duplicate. With one value chosen the second OK is accepted, which lets
        // DoModal return.
        EXPECT_TRUE(ClickListBoxItem(List(dialog), 4));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
    });
    CPLegalValueDlg dialog(nullptr, states_, statePath_);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Values(*states_), std::vector<std::wstring>{L"Duplicate"});
    EXPECT_EQ(Ids(), std::vector<std::wstring>{installation_->duplicateDefect});
}

TEST_F(LegalValueDlgTest, CancelOrWalkingAwayLeavesTheValues) {
    // Only one action is queued, for the first dialog. The second dialog opens with none left and
    // must end as cancelled.
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_TRUE(ClickListBoxItem(List(request.dialog), 0));
        EXPECT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    CPLegalValueDlg cancelled(nullptr, states_, statePath_);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    CPLegalValueDlg left(nullptr, states_, statePath_);
    EXPECT_EQ(left.DoModal(), IDCANCEL);
    EXPECT_EQ(driver_.dialogs.size(), 2u);
    EXPECT_EQ(Values(*states_), std::vector<std::wstring>{L"Opened"});
    // Without a comparison or a path there is nothing to choose for.
    CPLegalValueDlg noFilter(nullptr, nullptr, statePath_);
    CPLegalValueDlg noPath(nullptr, states_, nullptr);
    EXPECT_EQ(noFilter.DoModal(), IDCANCEL);
    EXPECT_EQ(noPath.DoModal(), IDCANCEL);
    // Still 2, the count from before: both calls returned IDCANCEL without opening a dialog.
    EXPECT_EQ(driver_.dialogs.size(), 2u);
}

TEST_F(LegalValueDlgTest, ChoiceListValuesAndValuesNoLongerLegalAreOffered) {
    AdFieldPath *severity = defects_->GetFieldPath(L"severity");
    AdFieldFilter *filter = query_->BuildFilter(nullptr, severity, AD_COMP_OP_IN, L"2-Major");
    // This value is not in the stored choice list, so the comparison holds one legal value and one
    // that is not.
    filter->AddValue(L"9-Retired");
    // The store's own list, as the sqlite3 shell reads it.
    const std::string stored =
        Stored("SELECT member FROM list_member l WHERE EXISTS (SELECT 1 FROM list_member m WHERE "
               "m.listdef_id = l.listdef_id AND m.member = '1-Critical') ORDER BY seq;");
    std::vector<std::wstring> offered;
    // Each line of the shell's output ends with a newline, so the text is cut at every newline and
    // nothing after the last one is taken: "a\nb\n" gives a and b.
    for (size_t start = 0, end; (end = stored.find('\n', start)) != std::string::npos;
         start = end + 1)
        offered.push_back(text::FromUtf8(stored.substr(start, end - start)));
    // Guards the comparison below: if the query returned nothing, an empty list could otherwise
    // pass as the expected one.
    ASSERT_GE(offered.size(), 3u);
    // A value the comparison holds but the list lacks is expected after the legal ones, so it is
    // the last entry.
    offered.push_back(L"9-Retired");
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        HWND dialog = request.dialog;
        EXPECT_EQ(Caption(dialog), L"Values of severity");
        EXPECT_EQ(Entries(dialog), offered);
        EXPECT_EQ(Chosen(dialog), (std::vector<std::wstring>{L"2-Major", L"9-Retired"}));
        // Turning off the last entry, 9-Retired, leaves 2-Major as the only value to store.
        EXPECT_TRUE(ClickListBoxItem(List(dialog), static_cast<int>(offered.size() - 1)));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
    });
    CPLegalValueDlg dialog(nullptr, filter, severity);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Values(*filter), std::vector<std::wstring>{L"2-Major"});
}

TEST_F(LegalValueDlgTest, FieldWithoutLegalValuesOffersNothingAndOkIsRefused) {
    AdFieldPath *headline = defects_->GetFieldPath(L"headline");
    AdFieldFilter *filter = query_->BuildFilter(nullptr, headline, AD_COMP_OP_IN, nullptr);
    // Makes sure the comparison starts without values, so that an empty list in the dialog is
    // really empty and not filled from the comparison.
    filter->ClearValues();
    driver_.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_TRUE(Entries(request.dialog).empty());
        EXPECT_TRUE(ClickButton(request.dialog, IDOK));
        EXPECT_EQ(driver_.messageBoxes.size(), 1u);
        // With nothing to choose, OK is refused, so Cancel is the way out and DoModal returns
        // IDCANCEL.
        EXPECT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    CPLegalValueDlg dialog(nullptr, filter, headline);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(Values(*filter).empty());
}

} // namespace
} // namespace lumarc::userdata::testing
