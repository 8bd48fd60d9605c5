// The prompt dialog answered as a person would: values typed and OK, Cancel, refused entries
// with the dialog staying open, help by F1 and by button; the query's stored item judged with
// the sqlite3 shell before and after.
#include <CPPromptQueryDlg.h>
#include <lmquery.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/ui_driver.h>

#include "lumarc/userdata/testing/WorkspaceFixture.h"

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

std::wstring TextOf(HWND dialog, int id) {
    wchar_t text[512] = {};
    ::GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

HWND Edit(HWND dialog, int index) {
    return ::GetDlgItem(dialog, LMDLG_IDC_PROMPT_FIRST_EDIT + index);
}

class PromptQueryDlgTest : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        installation_ = &store::testing::SampleStore();
        driver_ = std::make_unique<RecordingUiDriver>();
        installed_ = std::make_unique<ScopedUiDriver>(driver_.get());
        defects_ = GetEntityDef(alice_, L"Defect");
        query_ = BuildQueryDef(alice_, defects_, 0);
        query_->BuildField(L"id");
        AdFilterNode *all = query_->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
        severity_ = query_->BuildFilter(all, L"severity", AD_COMP_OP_IN, L"4-Minor");
        severity_->SetPrompt(L"Which severities?");
        due_ = query_->BuildFilter(all, L"due_date", AD_COMP_OP_GT, nullptr);
        due_->SetPrompt(L" "); // a prompt of blanks: the field's name is shown
        priority_ = query_->BuildFilter(all, L"priority", AD_COMP_OP_EQ, nullptr);
        priority_->SetPrompt(L"Priority");
        results_ = BuildResultSet(alice_, query_);
    }
    void TearDown() override {
        installed_.reset();
        WorkspaceTest::TearDown();
    }

    // The display ids the result set finds, in result order.
    std::vector<std::wstring> Ids() {
        std::vector<std::wstring> ids;
        results_->Execute();
        int status = 0;
        for (results_->MoveFirst(status); status == AD_ROW_OK; results_->MoveNext(status)) {
            CString id;
            results_->GetColumnText(1, id, 0);
            ids.emplace_back(id.GetString());
        }
        return ids;
    }

    const store::sample::SampleInstallation *installation_ = nullptr;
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
    const std::string stored =
        "SELECT hex(data) FROM buckets WHERE dbid = " + std::to_string(item->GetDbId()) + ";";
    const std::string before = Stored(stored);
    ASSERT_GT(before.size(), 10u);

    driver_->dialogActions.push_back([&](const DialogRequest &request) {
        HWND dialog = request.dialog;
        EXPECT_EQ(request.templateId, LMDLG_IDD_PROMPT_QUERY);
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_LABEL), L"Which severities?");
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_LABEL + 1), L"due_date");
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_LABEL + 2), L"Priority");
        EXPECT_EQ(::GetDlgItem(dialog, LMDLG_IDC_PROMPT_FIRST_EDIT + 3), nullptr);
        // The values the run would use now.
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_EDIT), L"4-Minor");
        EXPECT_EQ(TextOf(dialog, LMDLG_IDC_PROMPT_FIRST_EDIT + 1), L"");
        EXPECT_EQ(::GetFocus(), Edit(dialog, 0));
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
    severity_->GetValues(own);
    ASSERT_EQ(own.GetSize(), 1);
    EXPECT_EQ(own[0], CString(L"4-Minor"));
    item->PutQueryDef(query_);
    item->Update();
    EXPECT_EQ(Stored(stored), before);
    UnbuildBucket(alice_, item);
}

} // namespace
} // namespace lumarc::userdata::testing
