// The workspace as the mail handler uses it: the list of stored queries, a stored definition
// narrowed to one record by a new top node, the report written as HTML (read back with the
// report engine's page reader over python3's html.parser) and the chart written as a 600x600 JPEG
// (its SOF0 header read with python3's struct), both to any path by the rules of every file the
// system writes.
#include "ObjectModelFixture.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/Workspace.h"
#include "lumarc/store/testing/QueryWorkers.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "testing/heap_peak.h"
#include "testing/test_support.h"

#include <AdBucketMgr.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <ReportLayout.h>
#include <lmcrdoc.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumarc::objectmodel::testing {
namespace {

using lumarc::text::ToUtf8;
using store::sample::kAlice;
using store::testing::OpenDescriptors;
using store::testing::QueryWorkers;
using store::testing::QueryWorkerStates;

class WorkspaceTest : public ObjectModelTest {
protected:
    void SetUp() override {
        ObjectModelTest::SetUp();
        ASSERT_EQ(LogOn(session_, kAlice).hr, S_OK);
        platform_ = metadata::testing::LogOn(kAlice);
        defects_ = GetEntityDef(platform_, L"Defect");
        // The stored items the mail commands name, made as the desktop client saves them.
        AdQueryDefPtr all = BuildQueryDef(platform_, defects_);
        all->BuildField(L"id");
        all->BuildField(L"headline");
        Store(L"All Defects", AD_BUCKET_TYPE_QUERY, all, PublicTop());
        AdQueryDefPtr crashes = BuildQueryDef(platform_, defects_);
        crashes->BuildField(L"headline");
        crashes->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"Crash");
        Store(L"Crashes", AD_BUCKET_TYPE_QUERY, crashes, PersonalTop());
        AdQueryDefPtr severities = BuildQueryDef(platform_, defects_, 1);
        severities->BuildField(L"severity");
        Store(L"By severity", AD_BUCKET_TYPE_CHART, severities, PublicTop());
        workspace_ = CreateByProgId(L"LUMARC.WORKSPACE");
        ASSERT_TRUE(workspace_);
        ASSERT_EQ(Call(workspace_, L"SetSession", {CComVariant(session_)}).hr, S_OK);
    }
    void TearDown() override {
        workspace_.Release();
        platform_ = nullptr;
        ObjectModelTest::TearDown();
    }

