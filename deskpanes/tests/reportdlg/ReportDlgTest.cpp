// The report definition dialog as a person uses it on alice's personal folder (a grid query "All
// Defects", a report format "Defect List" and a report "Weekly" joining them): editing without a
// change, the paths chosen in the item picker, the own item found before the public one, the
// refusals of unknown paths (the format's first), the report filled on OK, the report the dialog
// made freed when it is not handed over, captions and help; and the dialog reached through the
// report seam when a report item is edited or run without a definition.
#include "PickerFixture.h"
#include "ReportsFixture.h"

#include "CPBuckets.h"
#include "CReportDlg.h"
#include "CUtils.h"
#include "DeskpanesSeams.h"
#include "DeskpanesStrings.h"

#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace reports_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;
using lumarc::mfc::TypeText;
using picker_test::TreeView;

// Control ids of the report dialog, by which the tests reach its fields and buttons.
enum : int {
    kFormatEdit = 5279,
    kQueryEdit = 5280,
    kBrowseQuery = 5281,
    kBrowseFormat = 5282,
    kHelp = 5333,
};

// Narrows texts for test messages and for SQL, which both take UTF-8.
std::string Utf8(const std::wstring &text) { return lumarc::text::ToUtf8(text); }

// Returns at most 255 characters. The buffer starts zeroed, so a window without a title gives an
// empty string.
std::wstring Caption(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 255);
    return text;
}

// DoModal, and a click that opens a dialog, return only after that dialog has closed. What the
// person does in it is therefore queued in m_driver.dialogActions beforehand, and a picker opened
// from the report dialog gets its action queued inside the outer dialog's action.
class ReportDlgTest : public ReportsTest {
protected:
    // The base set-up comes first because the entity definition is looked up in its session.
    void SetUp() override {
        ReportsTest::SetUp();
        defects_ = GetEntityDef(Session(), L"Defect");
    }

    // Builds a path as the dialog writes it, the folder's name, a backslash and the item's name.
    std::wstring Personal(const wchar_t *name) const {
        return std::wstring(personalName_.GetString()) + L"\\" + name;
    }

    // Runs `dialog` modally; once shown the person does `act` in it (a dialog never shown fails).
    INT_PTR Run(CDialog &dialog, const std::function<void(HWND)> &act) {
        // Without this flag a dialog that never appeared would skip all checks in act and the test
        // could still pass.
        bool shown = false;
        // Capturing by reference works because the action runs inside the DoModal call below,
        // while the locals of this function are still alive.
        m_driver.dialogActions.push_back([&](const DialogRequest &request) {
            shown = true;
            act(request.dialog);
        });
        const INT_PTR answer = dialog.DoModal();
        EXPECT_TRUE(shown) << "the dialog was not shown";
        return answer;
    }

    // Queues what the person does in the next picker: opens the folders of `path` but its last
    // label, clicks the entry and OK. The picker's caption is recorded.
    void PickNext(const std::vector<std::wstring> &labels, std::wstring *caption = nullptr,
                  std::vector<std::wstring> *shown = nullptr) {
        // Captured by value, because callers pass the labels as a temporary list that is gone when
        // the picker opens. The pointers are copied as pointers, so caption and shown must outlive
        // the picker.
        m_driver.dialogActions.push_back([=](const DialogRequest &request) {
            if (caption != nullptr)
                *caption = Caption(request.dialog);
            // 5266 is the id of the picker's tree.
            TreeView tree(::GetDlgItem(request.dialog, 5266));
            std::wstring path;
            for (size_t i = 0; i < labels.size(); ++i) {
                // The path grows label by label. For a folder F and an item X the first round
                // opens F, the second builds F\X and leaves it unopened, since it is the entry to
                // click.
                path += (i ? L"\\" : L"") + labels[i];
                if (i + 1 < labels.size()) {
                    ASSERT_TRUE(tree.Open(tree.Entry(path))) << Utf8(path);
                }
            }
            // Read once the folders are open, so the list holds the entries the picker offers
            // under the first label.
            if (shown != nullptr)
                *shown = tree.Labels(labels.front());
            ASSERT_TRUE(tree.Click(tree.Entry(path))) << Utf8(path);
            ASSERT_TRUE(ClickButton(request.dialog, IDOK));
        });
    }

