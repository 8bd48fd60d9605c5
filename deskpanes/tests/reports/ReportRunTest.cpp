// Running a report item into the client's report document: the record count the host is told,
// the failures before and after the document opened (and what stays open after each), and a run
// at start-up, whose failures go to a warning box owned by the given window.
#include "ReportsFixture.h"

#include "DeskClientReportDoc.h"
#include "DeskpanesIds.h"

#include <CPPromptQueryDlg.h>

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <functional>

namespace reports_test {
namespace {

TEST_F(ReportsTest, AReportRunsIntoItsDocumentAndTellsTheHostItsRecordCount) {
    CPTreeReport *item = Report(L"Weekly");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
    lumarc::mfc::PumpMessages();

    std::vector<CReportDoc *> documents = ReportDocuments();
    ASSERT_EQ(documents.size(), 1u);
    CReportDoc *document = documents[0];
    EXPECT_EQ(document->GetTreeQuery(), item);
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    const std::string defects = Stored("SELECT count(*) FROM Defect;");
    ASSERT_NE(defects, "0\n");
    EXPECT_EQ(std::to_string(document->GetRecordCount()) + "\n", defects);
    // The document took over its own copy of the stored format.
    ASSERT_NE(document->GetReportFormat(), nullptr);
    EXPECT_EQ(document->GetReportFormat()->GetFieldCount(), 2);

    std::vector<DeskClientMessage> counts = Frame().Received(UM_RECORDCOUNT);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back().wParam, 1u);
    EXPECT_EQ(std::to_string(counts.back().lParam) + "\n", defects);
    std::vector<DeskClientMessage> selections = Frame().Received(UM_RECORDSELECTION);
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.back().wParam, 0u);
    EXPECT_TRUE(Boxes().empty());
}

// A report whose run cannot go through: the person is told why, and no document stays open
// whether or not one was opened before the failure.
struct RunFailure {
    const char *what;
    // Breaks the stored items of the fixture's report (or makes a report of its own); gives the
    // name of the report to run.
    std::function<const wchar_t *(ReportsTest &)> arrange;
    std::function<std::wstring(ReportsTest &)> message;
};

void PrintTo(const RunFailure &failure, std::ostream *out) { *out << failure.what; }

class ReportRunFailureTest : public ReportsTest,
                             public ::testing::WithParamInterface<RunFailure> {};

const wchar_t *DeleteFormat(ReportsTest &test);
const wchar_t *DamageFormat(ReportsTest &test);
const wchar_t *DeleteQuery(ReportsTest &test);

std::wstring BadFormat(ReportsTest &test) {
    // The report's own record of its format's path.
    return L"Report format \"" + Wide(test.personalName_) + L"\\Defect List\" is bad or corrupted";
}

std::wstring SourceGone(ReportsTest &) {
    return L"The report format or query associated with this report no longer exists.\nEither "
           L"create a new report format or query\nor associate a report format or query with "
           L"this report.\n";
}

