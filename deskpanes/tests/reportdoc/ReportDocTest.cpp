// The report document as a person meets it: a saved report run from the workspace tree opens a
// report window and writes the report's HTML page (read back with the shared reader and compared
// with the store), prompted answers bind, requery runs the held format and query again, the last
// result window to close clears the record count, printing gives one printer page per page of the
// report, and a report whose format or page cannot be had says so once and leaves no page behind.
#include "ReportDocFixture.h"

#include "DeskClientReportDoc.h"
#include "DeskpanesIds.h"
#include "DeskpanesStrings.h"

#include <CPPromptQueryDlg.h>

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/CStringText.h>
#include <lumarc/mfc/drawing.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/store/testing/BulkLoad.h>
#include <lumarc/text.h>
#include <testing/test_support.h>

#include <filesystem>
#include <functional>
#include <set>

namespace reportdoc_test {
namespace {

namespace fs = std::filesystem;

constexpr UINT kRequery = 33212;

using lumarc::testing::Utf8;

// The defects as the page must list them: per severity (in order), the ids in order.
std::vector<std::string> GroupedIds(const std::string &where = "") {
    return ReportDocTest::StoredLines("SELECT 'How bad: ' || severity || '|' || id FROM Defect " +
                                      where + " ORDER BY severity, id;");
}

// The page's rows as "<group heading>|<id>", table by table.
std::vector<std::string> PageGroupedIds(const ReadPage &page) {
    std::vector<std::string> found;
    for (const ReadPage::Table &table : page.tables)
        for (const std::vector<std::string> &row : table.rows)
            found.push_back((table.groups.empty() ? std::string() : table.groups.back()) + "|" +
                            (row.empty() ? std::string() : row[0]));
    return found;
}

// Another defect of that severity, submitted as the record form submits it.
void NewDefect(AdSessionPtr session, const wchar_t *headline, const wchar_t *severity) {
    AdEntityPtr record = BuildEntity(session, GetEntityDef(session, L"Defect"));
    ASSERT_EQ(record->SetFieldValue(L"headline", headline), CString());
    ASSERT_EQ(record->SetFieldValue(L"severity", severity), CString());
    ASSERT_EQ(record->Validate(), CString());
    ASSERT_EQ(record->Commit(), CString());
}

// The texts the view or printer drew, in order.
std::vector<std::wstring> Texts(const std::vector<lumarc::mfc::DrawRecord> &records) {
    std::vector<std::wstring> texts;
    for (const lumarc::mfc::DrawRecord &record : records)
        if (record.operation == "TextOut")
            texts.push_back(record.text);
    return texts;
}

bool Contains(const std::vector<std::wstring> &texts, const std::wstring &part) {
    for (const std::wstring &text : texts)
        if (text.find(part) != std::wstring::npos)
            return true;
    return false;
}

// The names in a folder.
std::set<std::string> Listing(const fs::path &folder) {
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class ReportDocRunTest : public ReportDocTest {
protected:
    void SetUp() override {
        ReportDocTest::SetUp();
        if (HasFatalFailure())
            return;
        // Two defects more per severity, so that each group has rows to order.
        for (const wchar_t *severity : {L"1-Critical", L"2-Major", L"3-Average", L"4-Minor"})
            for (const wchar_t *headline : {L"Crash <on> start & exit", L"Slow \"search\""})
                NewDefect(Session(), headline, severity);
    }
};

TEST_F(ReportDocRunTest, ARunFromTheTreeWritesThePageOfTheFormatOverTheQuerysRows) {
    CReportDoc *document = Run(L"Severity Report");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    EXPECT_TRUE(Boxes().empty());

    const CString path = document->GetEngineDocument()->GetOutputPath();
    EXPECT_EQ(fs::path(Utf8(path)),
              fs::path(lumarc::testing::TestHome()) / "reports" / "Severity Report.html");
    const ReadPage page = Read(path);
    ASSERT_TRUE(page.read);
    EXPECT_EQ(page.title, "Defects by severity");
    // The format's headings in the format's order, whatever the query shows.
    ASSERT_FALSE(page.tables.empty());
    for (const ReadPage::Table &table : page.tables)
        EXPECT_EQ(table.headings, (std::vector<std::string>{"Number", "What", "How bad"}));
    // One table per severity, its rows that severity's defects by id.
    EXPECT_EQ(page.tables.size(), 4u);
    EXPECT_EQ(PageGroupedIds(page), GroupedIds());
    // The texts come through as the store holds them.
    bool escaped = false;
    for (const ReadPage::Table &table : page.tables)
        for (const std::vector<std::string> &row : table.rows)
            escaped = escaped || (row.size() > 1 && row[1] == "Crash <on> start & exit");
    EXPECT_TRUE(escaped);

    const std::string count = Stored("SELECT count(*) FROM Defect;");
    EXPECT_EQ(std::to_string(document->GetRecordCount()) + "\n", count);
    std::vector<DeskClientMessage> counts = Frame().Received(UM_RECORDCOUNT);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back().wParam, 1u);
    EXPECT_EQ(std::to_string(counts.back().lParam) + "\n", count);

    // The window shows the report: its title and the first group's heading.
    auto *view = dynamic_cast<CDeskClientReportView *>(document->GetView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetEngineDocument(), document->GetEngineDocument());
    lumarc::mfc::ClearWindowDrawing(view->GetSafeHwnd());
    view->Invalidate();
    view->UpdateWindow();
    const std::vector<std::wstring> drawn =
        Texts(lumarc::mfc::GetWindowDrawing(view->GetSafeHwnd()));
    EXPECT_TRUE(Contains(drawn, L"Defects by severity"));
    EXPECT_TRUE(Contains(drawn, L"1-Critical"));
    ASSERT_FALSE(view->m_hints.empty());
    EXPECT_EQ(view->m_hints.back(), kHintOpened);
}

TEST_F(ReportDocRunTest, APromptAnsweredBindsTheRunAndItsRequery) {
    const long asked = StoreQuery(L"Asked Defects", {L"headline"}, [](AdQueryDefPtr query) {
        AdFilterNode *all = query->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
        query->BuildFilter(all, L"severity", AD_COMP_OP_IN, L"4-Minor")->SetPrompt(L"Which?");
    });
    StoreReport(L"Asked Report", format_, asked);
    ShowWorkspace();
    int prompts = 0;
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        ++prompts;
        ASSERT_EQ(request.templateId, LMDLG_IDD_PROMPT_QUERY);
        EXPECT_TRUE(lumarc::mfc::TypeText(::GetDlgItem(request.dialog, LMDLG_IDC_PROMPT_FIRST_EDIT),
                                          L"1-Critical;3-Average"));
        EXPECT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDOK));
    });
    CReportDoc *document = Run(L"Asked Report");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(prompts, 1);
    const std::vector<std::string> expected =
        GroupedIds("WHERE severity IN ('1-Critical', '3-Average')");
    ASSERT_FALSE(expected.empty());
    const CString path = document->GetEngineDocument()->GetOutputPath();
    EXPECT_EQ(PageGroupedIds(Read(path)), expected);

    // Requery asks nothing and lists what the answers select, a new record among them.
    NewDefect(Session(), L"Found later", L"3-Average");
    Pick(document, kRequery);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(PageGroupedIds(Read(path)),
              GroupedIds("WHERE severity IN ('1-Critical', '3-Average')"));
    EXPECT_EQ(GroupedIds("WHERE severity IN ('1-Critical', '3-Average')").size(),
              expected.size() + 1);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReportDocRunTest, RequeryRunsTheHeldFormatAndQueryAgainWithoutTheStoredItems) {
    CReportDoc *document = Run(L"Severity Report");
    ASSERT_NE(document, nullptr);
    const CString path = document->GetEngineDocument()->GetOutputPath();
    const size_t before = PageGroupedIds(Read(path)).size();
    // Once the report ran, neither its format nor its query is read from the store again.
    UnbuildBucket(Session(), GetBucket(Session(), format_));
    UnbuildBucket(Session(), GetBucket(Session(), query_));
    ASSERT_EQ(Stored("SELECT count(*) FROM buckets WHERE dbid IN (" + std::to_string(format_) +
                     ", " + std::to_string(query_) + ");"),
              "0\n");
    NewDefect(Session(), L"Found later", L"2-Major");
    Pick(document, kRequery);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    const ReadPage page = Read(path);
    EXPECT_EQ(PageGroupedIds(page), GroupedIds());
    EXPECT_EQ(PageGroupedIds(page).size(), before + 1);
    EXPECT_EQ(page.tables.front().headings,
              (std::vector<std::string>{"Number", "What", "How bad"}));
    EXPECT_EQ(document->GetRecordCount(), before + 1);
}