    // The string ids of the boxes shown so far, in order. Tests that want those of one step clear
    // m_driver.messageBoxes before it.
    std::vector<UINT> BoxIds() const {
        std::vector<UINT> ids;
        for (const auto &box : m_driver.messageBoxes)
            ids.push_back(box.stringId);
        return ids;
    }

    // The stored item's id by its label and type, as the sqlite3 shell reads it.
    static long StoredId(const std::wstring &name, int type) {
        // The type is part of the condition because items of different kinds may share a name. The
        // tests pass 512 for a report format and 1 for a query.
        const std::string id = Stored("SELECT dbid FROM buckets WHERE name = '" + Utf8(name) +
                                      "' AND type = " + std::to_string(type) + ";");
        // No such item gives 0. If several match, stol stops at the end of the first line and
        // returns the first id.
        return id.empty() ? 0 : std::stol(id);
    }

    // The report stored in the item, read back.
    std::unique_ptr<CCReport> StoredReport(long id) {
        // The caller owns the report read back, hence the unique_ptr; a missing item gives a null
        // one.
        AdBucketPtr item = GetBucket(Session(), id);
        return std::unique_ptr<CCReport>(item ? GetReport(item) : nullptr);
    }

    AdEntityDef *defects_ = nullptr;
};

TEST_F(ReportDlgTest, EditingWithoutAChangeAnswersCancelAndLeavesTheReportAlone) {
    std::unique_ptr<CCReport> report(StoredReport(report_));
    ASSERT_NE(report, nullptr);
    // The last argument picks the caption: 1 edits an existing report, 0 defines a new one.
    CReportDlg dialog(Session(), defects_, report.get(), 1);
    const INT_PTR answer = Run(dialog, [&](HWND shown) {
        EXPECT_EQ(Caption(shown), Text(IDS_EDIT_REPORT_CAPTION));
        EXPECT_EQ(ControlText(shown, kFormatEdit), Personal(L"Defect List"));
        EXPECT_EQ(ControlText(shown, kQueryEdit), Personal(L"All Defects"));
        // Typed over with the same text: still no change.
        ASSERT_TRUE(TypeText(::GetDlgItem(shown, kQueryEdit), Personal(L"All Defects")));
        ASSERT_TRUE(ClickButton(shown, IDOK));
    });
    // OK was clicked, yet the answer is IDCANCEL, so a caller that stores only after IDOK writes
    // nothing when nothing has changed.
    EXPECT_EQ(answer, IDCANCEL);
    // The dialog works on the caller's object and hands the same pointer back.
    EXPECT_EQ(dialog.GetReport(), report.get());
    EXPECT_EQ(report->GetReportName(), CString(L"Weekly"));
    EXPECT_EQ(report->GetReportFormatID(), format_);
    EXPECT_EQ(report->GetQueryDefID(), query_);
    EXPECT_TRUE(m_driver.messageBoxes.empty());

    // A path differing only in case is a change: it is looked up (and found, without case).
    const std::wstring upper = std::wstring(personalName_.GetString()) + L"\\ALL DEFECTS";
    CReportDlg changed(Session(), defects_, report.get(), 1);
    EXPECT_EQ(Run(changed,
                  [&](HWND shown) {
                      ASSERT_TRUE(TypeText(::GetDlgItem(shown, kQueryEdit), upper));
                      ASSERT_TRUE(ClickButton(shown, IDOK));
                  }),
              IDOK);
    // The path is kept as typed, while the id still names the same query.
    EXPECT_EQ(std::wstring(report->GetQueryDefPath().GetString()), upper);
    EXPECT_EQ(report->GetQueryDefID(), query_);
}

