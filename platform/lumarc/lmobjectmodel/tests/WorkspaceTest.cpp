// The workspace as the mail handler uses it: the list of stored queries, a stored definition
// narrowed to one record by a new top node, the report written as HTML (read back with
// python3's html.parser) and the chart written as a 600x600 JPEG (its SOF0 header read with
// python3's struct).
#include "ObjectModelFixture.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <algorithm>

namespace lumarc::objectmodel::testing {
namespace {

using store::sample::kAlice;

std::string Narrow(const std::wstring &text) { return lumarc::text::ToUtf8(text); }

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

TEST_F(WorkspaceTest, AWorkspaceWithoutASessionRefuses) {
    CComPtr<IDispatch> unbound = CreateByProgId(L"LUMARC.WORKSPACE");
    EXPECT_EQ(Call(unbound, L"GetQueryList", {CComVariant(3)}).hr, E_FAIL);
    EXPECT_EQ(Call(unbound, L"SetSession", {CComVariant(workspace_)}).hr, E_FAIL);
    CComPtr<IDispatch> loggedOff = CreateByProgId(L"LUMARC.SESSION");
    EXPECT_EQ(Call(unbound, L"SetSession", {CComVariant(loggedOff)}).hr, E_FAIL);
}

// The report's HTML parsed by python3: the header row holds the column labels, then one row
// per record.
TEST_F(WorkspaceTest, TheReportIsWrittenAsAnHtmlTable) {
    CComPtr<IDispatch> report = Object(workspace_, L"GetReportMgr", {CComVariant(L"All Defects")});
    ASSERT_TRUE(report);
    EXPECT_EQ(Call(report, L"ExecuteReport").hr, E_FAIL); // no file name yet
    std::string file = lumarc::testing::MakeScratchDir("report") + "/report.html";
    ASSERT_EQ(
        Call(report, L"SetHTMLFileName", {CComVariant(lumarc::text::FromUtf8(file).c_str())}).hr,
        S_OK);
    ASSERT_EQ(Call(report, L"ExecuteReport").hr, S_OK);
    EXPECT_EQ(Number(report, L"GetReportPrintJobStatus"), 3);

    const char *parser = R"(
import sys
from html.parser import HTMLParser
class Table(HTMLParser):
    def __init__(self):
        super().__init__(); self.rows = []; self.cell = None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        if tag in ('td', 'th'): self.cell = ''
    def handle_endtag(self, tag):
        if tag in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
table = Table()
table.feed(open(sys.argv[1], encoding='utf-8').read())
for row in table.rows: print('|'.join(row))
)";
    std::string out = RunPython(parser, {file});
    EXPECT_EQ(out.substr(0, out.find('\n')), "id|headline");
    EXPECT_NE(out.find(Narrow(sample_->crashDefect) + "|Crash when saving a file\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n') - 1,
              std::stol(store::testing::Sqlite3(store::testing::DatabaseFile(L"SAMPL"),
                                                "SELECT count(*) FROM \"Defect\";")));

    std::string unwritable = lumarc::testing::MakeScratchDir("report2") + "/missing/r.html";
    ASSERT_EQ(
        Call(report, L"SetHTMLFileName", {CComVariant(lumarc::text::FromUtf8(unwritable).c_str())})
            .hr,
        S_OK);
    EXPECT_EQ(Call(report, L"ExecuteReport").hr, E_FAIL);
    EXPECT_EQ(Number(report, L"GetReportPrintJobStatus"), 4);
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