TEST_F(ReportDocTest, ClosingTheLastResultWindowClearsTheRecordCountAndClosingOneOfTwoDoesNot) {
    StoreReport(L"Second Report", format_, query_);
    ShowWorkspace();
    CReportDoc *first = Run(L"Severity Report");
    CReportDoc *second = Run(L"Second Report");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    auto cleared = [this] {
        size_t found = 0;
        for (const DeskClientMessage &message : Frame().Received(UM_RECORDCOUNT))
            found += message.wParam == 0 && message.lParam == 0 ? 1 : 0;
        return found;
    };
    ASSERT_EQ(cleared(), 0u);
    Close(first);
    EXPECT_EQ(ReportDocuments().size(), 1u);
    EXPECT_EQ(cleared(), 0u);
    Close(second);
    EXPECT_TRUE(ReportDocuments().empty());
    EXPECT_EQ(cleared(), 1u);
}

TEST_F(ReportDocTest, SetCRReportKeepsTheHeldFormatAndFreesOnlyAReplacedOne) {
    CReportDoc *document = Run(L"Severity Report");
    ASSERT_NE(document, nullptr);
    CReportFormat *held = document->GetReportFormat();
    ASSERT_NE(held, nullptr);
    AdQueryDefPtr query = document->GetReportQuery();
    // The same format again: kept (a freed format would be read by the requery below).
    EXPECT_NE(document->SetCRReport(held, query), 0);
    EXPECT_EQ(document->GetReportFormat(), held);
    const CString path = document->GetEngineDocument()->GetOutputPath();
    Pick(document, kRequery);
    EXPECT_EQ(Read(path).title, "Defects by severity");

    // Another format: the document takes it over and the old one goes.
    CReportFormat *other = CopyReportFormat(held, Session()->GetDataCharset());
    ASSERT_NE(other, nullptr);
    other->SetTitle(L"Another title");
    EXPECT_NE(document->SetCRReport(other, query), 0);
    EXPECT_EQ(document->GetReportFormat(), other);
    Pick(document, kRequery);
    EXPECT_EQ(Read(path).title, "Another title");
}

