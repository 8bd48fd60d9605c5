// Drill-down as a person does it: a double click on a bar or slice asks whether to create and
// run a query of that point's records; OK opens a new grid query whose rows are exactly those
// records (the sqlite3 shell counts them), Cancel opens nothing. A point without a value filters
// for "is NULL", a set of two legends filters both, and charts written in SQL or trend charts
// refuse.
#include "ChartFixture.h"

#include <CGridView.h>

#include <lumarc/kits/chart_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <sstream>

namespace charts_test {
namespace {

// A chart, the point a person double-clicks (by the labels drawn; an empty point label is the
// chart's no-value text) and what the drill-down asks and opens.
struct DrillCase {
    const char *name;
    int type;                   // the chart type
    const wchar_t *x;           // the X field
    const wchar_t *legend1;     // "" none
    const wchar_t *legend2;     // "" none
    // Without legends the set is labelled with the Y field, "dbid". With two legends their values
    // are joined by a semicolon, as in "Linux;bob".
    const wchar_t *setLabel;    // the set clicked
    const wchar_t *pointLabel;  // the point clicked ("" the one without a value)
    // One line per condition, indented by four spaces and ended by a newline, in the order X
    // field, first legend, second legend.
    const wchar_t *filterLines; // after "Create and run a query, where:\n"
    // The point's values joined by hyphens in the same order, with NULL for a missing one, as in
    // "NULL-2-Major".
    const wchar_t *queryName;   // how the new query's name starts
    // Must select the same records as the filter. The owner column holds a user's dbid, so its
    // condition looks the login up in users.
    const char *where;          // the SQL condition of the records expected
};

class DrillFixture : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        if (HasFatalFailure())
            return;
        // The defects differ so that a filter that drops a condition shows up: two majors on Linux
        // have different owners, and a third major has neither platform nor owner, which gives the
        // point without a value.
        NewDefect(L"major on Linux", L"2-Major", {{L"platform", L"Linux"}, {L"owner", L"bob"}});
        NewDefect(L"major on Linux, alice's", L"2-Major",
                  {{L"platform", L"Linux"}, {L"owner", L"alice"}});
        NewDefect(L"major nowhere", L"2-Major");
        NewDefect(L"minor on Windows", L"4-Minor", {{L"platform", L"Windows"}});
    }
    // The cast is unchecked, so it relies on the grid template making nothing but CQueryDoc
    // documents.
    std::vector<CQueryDoc *> GridDocuments() {
        std::vector<CQueryDoc *> documents;
        CDocTemplate *grids = m_app->m_pGridTemplate;
        for (POSITION at = grids->GetFirstDocPosition(); at != nullptr;)
            documents.push_back(static_cast<CQueryDoc *>(grids->GetNextDoc(at)));
        return documents;
    }
    // The record ids of a document's rows, in ascending order, one a line.
    static std::string RowIds(CQueryDoc &document) {
        AdResultSetPtr rows = document.GetResultSet();
        // This text can never equal a list of ids, so a document without a result fails the
        // comparison visibly.
        if (!rows)
            return "<no result>";
        long column = 0;
        // Columns are numbered from 1. The id column is found by its label, since its place
        // depends on the new query's fields.
        for (long c = 1; c <= rows->GetColumnCount(); ++c)
            if (rows->GetColumnLabel(c) == L"dbid")
                column = c;
        std::vector<long> ids;
        int status = 0;
        // The moves report through status, and 1 means that there is a row to read.
        for (rows->MoveFirst(status); status == 1; rows->MoveNext(status)) {
            CString text;
            rows->GetColumnText(column, text);
            ids.push_back(_wtol(text));
        }
        // Sorted as numbers, so 9 comes before 10, as in the shell's ORDER BY dbid. Written one a
        // line, the ids can then be compared with the shell's output as plain text.
        std::sort(ids.begin(), ids.end());
        std::ostringstream out;
        for (long id : ids)
            out << id << "\n";
        return out.str();
    }
    // The set and point indices of the labels drawn.
    static bool Find(CPChartObj &chart, const DrillCase &c, int &set, int &point) {
        // Both stay at -1 until a label matches, so a label that was not drawn is told apart from
        // index 0.
        set = point = -1;
        for (int s = 0; s < chart.GetSetCount(); ++s)
            if (chart.GetSetLabel(s) == c.setLabel)
                set = s;
        // The text for a missing value is asked from the chart, so the cases need not know its
        // wording.
        const CString wanted =
            *c.pointLabel != 0 ? CString(c.pointLabel) : chart.GetNoValueString();
        for (int p = 0; p < chart.GetPointCount(); ++p)
            if (chart.GetPointLabel(p) == wanted)
                point = p;
        // Lists what was drawn, since a bare "not found" would not tell a misspelt label from a
        // wrong chart.
        if (set < 0 || point < 0) {
            std::wstring labels;
            for (int s = 0; s < chart.GetSetCount(); ++s)
                labels += std::wstring(L"set ") + chart.GetSetLabel(s).GetString() + L"|";
            for (int p = 0; p < chart.GetPointCount(); ++p)
                labels += std::wstring(L"point ") + chart.GetPointLabel(p).GetString() + L"|";
            ADD_FAILURE() << "not drawn; drawn: " << lumarc::text::ToUtf8(labels);
        }
        return set >= 0 && point >= 0;
    }
    CChartDoc *OpenChart(const DrillCase &c) {
        SaveChart(L"Drilled", [&](AdQueryDefPtr query) {
            AdEntityDef *defects = query->GetPrimaryEntity();
            // The X field and the legends in use are grouped, and the empty legends are skipped.
            // The records are counted through dbid, which is also the Y field.
            for (const wchar_t *field : {c.x, c.legend1, c.legend2})
                if (*field != 0)
                    query->BuildField(defects->GetFieldPath(field, 0))->SetIsGroupBy(1);
            query->BuildField(defects->GetFieldPath(L"dbid", 0))->SetAggregate(AD_AGGREGATE_COUNT);
            AdChartDef *chart = query->GetChartDef();
            chart->ChartType = c.type;
            chart->XField = c.x;
            chart->YField = L"dbid";
            chart->Legend1Field = c.legend1;
            chart->Legend2Field = c.legend2;
        });
        return Open(L"Drilled");
    }
};

