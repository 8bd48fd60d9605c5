// The prompt dialog answered as a person would: values typed and OK, Cancel, refused entries
// with the dialog staying open, help by F1 and by button; the query's stored item judged with
// the sqlite3 shell before and after.
#include <CPPromptQueryDlg.h>
#include <lmquery.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/ui_driver.h>

#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include "DialogText.h"

#include "lumarc/text.h"

#include <memory>
#include <string>
#include <vector>

namespace lumarc::userdata::testing {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;
using lumarc::mfc::TypeText;

// Drives the modal prompt dialog through a recording UI driver. A test queues a lambda on
// dialogActions and calls DoModal, which runs the lambda against the live window, so typing and
// clicking happen inside DoModal and the outcome is checked after it. The fixture builds a query
// with three prompted filters; the range and nothing-to-ask tests build their own instead. Effects
// are read from the result set, or from the driver's lists of dialogs, message boxes and help
// calls. Edit takes a zero-based prompt index and relies on the edit controls having consecutive
// ids in prompt order.
HWND Edit(HWND dialog, int index) {
    return ::GetDlgItem(dialog, LMDLG_IDC_PROMPT_FIRST_EDIT + index);
}

class PromptQueryDlgTest : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        installation_ = &store::testing::SampleStore();
        driver_ = std::make_unique<RecordingUiDriver>();
        // Holds a raw pointer to driver_, so the driver has to be created first and outlive it.
        installed_ = std::make_unique<ScopedUiDriver>(driver_.get());
        defects_ = GetEntityDef(alice_, L"Defect");
        query_ = BuildQueryDef(alice_, defects_, 0);
        query_->BuildField(L"id");
        // The three prompted filters hang under this AND node. The order they are built in is the
        // order of the prompts: severity is edit 0, due_date edit 1 and priority edit 2.
        AdFilterNode *all = query_->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
        severity_ = query_->BuildFilter(all, L"severity", AD_COMP_OP_IN, L"4-Minor");
        severity_->SetPrompt(L"Which severities?");
        // No value is given here or for priority, so their edits start empty. A filter left
        // without a value does not narrow the run: no sample record has a priority, yet runs with
        // that prompt unanswered still find defects.
        due_ = query_->BuildFilter(all, L"due_date", AD_COMP_OP_GT, nullptr);
        due_->SetPrompt(L" "); // a prompt of blanks: the field's name is shown
        priority_ = query_->BuildFilter(all, L"priority", AD_COMP_OP_EQ, nullptr);
        priority_->SetPrompt(L"Priority");
        // Prompted answers are kept by this result set, not by the query, which is why the tests
        // can compare the two.
        results_ = BuildResultSet(alice_, query_);
    }
    void TearDown() override {
        // Takes the driver out of use while driver_ is still alive and before the workspace is
        // torn down.
        installed_.reset();
        WorkspaceTest::TearDown();
    }

    // The display ids the result set finds, in result order.
    std::vector<std::wstring> Ids() {
        std::vector<std::wstring> ids;
        // Runs the query afresh on each call, so the ids reflect the prompted values held at that
        // moment.
        results_->Execute();
        int status = 0;
        for (results_->MoveFirst(status); status == AD_ROW_OK; results_->MoveNext(status)) {
            CString id;
            // Column 1 is id, the only field these queries build.
            results_->GetColumnText(1, id, 0);
            ids.emplace_back(id.GetString());
        }
        return ids;
    }

    const store::sample::SampleInstallation *installation_ = nullptr;
    // Declared before installed_ so that, if TearDown has not reset it, destruction still removes
    // the installation before the driver.
    std::unique_ptr<RecordingUiDriver> driver_;
    std::unique_ptr<ScopedUiDriver> installed_;
    AdEntityDef *defects_ = nullptr;
    AdQueryDefPtr query_;
    AdFieldFilter *severity_ = nullptr;
    AdFieldFilter *due_ = nullptr;
    AdFieldFilter *priority_ = nullptr;
    AdResultSetPtr results_;
};