TEST_P(ReportRunFailureTest, TheFailureIsShownAndNoDocumentStaysOpen) {
    const RunFailure &failure = GetParam();
    const wchar_t *name = failure.arrange(*this);
    ShowPersonal();
    CPTreeReport *item = Report(name);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
    lumarc::mfc::PumpMessages();
    EXPECT_TRUE(ReportDocuments().empty());
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{failure.message(*this)});
    // The item stays usable: it answers for its report again.
    CCReport *report = nullptr;
    EXPECT_TRUE(item->OnCmdMsg(UM_GETQUERYDEF, 0, &report, nullptr));
    EXPECT_NE(report, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Runs, ReportRunFailureTest,
                         ::testing::Values(RunFailure{"format deleted", DeleteFormat, BadFormat},
                                           RunFailure{"format damaged", DamageFormat, BadFormat},
                                           RunFailure{"query deleted", DeleteQuery, SourceGone}),
                         [](const ::testing::TestParamInfo<RunFailure> &info) {
                             std::string name = info.param.what;
                             for (char &c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

const wchar_t *DeleteFormat(ReportsTest &test) {
    UnbuildBucket(test.Session(), GetBucket(test.Session(), test.format_));
    return L"Weekly";
}

const wchar_t *DamageFormat(ReportsTest &test) {
    AdBucketPtr format = GetBucket(test.Session(), test.format_);
    const BYTE junk[] = {0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'x', 'y', 'z'};
    format->SetData(junk, sizeof junk);
    format->Update();
    return L"Weekly";
}

const wchar_t *DeleteQuery(ReportsTest &test) {
    UnbuildBucket(test.Session(), GetBucket(test.Session(), test.query_));
    return L"Weekly";
}

TEST_F(ReportsTest, AStartUpRunShowsItsFailureInAWarningOwnedByTheGivenWindow) {
    UnbuildBucket(Session(), GetBucket(Session(), format_));
    CPTreeReport *item = Report(L"Weekly");
    ASSERT_NE(item, nullptr);
    HWND owner = Frame().GetSafeHwnd();
    EXPECT_FALSE(item->Run(0, FALSE, owner));
    EXPECT_TRUE(ReportDocuments().empty());
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    const lumarc::mfc::MessageBoxRequest &box = m_driver.messageBoxes[0];
    const std::wstring path = Wide(personalName_) + L"\\Weekly";
    EXPECT_EQ(box.text, L"Error running the startup report, " + path + L":\n\nReport format \"" +
                            Wide(personalName_) + L"\\Defect List\" is bad or corrupted");
    EXPECT_EQ(box.owner, owner);
    EXPECT_EQ(box.caption, std::wstring(AfxGetAppName()));
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
}

// A run without records is no failure: its window stays open over the empty report, updated as
// after any run, with no message (at start-up, with an owner window, either) and no record count.
TEST_F(ReportsTest, ARunWithoutRecordsKeepsItsWindowWithoutAWordEvenAtStartUp) {
    long none = StoreQuery(L"No Defects", [](AdQueryDefPtr query) {
        query->BuildFilter(nullptr, L"headline", AD_COMP_OP_EQ, L"no defect is called so");
    });
    StoreReport(L"Empty", format_, none);
    ShowPersonal();
    EXPECT_TRUE(Report(L"Empty")->Run(0, FALSE, Frame().GetSafeHwnd()));
    ASSERT_EQ(ReportDocuments().size(), 1u);
    EXPECT_EQ(ReportDocuments()[0]->GetRecordCount(), 0u);
    EXPECT_TRUE(Boxes().empty());
    auto *view = dynamic_cast<CDeskClientReportView *>(ReportDocuments()[0]->GetView());
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->m_hints.empty());
    EXPECT_EQ(view->m_hints.back(), kHintOpened);
    EXPECT_TRUE(Frame().Received(UM_RECORDCOUNT).empty());
}

// A report over a query whose severity filter asks the person at each run.
long StorePromptedReport(ReportsTest &test) {
    long query = test.StoreQuery(L"Asked Defects", [](AdQueryDefPtr definition) {
        AdFilterNode *all = definition->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
        AdFieldFilter *severity =
            definition->BuildFilter(all, L"severity", AD_COMP_OP_IN, L"4-Minor");
        severity->SetPrompt(L"Which severities?");
    });
    test.StoreReport(L"Asked", test.format_, query);
    test.ShowPersonal();
    return query;
}

TEST_F(ReportsTest, APromptAnsweredRunsWithTheAnswerAndLeavesTheStoredQueryAsItWas) {
    const long query = StorePromptedReport(*this);
    const std::string before = StoredData(query);
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        EXPECT_EQ(request.templateId, LMDLG_IDD_PROMPT_QUERY);
        HWND edit = ::GetDlgItem(request.dialog, LMDLG_IDC_PROMPT_FIRST_EDIT);
        EXPECT_TRUE(lumarc::mfc::TypeText(edit, L"1-Critical;2-Major"));
        EXPECT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDOK));
    });
    EXPECT_TRUE(Report(L"Asked")->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
    EXPECT_EQ(m_driver.dialogs.size(), 1u);
    ASSERT_EQ(ReportDocuments().size(), 1u);
    const std::string asked =
        Stored("SELECT count(*) FROM Defect WHERE severity IN ('1-Critical', '2-Major');");
    ASSERT_NE(asked, "0\n");
    EXPECT_EQ(std::to_string(ReportDocuments()[0]->GetRecordCount()) + "\n", asked);
    EXPECT_EQ(StoredData(query), before);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReportsTest, ACancelledPromptOpensNoDocumentAndSaysNothing) {
    const long query = StorePromptedReport(*this);
    const std::string before = StoredData(query);
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        EXPECT_TRUE(lumarc::mfc::TypeText(::GetDlgItem(request.dialog, LMDLG_IDC_PROMPT_FIRST_EDIT),
                                          L"1-Critical"));
        EXPECT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDCANCEL));
    });
    EXPECT_FALSE(Report(L"Asked")->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
    EXPECT_EQ(m_driver.dialogs.size(), 1u);
    EXPECT_TRUE(ReportDocuments().empty());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(StoredData(query), before);
}

} // namespace
} // namespace reports_test