    AdBucketPtr TopFolder(long owner, const CString &label) {
        CDWordArray ids;
        GetBucketIds(platform_, owner, AdBucketPtr(), AD_BUCKET_TYPE_FOLDER, nullptr, ids);
        for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
            AdBucketPtr folder = GetBucket(platform_, static_cast<long>(ids[i]));
            if (folder->GetName().CompareNoCase(label) == 0)
                return folder;
        }
        return BuildBucket(platform_, owner, label, AD_BUCKET_TYPE_FOLDER, 0, AdBucketPtr(),
                           nullptr, nullptr, 0);
    }
    AdBucketPtr PublicTop() { return TopFolder(0, GetPublicFolderNameFromResource()); }
    AdBucketPtr PersonalTop() {
        return TopFolder(platform_->GetSessionUserId(), GetPersonalFolderNameFromResource());
    }
    // A folder of alice's personal folder made for one test, which goes with everything in it
    // whatever the test's end.
    struct TestFolder {
        AdSessionPtr session;
        AdBucketPtr folder;
        ~TestFolder() {
            if (folder)
                UnbuildBucket(session, folder);
        }
    };
    TestFolder MakePersonalFolder(const wchar_t *name) {
        return {platform_,
                BuildBucket(platform_, platform_->GetSessionUserId(), name, AD_BUCKET_TYPE_FOLDER,
                            0, PersonalTop(), nullptr, nullptr, 0)};
    }
    // Made once per test process: the items stay in the shared sample store.
    void Store(const wchar_t *name, int type, AdQueryDefPtr query, AdBucketPtr folder) {
        CDWordArray ids;
        GetBucketIds(platform_, folder->GetUserId(), folder, type, nullptr, ids);
        for (INT_PTR i = 0; i < ids.GetSize(); ++i)
            if (GetBucket(platform_, static_cast<long>(ids[i]))->GetName() == name)
                return;
        BuildBucket(platform_, folder->GetUserId(), name, type, 0, folder, defects_, query);
    }
    std::vector<std::wstring> HeadlinesOf(IDispatch *query) {
        CComPtr<IDispatch> rows = Object(session_, L"BuildResultSet", {CComVariant(query)});
        EXPECT_EQ(Call(rows, L"Execute").hr, S_OK);
        LONG columns = Number(rows, L"GetNumberOfColumns");
        std::vector<std::wstring> headlines;
        while (Number(rows, L"MoveNext") == 1)
            headlines.push_back(Text(rows, L"GetColumnValue", {CComVariant(columns)}));
        std::sort(headlines.begin(), headlines.end());
        return headlines;
    }

    Outcome RunInto(IDispatch *report, const std::string &file) {
        const std::wstring path = lumarc::text::FromUtf8(file);
        EXPECT_EQ(Call(report, L"SetHTMLFileName", {CComVariant(path.c_str())}).hr, S_OK);
        return Call(report, L"ExecuteReport");
    }

    std::string Stored(const std::string &sql) {
        return store::testing::Sqlite3(store::testing::DatabaseFile(L"SAMPL"), sql);
    }
    std::string DefectCount() { return Stored("SELECT count(*) FROM \"Defect\";"); }

    long PublicItem(const wchar_t *name, int type) {
        AdBucketPtr top = PublicTop();
        CDWordArray ids;
        GetBucketIds(platform_, 0, top, type, nullptr, ids);
        for (INT_PTR i = 0; i < ids.GetSize(); ++i)
            if (GetBucket(platform_, static_cast<long>(ids[i]))->GetName() == name)
                return static_cast<long>(ids[i]);
        return 0;
    }

    // A public report over "All Defects" whose format lays the defects out by severity; made
    // once per test process. Without `keepFormat` the format item is deleted again.
    void ReportItem(const wchar_t *reportName, const wchar_t *formatName, bool keepFormat) {
        if (PublicItem(reportName, AD_BUCKET_TYPE_REPORT) != 0)
            return;
        AdBucketMgr items(platform_);
        std::unique_ptr<CReportFormat> format(BuildReportFormat(defects_, L""));
        format->AddField(L"id", AD_FIELD_DISPLAY_ID, 0, L"");
        format->AddField(L"headline", AD_FIELD_TEXT, 0, L"");
        format->AddField(L"severity", AD_FIELD_TEXT, 0, L"");
        format->SetTitle(L"Not the layout's title");
        lumarc::report::ReportLayout layout;
        layout.title = L"Defects by severity";
        layout.databaseFields = {{L"id", AD_FIELD_DISPLAY_ID},
                                 {L"headline", AD_FIELD_TEXT},
                                 {L"severity", AD_FIELD_TEXT}};
        layout.columns = {
            {L"severity", L"Sev", 12}, {L"id", L"Number", 0}, {L"headline", L"Summary", 40}};
        layout.sorts = {{L"id", 1}};
        layout.groups = {L"severity"};
        const std::string bytes = lumarc::report::WriteLayout(layout);
        auto *designed = dynamic_cast<CCrystalReportFormat *>(format.get());
        ASSERT_NE(designed, nullptr);
        designed->SetLayout(bytes.data(), bytes.size());
        AdBucketPtr top = PublicTop();
        AdBucketPtr stored =
            items.BuildRptFmtBucket(top->GetDbId(), formatName, defects_, format.get(), 0);
        ASSERT_TRUE(stored);
        CCReport report;
        report.Initialize(reportName, stored->GetDbId(),
                          PublicItem(L"All Defects", AD_BUCKET_TYPE_QUERY));
        report.SetEntityDefName(L"Defect");
        report.SetReportFormatPath(CString(L"Public Queries/") + formatName);
        report.SetQueryDefPath(L"Public Queries/All Defects");
        ASSERT_TRUE(items.BuildReportBucket(top->GetDbId(), reportName, defects_, &report, 0));
        if (!keepFormat)
            items.DeleteBucket(stored);
    }

    // A page as the shared reader sees it: title, header, rows (cells tab-separated), the rows
    // under each group heading in order, the count and any structural errors.
    struct Page {
        std::string title, header, count, errors;
        std::vector<std::string> rows;
        std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    };
    Page ReadPage(const std::string &file) {
        const auto read = lumarc::testing::RunProcess(
            {lumarc::testing::Python(), REPORT_READER, "--lines", file});
        EXPECT_EQ(read.status, 0) << read.err;
        Page page;
        std::istringstream lines(read.out);
        for (std::string line; std::getline(lines, line);) {
            const size_t tab = line.find('\t');
            const std::string kind = line.substr(0, tab);
            const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
            if (kind == "title")
                page.title = rest;
            else if (kind == "header")
                page.header = rest;
            else if (kind == "count")
                page.count = rest;
            else if (kind == "error")
                page.errors += rest + "\n";
            else if (kind == "h2.group")
                page.groups.push_back({rest, {}});
            else if (kind == "row") {
                page.rows.push_back(rest);
                if (!page.groups.empty())
                    page.groups.back().second.push_back(rest);
            }
        }
        return page;
    }

    AdSessionPtr platform_;
    AdEntityDef *defects_ = nullptr;
    CComPtr<IDispatch> workspace_;
};