TEST_F(PromptQueryDlgTest, OkGivesTheTypedValuesToTheRunAndTheStoredItemStaysAsItWas) {
    AdBucketPtr item = BuildBucket(alice_, 0, L"Prompted defects", AD_BUCKET_TYPE_QUERY, 0,
                                   PublicTop(alice_), defects_, query_);
    // Reads the raw stored bytes as hex, so any change to the saved definition shows up, not just
    // one visible through the API.
    const std::string stored =
        "SELECT hex(data) FROM buckets WHERE dbid = " + std::to_string(item->GetDbId()) + ";";
    const std::string before = Stored(stored);
    // Guards the later comparison: two empty answers would be equal and prove nothing.
    ASSERT_GT(before.size(), 10u);

    driver_->dialogActions.push_back([&](const DialogRequest &request) {
        HWND dialog = request.dialog;
        EXPECT_EQ(request.templateId, LMDLG_IDD_PROMPT_QUERY);
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_LABEL), L"Which severities?");
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_LABEL + 1), L"due_date");
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_LABEL + 2), L"Priority");
        // No fourth edit exists, so exactly the three prompted filters are asked for.
        EXPECT_EQ(::GetDlgItem(dialog, LMDLG_IDC_PROMPT_FIRST_EDIT + 3), nullptr);
        // The values the run would use now.
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_EDIT), L"4-Minor");
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_EDIT + 1), L"");
        EXPECT_EQ(::GetFocus(), Edit(dialog, 0));
        // Blanks around a value and a closing semicolon are part of the test: the entry stands for
        // the two values 1-Critical and 2-Major. Together with a due date after 2024-02-01 it
        // leaves only the crash defect.
        EXPECT_TRUE(TypeText(Edit(dialog, 0), L" 1-Critical ;2-Major; "));
        EXPECT_TRUE(TypeText(Edit(dialog, 1), L"2024-02-01"));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
    });
    CPPromptQueryDlg dialog(results_);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(driver_->dialogs.size(), 1u);
    EXPECT_TRUE(driver_->messageBoxes.empty());
    EXPECT_EQ(Ids(), (std::vector<std::wstring>{installation_->crashDefect}));

    // The definition keeps its own values; saving it again stores the same bytes.
    CStringArray own;
    // The filter still answers with its single built value although two others were typed, so the
    // dialog did not write into the definition.
    severity_->GetValues(own);
    ASSERT_EQ(own.GetSize(), 1);
    EXPECT_EQ(own[0], CString(L"4-Minor"));
    // Saving after the prompted run is the real check: had an answer leaked into the query, these
    // bytes would differ from the ones read before the dialog.
    item->PutQueryDef(query_);
    item->Update();
    EXPECT_EQ(Stored(stored), before);
    UnbuildBucket(alice_, item);
}

TEST_F(PromptQueryDlgTest, CancelGivesNothingToTheResultSet) {
    // Only one action is queued for two dialogs. The first DoModal uses it up; the second finds
    // none, and the driver's handling of that case stands for the person who walks away.
    driver_->dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_TRUE(TypeText(Edit(request.dialog, 0), L"1-Critical"));
        EXPECT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    CPPromptQueryDlg cancelled(results_);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // A person who walks away from the dialog cancels it too.
    CPPromptQueryDlg left(results_);
    EXPECT_EQ(left.DoModal(), IDCANCEL);
    EXPECT_EQ(driver_->dialogs.size(), 2u);
    CStringArray values;
    // FALSE means no answer is held for this filter, which differs from holding an empty one.
    EXPECT_FALSE(results_->GetPromptedValue(severity_, values));
    // The run uses the definition's own value.
    EXPECT_EQ(Ids(), (std::vector<std::wstring>{installation_->typoDefect}));
}