TEST_F(ReportDocTest, ExecuteQueryAnswersExecutedAndRunsNothing) {
    CReportDoc *document = Run(L"Severity Report");
    ASSERT_NE(document, nullptr);
    const fs::path page(Utf8(document->GetEngineDocument()->GetOutputPath()));
    ASSERT_TRUE(fs::exists(page));
    fs::remove(page);
    const unsigned records = document->GetRecordCount();
    EXPECT_EQ(document->ExecuteQuery(document->GetTreeQuery()), CQueryDoc::Executed);
    EXPECT_FALSE(fs::exists(page));
    EXPECT_EQ(document->GetRecordCount(), records);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReportDocTest, TheDocumentNamesTheReportsRecordTypeAndTakesTheItemsTitleUpdate) {
    CReportDoc *document = Run(L"Severity Report");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetEntityName(), CString(L"Defect"));
    AdEntityDef *type = document->GetEntityDef();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetName(), CString(L"Defect"));
    // The item's title update reaches the document through its window.
    const CString title = document->GetTitle();
    document->SetTitle(L"stale");
    document->GetView()->PostMessage(UM_UPDATETITLE, 0, 0);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(document->GetTitle(), title);
}

TEST_F(ReportDocTest, PrintingGivesOnePrinterPagePerPageOfTheReport) {
    // Enough rows for several printed pages.
    lumarc::store::testing::BulkLoad(
        L"Defect", 300, [](long index, lumarc::store::testing::BulkRecord &record) {
            record.values = {{L"headline", L"bulk " + std::to_wstring(index)},
                             {L"severity", index % 2 == 0 ? L"2-Major" : L"4-Minor"}};
        });
    CReportDoc *document = Run(L"Severity Report");
    ASSERT_NE(document, nullptr);
    lumarc::mfc::TakePrintJobs();
    Pick(document, ID_FILE_PRINT_DIRECT);
    const std::vector<lumarc::mfc::PrintJob> jobs = lumarc::mfc::TakePrintJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].completed);
    ASSERT_GT(jobs[0].pages.size(), 1u);
    // The pages together hold the report's lines once each, in order; none is empty.
    std::vector<std::wstring> printed;
    for (const lumarc::mfc::PrintedPage &page : jobs[0].pages) {
        const std::vector<std::wstring> texts = Texts(page.records);
        EXPECT_FALSE(texts.empty());
        printed.insert(printed.end(), texts.begin(), texts.end());
    }
    const lumarc::report::ReportPages &lines = document->GetEngineDocument()->GetPages();
    std::vector<std::wstring> expected;
    for (int line = 0; line < lines.GetLineCount(); ++line)
        expected.push_back(lines.GetLine(line).GetString());
    EXPECT_EQ(printed, expected);
    // Every defect is on paper.
    for (const std::string &id : StoredLines("SELECT id FROM Defect;"))
        EXPECT_TRUE(Contains(printed, lumarc::text::FromUtf8(id))) << id;
}