class DrillDownTest : public DrillFixture, public ::testing::WithParamInterface<DrillCase> {};

TEST_P(DrillDownTest, OkOpensAGridQueryOfExactlyThePointsRecords) {
    const DrillCase &c = GetParam();
    CChartDoc *document = OpenChart(c);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    CPChartObj *chart = ChartOf(document);
    int set = 0, point = 0;
    ASSERT_TRUE(Find(*chart, c, set, point));
    const size_t grids = GridDocuments().size();
    m_driver.messageBoxes.clear();
    // The answer is queued before the double click, because the question is asked and answered
    // while the click is handled.
    m_driver.messageBoxAnswers.push_back(IDOK);

    // A pie is clicked on set 0 whatever index Find gave. The other charts use the set found by
    // its label.
    ASSERT_TRUE(DoubleClickChartPoint(chart, c.type == XRT_TYPE_PIE ? 0 : set, point));
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_EQ(m_driver.messageBoxes[0].text,
              std::wstring(L"Create and run a query, where:\n") + c.filterLines);
    EXPECT_EQ(m_driver.messageBoxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
    std::vector<CQueryDoc *> opened = GridDocuments();
    // One new document exactly: the number was taken after the chart was opened, so grids already
    // open do not count.
    ASSERT_EQ(opened.size(), grids + 1);
    CQueryDoc *drilled = nullptr;
    for (CQueryDoc *grid : opened)
        if (grid->GetQueryPathName().Find(c.queryName) == 0)
            drilled = grid;
    // Gathered only for the failure message below.
    std::wstring names;
    for (CQueryDoc *grid : opened)
        names += std::wstring(grid->GetQueryPathName()) + L"|";
    ASSERT_NE(drilled, nullptr) << "no grid query named as the point: "
                                << lumarc::text::ToUtf8(names);
    EXPECT_EQ(RowIds(*drilled),
              Stored(std::string("SELECT dbid FROM Defect WHERE ") + c.where + " ORDER BY dbid;"));
    // Two empty lists would also be equal, so the condition itself must select at least one
    // record.
    EXPECT_FALSE(Stored(std::string("SELECT dbid FROM Defect WHERE ") + c.where + ";").empty());
}

// Kept by name because the test of Cancel uses the same chart and point.
const DrillCase kABar{"a bar",     XRT_TYPE_BAR,
                      L"severity", L"",
                      L"",         L"dbid",
                      L"2-Major",  L"    severity = \"2-Major\"\n",
                      L"2-Major",  "severity = '2-Major'"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DrillDownTest, ::testing::Values(
    kABar,
    DrillCase{"a bar without a value in a legend's set", XRT_TYPE_BAR, L"platform",
              L"severity", L"", L"2-Major", L"", L"    platform is NULL\n    severity = \"2-Major\"\n",
              L"NULL-2-Major", "platform IS NULL AND severity = '2-Major'"},
    DrillCase{"a set of two legends", XRT_TYPE_BAR, L"severity", L"platform", L"owner",
              L"Linux;bob", L"2-Major",
              L"    severity = \"2-Major\"\n    platform = \"Linux\"\n    owner = \"bob\"\n",
              L"2-Major-Linux-bob",
              "severity = '2-Major' AND platform = 'Linux' AND owner = (SELECT dbid FROM users "
              "WHERE login = 'bob')"},
    DrillCase{"a pie's slice", XRT_TYPE_PIE, L"severity", L"", L"", L"dbid", L"4-Minor",
              L"    severity = \"4-Minor\"\n", L"4-Minor", "severity = '4-Minor'"}),
    [](const ::testing::TestParamInfo<DrillCase> &info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "a pie's
        // slice" becomes "a_pie_s_slice". Names must still differ after the replacement.
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });
// clang-format on

TEST_F(DrillFixture, CancelOpensNothing) {
    CChartDoc *document = OpenChart(kABar);
    ASSERT_NE(document, nullptr);
    CPChartObj *chart = ChartOf(document);
    int set = 0, point = 0;
    ASSERT_TRUE(Find(*chart, kABar, set, point));
    const size_t grids = GridDocuments().size();
    m_driver.messageBoxes.clear();
    m_driver.messageBoxAnswers.push_back(IDCANCEL);
    ASSERT_TRUE(DoubleClickChartPoint(chart, set, point));
    lumarc::mfc::PumpMessages();
    // The question must have been asked once. Without this check, a double click that did nothing
    // would pass as a cancelled one.
    EXPECT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_EQ(GridDocuments().size(), grids);
}

TEST_F(DrillFixture, AChartWrittenInSqlRefusesToDrillDown) {
    SaveChart(L"By SQL", [](AdQueryDefPtr query) {
        BySeverity(query);
        // The SQL is declared on top of the usual definition, so the axes are still set and the
        // chart is drawn. The refusal then comes from the SQL and not from a missing chart.
        query->SetDeclaredSQL(
            L"SELECT severity, count(dbid) AS dbid FROM Defect GROUP BY severity");
    });
    CChartDoc *document = Open(L"By SQL");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    const size_t grids = GridDocuments().size();
    m_driver.messageBoxes.clear();
    // The first bar will do, because the refusal does not depend on the point. No answer is
    // queued, as no question is expected.
    ASSERT_TRUE(DoubleClickChartPoint(ChartOf(document), 0, 0));
    lumarc::mfc::PumpMessages();
    // The whole list of boxes is compared, so the refusal must be the only one shown, with no
    // question before or after it.
    EXPECT_EQ(Boxes(),
              std::vector<std::wstring>{L"The drilldown function is not available for "
                                        L"queries created directly with Lumarc's SQL tab."});
    EXPECT_EQ(GridDocuments().size(), grids);
}

} // namespace
} // namespace charts_test