// An entry that does not suit its field is refused with a message naming it; the dialog stays
// open on that entry, nothing reaches the result set, and a corrected entry is then accepted.
TEST_F(PromptQueryDlgTest, ARefusedEntryKeepsTheDialogOpenUntilItIsCorrected) {
    // One refused entry and its correction. The expected list holds the short names crash and
    // typo, which the loop turns into the sample store's display ids.
    struct Case {
        const char *name;
        int edit;
        const wchar_t *refused;
        const wchar_t *named; // a part of the message
        const wchar_t *corrected;
        std::vector<std::wstring> expected; // with the severities 4-Minor and 1-Critical
    };
    // The number 99999999999 is all digits but exceeds the 32-bit maximum of 2147483647. The date
    // 2023-02-29 is well formed, but 2023 is no leap year, while 2024-02-29 exists and is
    // accepted. An empty correction is accepted too and lifts that filter, so both defects come
    // back.
    const Case cases[] = {
        // No sample record has a priority.
        {"text in a number field", 2, L"high", L"\"high\" is not a whole number", L"3", {}},
        {"number too big", 2, L"99999999999", L"not a whole number", L"", {L"crash", L"typo"}},
        {"not a date",
         1,
         L"next Tuesday",
         L"\"next Tuesday\" is not a date",
         L"2024-02-29",
         {L"crash"}},
        {"impossible date", 1, L"2023-02-29", L"is not a date", L"", {L"crash", L"typo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The driver lives through all cases, so its list is emptied to let the count of one below
        // apply to this case alone.
        driver_->messageBoxes.clear();
        // Without this the answers of the previous case would still be held, and the check inside
        // the lambda that nothing was given would fail.
        results_->ClearPromptedValues();
        bool stayedOpen = false;
        bool focused = false;
        driver_->dialogActions.push_back([&](const DialogRequest &request) {
            HWND dialog = request.dialog;
            // This entry is valid in each case. The check after the refusal therefore shows that
            // OK hands over all entries or none, not the good ones before the bad.
            EXPECT_TRUE(TypeText(Edit(dialog, 0), L"4-Minor; 1-Critical"));
            EXPECT_TRUE(TypeText(Edit(dialog, c.edit), c.refused));
            EXPECT_TRUE(ClickButton(dialog, IDOK));
            stayedOpen = ::IsWindowVisible(dialog) != FALSE;
            // Focus has to land on the refused edit, which is never the first one here, so it
            // cannot pass just by focus staying at its starting place.
            focused = ::GetFocus() == Edit(dialog, c.edit);
            CStringArray values;
            EXPECT_FALSE(results_->GetPromptedValue(severity_, values))
                << "nothing is given while an entry is refused";
            EXPECT_TRUE(TypeText(Edit(dialog, c.edit), c.corrected));
            EXPECT_TRUE(ClickButton(dialog, IDOK));
        });
        CPPromptQueryDlg dialog(results_);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(focused);
        // Exactly one message: the first OK was refused and the second went through. It also
        // guards the index below.
        ASSERT_EQ(driver_->messageBoxes.size(), 1u);
        EXPECT_TRUE(Contains(driver_->messageBoxes[0].text, c.named))
            << lumarc::text::ToUtf8(driver_->messageBoxes[0].text);
        std::vector<std::wstring> expected;
        // The comparison is ordered, so a case lists its names in result order, crash before typo.
        for (const std::wstring &which : c.expected)
            expected.push_back(which == L"typo" ? installation_->typoDefect
                                                : installation_->crashDefect);
        EXPECT_EQ(Ids(), expected);
    }
}

TEST_F(PromptQueryDlgTest, ARangeNeedsBothEnds) {
    AdQueryDefPtr range = BuildQueryDef(alice_, defects_, 0);
    range->BuildField(L"id");
    AdFieldFilter *between =
        range->BuildFilter(nullptr, L"due_date", AD_COMP_OP_BETWEEN, L"2024-01-01");
    // A range holds its ends as two values: the first comes from BuildFilter, the second is added
    // here.
    between->AddValue(L"2024-12-31");
    between->SetPrompt(L"Due between");
    // Replaces the fixture's result set so that Ids() runs the range query.
    results_ = BuildResultSet(alice_, range);
    driver_->dialogActions.push_back([&](const DialogRequest &request) {
        HWND dialog = request.dialog;
        // Several values are shown joined by a semicolon and a blank; the entry typed below leaves
        // the blank out and is accepted as well.
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_EDIT), L"2024-01-01; 2024-12-31");
        // A valid date, but only one end of the range, so it is the count that gets it refused.
        EXPECT_TRUE(TypeText(Edit(dialog, 0), L"2024-03-01"));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
        EXPECT_TRUE(TypeText(Edit(dialog, 0), L"2024-03-01;2024-03-02"));
        EXPECT_TRUE(ClickButton(dialog, IDOK));
    });
    CPPromptQueryDlg dialog(results_);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(driver_->messageBoxes.size(), 1u);
    EXPECT_TRUE(Contains(driver_->messageBoxes[0].text, L"needs 2 value"));
    EXPECT_EQ(Ids(), (std::vector<std::wstring>{installation_->crashDefect}));
}

TEST_F(PromptQueryDlgTest, F1AndTheHelpButtonShowTheDialogsTopic) {
    driver_->dialogActions.push_back([&](const DialogRequest &request) {
        HWND dialog = request.dialog;
        ::SetFocus(Edit(dialog, 1));
        // The key goes to an edit control, not to the dialog itself, as it would when a person
        // presses F1 while typing.
        PressKey(Edit(dialog, 1), VK_F1);
        EXPECT_TRUE(ClickButton(dialog, ID_HELP));
        EXPECT_TRUE(::IsWindowVisible(dialog)) << "help leaves the dialog open";
        EXPECT_TRUE(ClickButton(dialog, IDCANCEL));
    });
    CPPromptQueryDlg dialog(results_);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // One call from F1 and one from the button, both checked for the same topic.
    ASSERT_EQ(driver_->helpCalls.size(), 2u);
    for (const auto &call : driver_->helpCalls)
        EXPECT_EQ(call.file, CPPromptQueryDlg::kHelpTopic);
}

TEST_F(PromptQueryDlgTest, NothingToAskAnswersOkWithoutADialogAndNoResultSetCancels) {
    AdQueryDefPtr plain = BuildQueryDef(alice_, defects_, 0);
    plain->BuildField(L"id");
    // A prompted emptiness test takes no value: there is nothing to ask for it.
    plain->BuildFilter(nullptr, L"platform", AD_COMP_OP_IS_NULL, nullptr)->SetPrompt(L"Empty?");
    // No action is queued because no window is expected; the empty dialogs list at the end
    // confirms it for both objects.
    CPPromptQueryDlg nothing(BuildResultSet(alice_, plain));
    EXPECT_EQ(nothing.DoModal(), IDOK);
    // The braces matter: with parentheses this line would declare a function instead of an object.
    CPPromptQueryDlg none{AdResultSetPtr()};
    EXPECT_EQ(none.DoModal(), IDCANCEL);
    EXPECT_TRUE(driver_->dialogs.empty());
}

} // namespace
} // namespace lumarc::userdata::testing