TEST_F(WorkspaceTest, TheQueryListNamesPublicAndPersonalItemsByPath) {
    std::vector<std::wstring> both = Texts(Value(workspace_, L"GetQueryList", {CComVariant(3)}));
    std::vector<std::wstring> expected{L"Personal Queries/Crashes", L"Public Queries/All Defects",
                                       L"Public Queries/By severity"};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, expected);
    EXPECT_EQ(Texts(Value(workspace_, L"GetQueryList", {CComVariant(2)})),
              std::vector<std::wstring>{L"Personal Queries/Crashes"});
    // The workspace the session hands out lists the same.
    CComPtr<IDispatch> own = Object(session_, L"GetWorkSpace");
    std::vector<std::wstring> listed = Texts(Value(own, L"GetUneditedQueries", {CComVariant(3)}));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
}

TEST_F(WorkspaceTest, AStoredQueryIsFoundByPathOrNameAndNarrowedByATopNode) {
    CComPtr<IDispatch> byPath =
        Object(workspace_, L"GetQueryDef", {CComVariant(L"public queries\\all defects")});
    ASSERT_TRUE(byPath);
    EXPECT_EQ(HeadlinesOf(byPath).size(),
              std::stoul(store::testing::Sqlite3(store::testing::DatabaseFile(L"SAMPL"),
                                                 "SELECT count(*) FROM \"Defect\";")));

    // The stored filter and the new node must both hold.
    CComPtr<IDispatch> crashes = Object(workspace_, L"GetQueryDef", {CComVariant(L"CRASHES")});
    ASSERT_TRUE(crashes);
    std::vector<std::wstring> stored = HeadlinesOf(crashes);
    for (const wchar_t *expected : {L"Crash on save (again)", L"Crash when saving a file"})
        EXPECT_NE(std::find(stored.begin(), stored.end(), expected), stored.end());
    EXPECT_EQ(stored.size(),
              std::stoul(store::testing::Sqlite3(
                  store::testing::DatabaseFile(L"SAMPL"),
                  "SELECT count(*) FROM \"Defect\" WHERE headline LIKE '%Crash%';")));
    LONG crash = Number(Object(session_, L"GetEntity",
                               {CComVariant(L"Defect"), CComVariant(sample_->crashDefect.c_str())}),
                        L"GetDbId");
    CComPtr<IDispatch> node = Object(crashes, L"CreateTopNode", {CComVariant(1)});
    ASSERT_EQ(
        Call(node, L"BuildFilter",
             {CComVariant(L"dbid"), CComVariant(1), CComVariant(std::to_wstring(crash).c_str())})
            .hr,
        S_OK);
    EXPECT_EQ(HeadlinesOf(crashes), std::vector<std::wstring>{L"Crash when saving a file"});

    CComPtr<IDispatch> typoOnly = Object(workspace_, L"GetQueryDef", {CComVariant(L"Crashes")});
    LONG typo = Number(Object(session_, L"GetEntity",
                              {CComVariant(L"Defect"), CComVariant(sample_->typoDefect.c_str())}),
                       L"GetDbId");
    CComPtr<IDispatch> other = Object(typoOnly, L"CreateTopNode", {CComVariant(1)});
    ASSERT_EQ(
        Call(other, L"BuildFilter", {CComVariant(L"dbid"), CComVariant(1), CComVariant(typo)}).hr,
        S_OK);
    EXPECT_TRUE(HeadlinesOf(typoOnly).empty());

    Outcome missing = Call(workspace_, L"GetQueryDef", {CComVariant(L"No such query")});
    EXPECT_EQ(missing.hr, E_FAIL);
    EXPECT_EQ(missing.description, L"There is no query named No such query.");
}