// A report whose run cannot go through says so once, opens no window and leaves the page of an
// earlier run as it was (no half page, nothing else in the folder).
struct Broken {
    const char *what;
    std::function<void(ReportDocTest &)> arrange;
    std::function<std::wstring(ReportDocTest &)> message;
};

void PrintTo(const Broken &broken, std::ostream *out) { *out << broken.what; }

class BrokenReportTest : public ReportDocTest, public ::testing::WithParamInterface<Broken> {};

TEST_P(BrokenReportTest, TheFailureIsShownOnceAndTheEarlierPageStaysWhole) {
    CReportDoc *earlier = Run(L"Severity Report");
    ASSERT_NE(earlier, nullptr);
    const fs::path page(Utf8(earlier->GetEngineDocument()->GetOutputPath()));
    const std::string before = lumarc::testing::ReadFile(page.string());
    ASSERT_FALSE(before.empty());
    Close(earlier);
    ASSERT_TRUE(ReportDocuments().empty());

    GetParam().arrange(*this);
    const std::set<std::string> folder = Listing(page.parent_path());
    ShowWorkspace();
    EXPECT_EQ(Run(L"Severity Report"), nullptr);
    EXPECT_TRUE(ReportDocuments().empty());
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{GetParam().message(*this)});
    EXPECT_EQ(lumarc::testing::ReadFile(page.string()), before);
    EXPECT_EQ(Listing(page.parent_path()), folder);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BrokenReportTest,
    ::testing::Values(
        Broken{"format_deleted_through_the_store",
               [](ReportDocTest &test) {
                   UnbuildBucket(test.Session(), GetBucket(test.Session(), test.format_));
               },
               [](ReportDocTest &) {
                   return ReportDocTest::Text(
                       IDS_REPORT_FORMAT_BAD,
                       (ReportDocTest::PersonalLabel() + L"\\By Severity").c_str());
               }},
        Broken{"query_deleted_through_the_store",
               [](ReportDocTest &test) {
                   UnbuildBucket(test.Session(), GetBucket(test.Session(), test.query_));
               },
               [](ReportDocTest &) { return ReportDocTest::Text(IDS_REPORT_SOURCE_GONE); }},
        Broken{"format_of_a_field_the_record_type_lacks",
               [](ReportDocTest &test) {
                   // The format's field is renamed in the stored block's own words: the stored
                   // format now names a field Defect does not have.
                   AdBucketPtr stored = GetBucket(test.Session(), test.format_);
                   std::unique_ptr<CReportFormat> format(GetReportFormat(stored));
                   format->RemoveField(L"severity");
                   format->AddField(L"no_such_field", AD_FIELD_TEXT, 10, L"Nothing");
                   PutReportFormat(format.get(), stored);
                   stored->Update();
               },
               [](ReportDocTest &) {
                   return ReportDocTest::Text(IDS_REPORT_EXECUTE_FAILED) +
                          L"\n\nThe report format's fields are not all fields of the query's "
                          L"record type.";
               }}),
    [](const ::testing::TestParamInfo<Broken> &info) { return std::string(info.param.what); });