TEST_F(ReportDlgTest, BrowseChoosesAFormatAndAQueryInThePickerAndOkFillsANewReport) {
    // A second format and a second query, so that the pickers have something to choose from beside
    // the set-up's own items.
    const long bugs = StoreFormat(L"Bug Layout");
    const long open = StoreQuery(L"Open Defects");
    std::wstring formatTitle, queryTitle;
    std::vector<std::wstring> formatsShown, queriesShown;
    // No report is given, so the dialog has to make one itself on OK.
    CReportDlg dialog(Session(), defects_, nullptr, 0);
    const INT_PTR answer = Run(dialog, [&](HWND shown) {
        EXPECT_EQ(Caption(shown), Text(IDS_DEFINE_REPORT_CAPTION));
        EXPECT_EQ(ControlText(shown, kFormatEdit), L"");
        // Typed first: choosing the format keeps it.
        ASSERT_TRUE(TypeText(::GetDlgItem(shown, kQueryEdit), L"typed"));
        // Queued before the click, since the picker opens and closes within ClickButton and the
        // chosen path is read right after it.
        PickNext({personalName_.GetString(), L"Bug Layout"}, &formatTitle, &formatsShown);
        ASSERT_TRUE(ClickButton(shown, kBrowseFormat));
        EXPECT_EQ(ControlText(shown, kFormatEdit), Personal(L"Bug Layout"));
        EXPECT_EQ(ControlText(shown, kQueryEdit), L"typed");
        PickNext({personalName_.GetString(), L"Open Defects"}, &queryTitle, &queriesShown);
        ASSERT_TRUE(ClickButton(shown, kBrowseQuery));
        EXPECT_EQ(ControlText(shown, kQueryEdit), Personal(L"Open Defects"));
        ASSERT_TRUE(ClickButton(shown, IDOK));
    });
    ASSERT_EQ(answer, IDOK);
    EXPECT_EQ(formatTitle, Text(IDS_SELECT_REPORT_FORMAT_TITLE));
    EXPECT_EQ(queryTitle, Text(IDS_SELECT_QUERY_TITLE));
    // Each picker shows its own kind of item only.
    EXPECT_EQ(formatsShown, (std::vector<std::wstring>{L"Bug Layout", L"Defect List"}));
    EXPECT_EQ(queriesShown, (std::vector<std::wstring>{L"All Defects", L"Open Defects"}));

    // After IDOK the report made by the dialog belongs to the caller, here the test, which frees
    // it through the unique_ptr.
    std::unique_ptr<CCReport> made(dialog.GetReport());
    ASSERT_NE(made, nullptr);
    // The id is compared with the one read by the sqlite3 shell and with the one the helper
    // returned, so a mistake shared by dialog and library would still show.
    EXPECT_EQ(made->GetReportFormatID(), StoredId(L"Bug Layout", 512));
    EXPECT_EQ(made->GetReportFormatID(), bugs);
    EXPECT_EQ(made->GetQueryDefID(), StoredId(L"Open Defects", 1));
    EXPECT_EQ(made->GetQueryDefID(), open);
    EXPECT_EQ(std::wstring(made->GetReportFormatPath().GetString()), Personal(L"Bug Layout"));
    EXPECT_EQ(std::wstring(made->GetQueryDefPath().GetString()), Personal(L"Open Defects"));
    EXPECT_EQ(made->GetEntityDefName(), CString(L"Defect"));
    // The dialog has no field for a name, so a new report gets the standard one.
    EXPECT_EQ(std::wstring(made->GetReportName().GetString()), Text(IDS_NEW_REPORT_NAME));
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(ReportDlgTest, OwnItemsFirstThenPublicOnesAndUnknownPathsKeepTheDialogOpen) {
    // Stored in the public folder only, so its path can be found only if the search goes on beyond
    // the person's own items.
    const long shared = Query(PublicId(), L"Shared Defects");
    const std::wstring publicQuery = PublicLabel() + L"\\Shared Defects";
    std::unique_ptr<CCReport> report(StoredReport(report_));
    ASSERT_NE(report, nullptr);
    // The raw stored text, compared at the end to show that the dialog changed only the object in
    // memory.
    const std::string before = StoredData(report_);
    struct Step {
        const char *what;
        std::wstring format;
        std::wstring query;
        std::vector<UINT> boxes; // shown by this OK; none: the dialog closed
    };
    // The steps run in one and the same dialog, so the one that succeeds must come last: its OK
    // closes the window.
    const std::vector<Step> steps = {
        // The format is refused before the query is looked at.
        {"both unknown",
         Personal(L"No Such Layout"),
         Personal(L"No Such Query"),
         {IDS_INVALID_REPORT_FORMAT}},
        {"a query of another kind's name",
         Personal(L"Defect List"),
         Personal(L"Defect List"),
         {IDS_INVALID_QUERY_PATH}},
        {"a format path naming a query",
         Personal(L"All Defects"),
         publicQuery,
         {IDS_INVALID_REPORT_FORMAT}},
        {"the public query", Personal(L"Defect List"), publicQuery, {}},
    };
    CReportDlg dialog(Session(), defects_, report.get(), 1);
    const INT_PTR answer = Run(dialog, [&](HWND shown) {
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            // Leaves only the boxes of the current step for BoxIds.
            m_driver.messageBoxes.clear();
            ASSERT_TRUE(TypeText(::GetDlgItem(shown, kFormatEdit), step.format));
            ASSERT_TRUE(TypeText(::GetDlgItem(shown, kQueryEdit), step.query));
            ASSERT_TRUE(ClickButton(shown, IDOK));
            EXPECT_EQ(BoxIds(), step.boxes);
            // A refused OK leaves the dialog visible; an accepted one has hidden it, even though
            // this action is still running inside the modal call.
            EXPECT_EQ(::IsWindowVisible(shown) != FALSE, !step.boxes.empty());
            if (!step.boxes.empty()) {
                // Nothing in the report changes until both are found.
                EXPECT_EQ(report->GetQueryDefID(), query_);
                EXPECT_EQ(report->GetReportFormatID(), format_);
                EXPECT_EQ(std::wstring(report->GetQueryDefPath().GetString()),
                          Personal(L"All Defects"));
            }
        }
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(dialog.GetReport(), report.get()) << "the caller's report, filled";
    EXPECT_EQ(report->GetQueryDefID(), shared);
    EXPECT_EQ(report->GetQueryDefID(), StoredId(L"Shared Defects", 1));
    EXPECT_EQ(std::wstring(report->GetQueryDefPath().GetString()), publicQuery);
    EXPECT_EQ(report->GetReportFormatID(), format_);
    EXPECT_EQ(StoredData(report_), before) << "the dialog stores nothing itself";
}

TEST_F(ReportDlgTest, AReportTheDialogMadeIsFreedWhenItIsNotHandedOver) {
    // OK made a report, then failed on the query; Cancel leaves it with the dialog (ASan would
    // report it lost, or freed twice).
    CCReport *report = nullptr;
    // Only the format is typed, so the query field is still empty when OK is clicked and that is
    // what gets refused.
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        ASSERT_TRUE(TypeText(::GetDlgItem(request.dialog, kFormatEdit), Personal(L"Defect List")));
        ASSERT_TRUE(ClickButton(request.dialog, IDOK));
        EXPECT_EQ(BoxIds(), std::vector<UINT>{IDS_INVALID_QUERY_PATH});
        ASSERT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    // The hook takes the caller's pointer, null here. After a cancel it must still be null, or the
    // caller would hold a report that the dialog has already freed.
    EXPECT_EQ(deskpanes::ReportDialogHook()(Session(), defects_, report, 0), IDCANCEL);
    EXPECT_EQ(report, nullptr);

    // Escape the same way.
    m_driver.messageBoxes.clear();
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        // This path fails at the format, an earlier point than in the first round.
        ASSERT_TRUE(TypeText(::GetDlgItem(request.dialog, kFormatEdit), L"nowhere"));
        ASSERT_TRUE(ClickButton(request.dialog, IDOK));
        lumarc::mfc::PressKey(::GetDlgItem(request.dialog, kFormatEdit), VK_ESCAPE);
    });
    EXPECT_EQ(deskpanes::ReportDialogHook()(Session(), defects_, report, 0), IDCANCEL);
    EXPECT_EQ(report, nullptr);
    // The boxes were cleared before this round, so exactly one refusal is expected, the format's.
    EXPECT_EQ(BoxIds(), std::vector<UINT>{IDS_INVALID_REPORT_FORMAT});
}