// Finding a query by its path or name reads the names and places of the items and the
// definition of the one found, once: the other items' definitions, however large, stay unread.
TEST_F(WorkspaceTest, FindingAQueryReadsTheDefinitionOfTheOneFoundAlone) {
    const long owner = platform_->GetSessionUserId();
    const TestFolder made = MakePersonalFolder(L"Large definitions");
    ASSERT_TRUE(made.folder);
    const AdBucketPtr &folder = made.folder;
    for (const wchar_t *name : {L"Large one", L"Large two", L"Large three"}) {
        AdQueryDefPtr large = BuildQueryDef(platform_, defects_);
        large->SetDeclaredSQL(
            (L"SELECT headline FROM Defect -- " + std::wstring(300000, L'x')).c_str());
        BuildBucket(platform_, owner, name, AD_BUCKET_TYPE_QUERY, 0, folder, defects_, large);
    }
    // The stored size of an item's definition, as the sqlite3 shell reads it.
    auto definitionSize = [&](const std::string &name) {
        return Stored("SELECT length(data) FROM buckets WHERE name = '" + name +
                      "' AND type IN (1, 2, 256);");
    };
    ASSERT_GT(std::stoul(definitionSize("Large two")), 300000u);

    uint64_t before = store::BucketDataBytesRead();
    const std::vector<std::wstring> listed =
        Texts(Value(workspace_, L"GetQueryList", {CComVariant(3)}));
    EXPECT_NE(
        std::find(listed.begin(), listed.end(), L"Personal Queries/Large definitions/Large two"),
        listed.end());
    EXPECT_EQ(store::BucketDataBytesRead(), before) << "the list read definitions";

    const struct {
        const wchar_t *asked;
        const char *item;
    } cases[] = {{L"crashes", "Crashes"},
                 {L"public queries\\all defects", "All Defects"},
                 {L"Personal Queries/Large definitions/LARGE TWO", "Large two"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        before = store::BucketDataBytesRead();
        CComPtr<IDispatch> found = Object(workspace_, L"GetQueryDef", {CComVariant(c.asked)});
        ASSERT_TRUE(found);
        EXPECT_EQ(std::to_string(store::BucketDataBytesRead() - before) + "\n",
                  definitionSize(c.item));
    }
    before = store::BucketDataBytesRead();
    CComPtr<IDispatch> chart = Object(workspace_, L"GetReportMgr", {CComVariant(L"By severity")});
    ASSERT_TRUE(chart);
    EXPECT_EQ(std::to_string(store::BucketDataBytesRead() - before) + "\n",
              definitionSize("By severity"));

    // The definition read is the one stored: its filter holds.
    CComPtr<IDispatch> crashes = Object(workspace_, L"GetQueryDef", {CComVariant(L"Crashes")});
    EXPECT_EQ(std::to_string(HeadlinesOf(crashes).size()) + "\n",
              Stored("SELECT count(*) FROM \"Defect\" WHERE headline LIKE '%Crash%';"));
}

// An automation loop reading every value of rows of megabytes, as a mail's handler reads a
// declared query: the result set keeps each row it holds as its UTF-8 text (within its byte bound,
// 256 MiB, the rest on disk), and a value is made for the caller from the row as the result set
// holds it, as wide text once, with no copy of the row kept beside it. So the loop holds the rows
// kept at their own size and the row being read a few times, not a wide copy of each. The peak
// is counted in rows: what the loop holds besides them is a small part of one.
TEST_F(WorkspaceTest, ReadingEveryValueOfRowsOfMegabytesHoldsEachRowAtItsOwnSize) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the allocations are seen only by the sanitizer's allocator";
    constexpr int64_t kRowBytes = 2 << 20;
    constexpr long kRows = 6;
    const TestFolder made = MakePersonalFolder(L"Rows of megabytes");
    ASSERT_TRUE(made.folder);
    AdQueryDefPtr large = BuildQueryDef(platform_, defects_);
    // Row x: its number, then '0's ending in x as eight digits.
    large->SetDeclaredSQL((L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                           L"x < " +
                           std::to_wstring(kRows) + L") SELECT x, substr(hex(zeroblob(" +
                           std::to_wstring(kRowBytes / 2) + L")), 1, " +
                           std::to_wstring(kRowBytes - 8) + L") || printf('%08d', x) AS v FROM n")
                              .c_str());
    BuildBucket(platform_, platform_->GetSessionUserId(), L"Large rows", AD_BUCKET_TYPE_QUERY, 0,
                made.folder, defects_, large);
    CComPtr<IDispatch> query =
        Object(workspace_, L"GetQueryDef",
               {CComVariant(L"Personal Queries/Rows of megabytes/Large rows")});
    ASSERT_TRUE(query);
    CComPtr<IDispatch> rows = Object(session_, L"BuildResultSet", {CComVariant(query)});

    std::vector<std::string> faults;
    int64_t peak = 0;
    {
        lumarc::testing::HeapPeak measure;
        ASSERT_EQ(Call(rows, L"Execute").hr, S_OK);
        long read = 0;
        while (Number(rows, L"MoveNext") == 1) {
            ++read;
            const Outcome number = Call(rows, L"GetColumnValue", {CComVariant(1)});
            if (number.value.vt != VT_BSTR || number.value.bstrVal != std::to_wstring(read))
                faults.push_back("row " + std::to_string(read) + ": another number");
            const Outcome value = Call(rows, L"GetColumnValue", {CComVariant(2)});
            wchar_t digits[24];
            std::swprintf(digits, 24, L"%08ld", read);
            const std::wstring_view text =
                value.value.vt == VT_BSTR
                    ? std::wstring_view(value.value.bstrVal, SysStringLen(value.value.bstrVal))
                    : std::wstring_view();
            if (static_cast<int64_t>(text.size()) != kRowBytes ||
                text.substr(text.size() - 8) != digits ||
                std::wcsspn(text.data(), L"0") < text.size() - 8)
                faults.push_back("row " + std::to_string(read) + ": another value");
        }
        if (read != kRows)
            faults.push_back(std::to_string(read) + " rows read");
        peak = static_cast<int64_t>(measure.Peak());
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_LT(peak, (kRows + 6) * kRowBytes)
        << "the loop's peak was " << peak / double(kRowBytes) << " rows";
}

// The automation session's Logoff ends the query processes of its result sets, read to their end
// or left part-way, and collects them, though the objects are still held: none is left running or
// waiting to be collected, and none of their descriptors stays open. A result set left part-way
// then fails when read on, saying why.
TEST_F(WorkspaceTest, LogoffCollectsTheQueryProcessesOfTheSessionsResultSets) {
    const long owner = platform_->GetSessionUserId();
    const TestFolder made = MakePersonalFolder(L"Process life");
    ASSERT_TRUE(made.folder);
    const AdBucketPtr &folder = made.folder;
    AdQueryDefPtr counting = BuildQueryDef(platform_, defects_);
    // More rows than an execution reads, so a result set executed alone is left part-way.
    counting->SetDeclaredSQL(L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                             L"WHERE x < 3000) SELECT x FROM n");
    BuildBucket(platform_, owner, L"Counting", AD_BUCKET_TYPE_QUERY, 0, folder, defects_, counting);

    // The segment the program's query processes count their totals in is made with the first of
    // them and kept for the program's life: one run before the descriptors are counted makes it.
    {
        CComPtr<IDispatch> first = CreateByProgId(L"LUMARC.SESSION");
        ASSERT_EQ(LogOn(first, kAlice).hr, S_OK);
        CComPtr<IDispatch> query = Object(Object(first, L"GetWorkSpace"), L"GetQueryDef",
                                          {CComVariant(L"Personal Queries/Process life/Counting")});
        ASSERT_TRUE(query);
        CComPtr<IDispatch> read = Object(first, L"BuildResultSet", {CComVariant(query)});
        ASSERT_EQ(Call(read, L"Execute").hr, S_OK);
        while (Number(read, L"MoveNext") == 1) {
        }
        EXPECT_EQ(Call(first, L"Logoff").hr, S_OK);
    }
    constexpr int kSessions = 4;
    std::vector<CComPtr<IDispatch>> kept;
    std::vector<CComPtr<IDispatch>> partWay;
    for (int i = 0; i < kSessions; ++i) {
        SCOPED_TRACE("session " + std::to_string(i));
        CComPtr<IDispatch> session = CreateByProgId(L"LUMARC.SESSION");
        ASSERT_EQ(LogOn(session, kAlice).hr, S_OK);
        CComPtr<IDispatch> workspace = Object(session, L"GetWorkSpace");
        CComPtr<IDispatch> query = Object(workspace, L"GetQueryDef",
                                          {CComVariant(L"Personal Queries/Process life/Counting")});
        ASSERT_TRUE(query);
        const size_t beforeTheRuns = OpenDescriptors();
        // Left part-way, its process stays with it; the other's goes back idle.
        CComPtr<IDispatch> part = Object(session, L"BuildResultSet", {CComVariant(query)});
        ASSERT_EQ(Call(part, L"Execute").hr, S_OK);
        CComPtr<IDispatch> read = Object(session, L"BuildResultSet", {CComVariant(query)});
        ASSERT_EQ(Call(read, L"Execute").hr, S_OK);
        LONG rows = 0;
        while (Number(read, L"MoveNext") == 1)
            ++rows;
        EXPECT_EQ(rows, 3000);
        ASSERT_EQ(QueryWorkers().size(), 2u);

        EXPECT_EQ(Call(session, L"Logoff").hr, S_OK);
        EXPECT_EQ(QueryWorkerStates(), "") << "running (S, R) or waiting to be collected (Z)";
        EXPECT_EQ(OpenDescriptors(), beforeTheRuns);
        kept.insert(kept.end(), {session, workspace, query, read, part});
        partWay.push_back(part);
    }
    for (IDispatch *part : partWay) {
        // The rows its execution read are there; the first it had not read fails.
        Outcome moved = Call(part, L"MoveNext");
        for (int row = 1; moved.hr == S_OK && moved.value == CComVariant(1) && row < 3000; ++row)
            moved = Call(part, L"MoveNext");
        EXPECT_EQ(moved.hr, E_FAIL);
        EXPECT_NE(moved.description.find(L"The query failed: its session was logged off"),
                  std::wstring::npos)
            << ToUtf8(moved.description);
    }
    EXPECT_TRUE(QueryWorkers().empty());
}

TEST_F(WorkspaceTest, AWorkspaceWithoutASessionRefuses) {
    CComPtr<IDispatch> unbound = CreateByProgId(L"LUMARC.WORKSPACE");
    EXPECT_EQ(Call(unbound, L"GetQueryList", {CComVariant(3)}).hr, E_FAIL);
    EXPECT_EQ(Call(unbound, L"SetSession", {CComVariant(workspace_)}).hr, E_FAIL);
    CComPtr<IDispatch> loggedOff = CreateByProgId(L"LUMARC.SESSION");
    EXPECT_EQ(Call(unbound, L"SetSession", {CComVariant(loggedOff)}).hr, E_FAIL);
}

// A grid query's report: the query's columns, one row per record, read by the shared page reader.
TEST_F(WorkspaceTest, AGridQuerysReportShowsTheQuerysColumns) {
    CComPtr<IDispatch> report = Object(workspace_, L"GetReportMgr", {CComVariant(L"All Defects")});
    ASSERT_TRUE(report);
    EXPECT_EQ(Call(report, L"ExecuteReport").hr, E_FAIL); // no file name yet
    const std::string file = lumarc::testing::MakeScratchDir("report") + "/report.html";
    ASSERT_EQ(RunInto(report, file).hr, S_OK);
    EXPECT_EQ(Number(report, L"GetReportPrintJobStatus"), 3);

    const Page page = ReadPage(file);
    EXPECT_EQ(page.title, "All Defects");
    EXPECT_TRUE(page.groups.empty());
    EXPECT_EQ(page.header, "id\theadline");
    EXPECT_NE(std::find(page.rows.begin(), page.rows.end(),
                        ToUtf8(sample_->crashDefect) + "\tCrash when saving a file"),
              page.rows.end());
    EXPECT_EQ(std::to_string(page.rows.size()) + "\n", DefectCount());
    EXPECT_EQ(page.count, std::to_string(page.rows.size()) + " records");
    EXPECT_TRUE(page.errors.empty()) << page.errors;

    const std::string unwritable = lumarc::testing::MakeScratchDir("report2") + "/missing/r.html";
    EXPECT_EQ(RunInto(report, unwritable).hr, E_FAIL);
    EXPECT_EQ(Number(report, L"GetReportPrintJobStatus"), 4);
}

// A report item prints its format's layout over its query: the title, a heading per severity,
// the columns in the layout's order under its headings.
TEST_F(WorkspaceTest, AReportItemsPageHasItsFormatsLayout) {
    ReportItem(L"Severity Report", L"Severity Format", true);
    CComPtr<IDispatch> report =
        Object(workspace_, L"GetReportMgr", {CComVariant(L"Severity Report")});
    ASSERT_TRUE(report);
    const std::string file = lumarc::testing::MakeScratchDir("report") + "/severity.html";
    ASSERT_EQ(RunInto(report, file).hr, S_OK);
    EXPECT_EQ(Number(report, L"GetReportPrintJobStatus"), 3);

    const Page page = ReadPage(file);
    EXPECT_TRUE(page.errors.empty()) << page.errors;
    EXPECT_EQ(page.title, "Defects by severity");
    EXPECT_EQ(page.header, "Sev\tNumber\tSummary");
    // One heading per severity, in order, each over the rows of that severity alone.
    std::string groups;
    for (const auto &[heading, rows] : page.groups) {
        groups += heading + "=" + std::to_string(rows.size()) + "\n";
        for (const std::string &row : rows)
            EXPECT_EQ("Sev: " + row.substr(0, row.find('\t')), heading);
    }
    EXPECT_EQ(groups, Stored("SELECT 'Sev: ' || severity || '=' || count(*) FROM \"Defect\" "
                             "GROUP BY severity ORDER BY severity;"));
    EXPECT_EQ(std::to_string(page.rows.size()) + "\n", DefectCount());
}

// The page is written beside the target and renamed over it: a link at the target is replaced,
// never followed, and a run that fails leaves the page that was there.
TEST_F(WorkspaceTest, AReportNeverWritesThroughALinkAndAFailedRunKeepsTheOldPage) {
    const std::string folder = lumarc::testing::MakeScratchDir("linked");
    const std::string victim = lumarc::testing::MakeScratchDir("victim") + "/victim.html";
    lumarc::testing::WriteFile(victim, "untouched");
    const std::string file = folder + "/report.html";
    ASSERT_EQ(::symlink(victim.c_str(), file.c_str()), 0);
    CComPtr<IDispatch> grid = Object(workspace_, L"GetReportMgr", {CComVariant(L"All Defects")});
    ASSERT_EQ(RunInto(grid, file).hr, S_OK);
    EXPECT_EQ(lumarc::testing::ReadFile(victim), "untouched");
    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    const std::string page = lumarc::testing::ReadFile(file);
    EXPECT_EQ(ReadPage(file).title, "All Defects");

    // A report whose format is gone fails and leaves the page as it was, with nothing beside it.
    ReportItem(L"Orphan Report", L"Orphan Format", false);
    CComPtr<IDispatch> orphan =
        Object(workspace_, L"GetReportMgr", {CComVariant(L"Orphan Report")});
    ASSERT_TRUE(orphan);
    const Outcome failed = RunInto(orphan, file);
    EXPECT_EQ(failed.hr, E_FAIL);
    EXPECT_NE(failed.description.find(L"Orphan Format"), std::wstring::npos);
    EXPECT_EQ(Number(orphan, L"GetReportPrintJobStatus"), 4);
    EXPECT_EQ(lumarc::testing::ReadFile(file), page);
    size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

// The page and the chart go to any path the caller names, by the rules of every file the system
// writes: a file replaced keeps its permission bits but never set-id bits; a read-only file or a
// FIFO there is refused and stays; a link there is replaced, never written through.
TEST_F(WorkspaceTest, PagesAndPicturesAreWrittenByTheRulesOfEveryFileWritten) {
    const std::string folder = lumarc::testing::MakeScratchDir("rules");
    struct Case {
        const char *file;
        mode_t mode; // 0: a FIFO
        HRESULT hr;
        mode_t after;
    };
    const Case cases[] = {{"shared.html", 0644, S_OK, 0644},
                          {"set-id.html", 06775, S_OK, 0775},
                          {"read-only.html", 0444, E_FAIL, 0444},
                          {"fifo.html", 0, E_FAIL, 0640}};
    CComPtr<IDispatch> report = Object(workspace_, L"GetReportMgr", {CComVariant(L"All Defects")});
    ASSERT_TRUE(report);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        if (c.mode == 0)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            lumarc::testing::WriteFile(path, "old page");
        ASSERT_EQ(::chmod(path.c_str(), c.mode == 0 ? 0640 : c.mode), 0);
        EXPECT_EQ(RunInto(report, path).hr, c.hr);
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after);
        if (c.hr == S_OK)
            EXPECT_EQ(ReadPage(path).title, "All Defects");
        else if (c.mode == 0)
            EXPECT_TRUE(S_ISFIFO(status.st_mode));
        else
            EXPECT_EQ(lumarc::testing::ReadFile(path), "old page");
    }

    CComPtr<IDispatch> chart = Object(workspace_, L"GetChartMgr");
    CComPtr<IDispatch> query = Object(workspace_, L"GetQueryDef", {CComVariant(L"By severity")});
    CComPtr<IDispatch> rows = Object(session_, L"BuildResultSet", {CComVariant(query)});
    ASSERT_EQ(Call(chart, L"SetResultSet", {CComVariant(rows)}).hr, S_OK);
    const std::string victim = lumarc::testing::MakeScratchDir("rules-victim") + "/victim.jpg";
    lumarc::testing::WriteFile(victim, "untouched");
    const std::string linked = folder + "/linked.jpg";
    ASSERT_EQ(::symlink(victim.c_str(), linked.c_str()), 0);
    EXPECT_EQ(
        Value(chart, L"MakeJPEG", {CComVariant(lumarc::text::FromUtf8(linked).c_str())}).boolVal,
        VARIANT_TRUE);
    EXPECT_EQ(lumarc::testing::ReadFile(victim), "untouched");
    EXPECT_FALSE(std::filesystem::is_symlink(linked));
    EXPECT_EQ(lumarc::testing::ReadFile(linked).substr(0, 2), "\xFF\xD8");
    const std::string readOnly = folder + "/read-only.jpg";
    lumarc::testing::WriteFile(readOnly, "old picture");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    EXPECT_EQ(Call(chart, L"MakeJPEG", {CComVariant(lumarc::text::FromUtf8(readOnly).c_str())}).hr,
              E_FAIL);
    EXPECT_EQ(lumarc::testing::ReadFile(readOnly), "old picture");

    size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, std::size(cases) + 2) << "no temporary left";
}