TEST_F(ReportDocTest, APageThatCannotBeWrittenIsShownOnceAndNothingIsLeftBehind) {
    // Where the page would go stands a folder of the person's own: the page cannot replace it.
    const fs::path folder = fs::path(lumarc::testing::TestHome()) / "reports";
    fs::create_directories(folder / "Severity Report.html");
    lumarc::testing::WriteFile((folder / "Severity Report.html" / "keep.txt").string(), "kept");
    const std::set<std::string> before = Listing(folder);
    EXPECT_EQ(Run(L"Severity Report"), nullptr);
    EXPECT_TRUE(ReportDocuments().empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind(ReportDocTest::Text(IDS_REPORT_EXECUTE_FAILED) +
                                   L"\n\nThe report page could not be written",
                               0),
              0u)
        << Utf8(Boxes()[0].c_str());
    EXPECT_EQ(Listing(folder), before);
    EXPECT_EQ(lumarc::testing::ReadFile((folder / "Severity Report.html" / "keep.txt").string()),
              "kept");
}

// A run without rows is a success: the window shows the empty page, updated as after any run,
// with no message and no record count.
TEST_F(ReportDocTest, AReportWithoutRowsStaysOpenWithAnEmptyPageWithoutAWord) {
    const long none = StoreQuery(L"No Defects", {L"headline"}, [](AdQueryDefPtr query) {
        query->BuildFilter(nullptr, L"headline", AD_COMP_OP_EQ, L"no defect is called so");
    });
    StoreReport(L"Empty Report", format_, none);
    ShowWorkspace();
    CReportDoc *document = Run(L"Empty Report");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::ExecutedWithoutChart);
    EXPECT_EQ(document->GetRecordCount(), 0u);
    EXPECT_TRUE(Boxes().empty());
    auto *view = dynamic_cast<CDeskClientReportView *>(document->GetView());
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->m_hints.empty());
    EXPECT_EQ(view->m_hints.back(), kHintOpened);
    const ReadPage page = Read(document->GetEngineDocument()->GetOutputPath());
    ASSERT_TRUE(page.read);
    EXPECT_TRUE(PageGroupedIds(page).empty());
    for (const DeskClientMessage &message : Frame().Received(UM_RECORDCOUNT))
        EXPECT_NE(message.wParam, 1u) << "no record count is told for an empty run";
}

} // namespace
} // namespace reportdoc_test