TEST_F(ReportDlgTest, TheHelpButtonAndF1ShowTheDialogsTopic) {
    CReportDlg dialog(Session(), defects_, nullptr, 0);
    Run(dialog, [&](HWND shown) {
        ASSERT_TRUE(ClickButton(shown, kHelp));
        lumarc::mfc::PressKey(::GetDlgItem(shown, kQueryEdit), VK_F1);
        // The picker has its own topic.
        m_driver.dialogActions.push_back([&](const DialogRequest &request) {
            // 5331 is the picker's help button, a different id from kHelp in the report dialog.
            ASSERT_TRUE(ClickButton(request.dialog, 5331));
            ASSERT_TRUE(ClickButton(request.dialog, IDCANCEL));
        });
        ASSERT_TRUE(ClickButton(shown, kBrowseQuery));
        ASSERT_TRUE(ClickButton(shown, IDCANCEL));
    });
    // Collected in the order of the calls: the help button, F1 in the query field, then the
    // picker's button.
    std::vector<std::wstring> topics;
    for (const auto &call : m_driver.helpCalls)
        topics.push_back(call.file);
    EXPECT_EQ(topics, (std::vector<std::wstring>{L"lm_native_client/define_report_dialog.htm",
                                                 L"lm_native_client/define_report_dialog.htm",
                                                 L"lm_native_client/select_query_dialog.htm"}));
}