TEST_F(WorkspaceTest, TheChartIsWrittenAsA600By600Jpeg) {
    CComPtr<IDispatch> chart = Object(workspace_, L"GetChartMgr");
    ASSERT_TRUE(chart);
    std::string file = lumarc::testing::MakeScratchDir("chart") + "/chart.jpg";
    std::wstring path = lumarc::text::FromUtf8(file);
    EXPECT_EQ(Call(chart, L"MakeJPEG", {CComVariant(path.c_str())}).hr, E_FAIL); // no data yet

    CComPtr<IDispatch> query = Object(workspace_, L"GetQueryDef", {CComVariant(L"By severity")});
    CComPtr<IDispatch> rows = Object(session_, L"BuildResultSet", {CComVariant(query)});
    ASSERT_EQ(Call(chart, L"SetResultSet", {CComVariant(rows)}).hr, S_OK);
    ASSERT_EQ(Assign(chart, L"Width", {}, CComVariant(600), false).hr, S_OK);
    ASSERT_EQ(Assign(chart, L"Height", {}, CComVariant(600), false).hr, S_OK);
    EXPECT_EQ(Number(chart, L"Width"), 600);
    ASSERT_EQ(Value(chart, L"MakeJPEG", {CComVariant(path.c_str())}).boolVal, VARIANT_TRUE);

    const char *reader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:2] == b'\xff\xd8', 'no SOI'
i = 2
while i < len(data):
    marker, length = struct.unpack('>HH', data[i:i + 4])
    if marker == 0xFFC0:
        height, width = struct.unpack('>HH', data[i + 5:i + 9])
        print(width, height)
        break
    i += 2 + length
)";
    EXPECT_EQ(RunPython(reader, {file}), "600 600\n");
    EXPECT_EQ(Call(chart, L"SetResultSet", {CComVariant(query)}).hr, E_FAIL);
}

} // namespace
} // namespace lumarc::objectmodel::testing