TEST_F(ReportDlgTest, EditingAReportItemShowsTheDialogThroughTheSeamAndStoresItsChoice) {
    const long open = StoreQuery(L"Open Defects");
    ShowPersonal();
    // Taken before the edit, so that the comparison after it shows a real write to the store.
    const std::string before = StoredData(report_);
    CPTreeReport *item = Report(L"Weekly");
    ASSERT_NE(item, nullptr);
    std::wstring caption;
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        caption = Caption(request.dialog);
        // Queued from inside the report dialog's own action, so that it serves the picker that the
        // next click opens.
        PickNext({personalName_.GetString(), L"Open Defects"});
        ASSERT_TRUE(ClickButton(request.dialog, kBrowseQuery));
        ASSERT_TRUE(ClickButton(request.dialog, IDOK));
    });
    // Returns only after the dialog has closed and its choice is stored, so the store can be read
    // right away.
    ASSERT_TRUE(item->Edit(0));
    EXPECT_EQ(caption, Text(IDS_EDIT_REPORT_CAPTION));
    // Here the data does change: the item writes the report after IDOK, which the dialog itself
    // does not do.
    EXPECT_NE(StoredData(report_), before);
    std::unique_ptr<CCReport> stored(StoredReport(report_));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetQueryDefID(), open);
    EXPECT_EQ(stored->GetQueryDefID(), StoredId(L"Open Defects", 1));
    EXPECT_EQ(std::wstring(stored->GetQueryDefPath().GetString()), Personal(L"Open Defects"));
    EXPECT_EQ(stored->GetReportFormatID(), format_);
}

TEST_F(ReportDlgTest, ANewReportDefinedThroughCUtilsIsTheCallersAfterOk) {
    CUtils utils(Session());
    CCReport *report = utils.BuildReport(defects_);
    ASSERT_NE(report, nullptr);
    // Keeps the original pointer for freeing and for the check below, which would notice if
    // DefineReport had put another report into the variable.
    std::unique_ptr<CCReport> owned(report);
    std::wstring caption;
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        caption = Caption(request.dialog);
        ASSERT_TRUE(TypeText(::GetDlgItem(request.dialog, kFormatEdit), Personal(L"Defect List")));
        ASSERT_TRUE(TypeText(::GetDlgItem(request.dialog, kQueryEdit), Personal(L"All Defects")));
        ASSERT_TRUE(ClickButton(request.dialog, IDOK));
    });
    // The answer is 1 when the person confirmed with OK. The 0 asks for the define caption, as it
    // does in the dialog's constructor.
    ASSERT_EQ(utils.DefineReport(report, 0, nullptr), 1);
    EXPECT_EQ(report, owned.get()) << "the report given is the one filled";
    EXPECT_EQ(caption, Text(IDS_DEFINE_REPORT_CAPTION));
    EXPECT_EQ(report->GetReportFormatID(), StoredId(L"Defect List", 512));
    EXPECT_EQ(report->GetQueryDefID(), StoredId(L"All Defects", 1));
    EXPECT_EQ(utils.IsReportRunable(report), 1);
}

} // namespace
} // namespace reports_test
