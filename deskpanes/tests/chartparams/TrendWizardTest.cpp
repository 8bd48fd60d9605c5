// Trend and aging charts defined through the whole wizard of a new chart item, as a person does
// it (chart kind, the parameters, the display pages, Finish), on defects with dated history, then
// run and drawn: the values drawn equal what the Python trend oracle computes from the history
// lines read with the sqlite3 shell.
#include "TrendPagesFixture.h"

#include <ATLComTime.h>
#include <CChartAgingPage.h>
#include <CChartTrendPage.h>
#include <CChartView.h>
#include <CPChartObj.h>
#include <CPLegalValueDlg.h>
#include <lumarc/mfc/window_manager.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/testing/DatedLife.h"
#include "lumarc/store/testing/ScopedClock.h"
#include "testing/test_support.h"

#include <map>
#include <optional>
#include <sstream>

namespace chartparams_test {
namespace {

namespace store = lumarc::store;
using lumarc::mfc::ClickButton;

using Step = lumarc::store::testing::LifeStep; // the first step (Submit) makes the record

// Entries on period boundaries, a record opened and resolved at once, one submitted before the
// charts start, and states the trend chart does not count.
const std::vector<std::vector<Step>> kLives = {
    {{L"2025-01-03 10:00:00", L"Submit"},
     {L"2025-01-20 09:00:00", L"Open"},
     {L"2025-02-10 12:00:00", L"Resolve"},
     {L"2025-03-05 08:00:00", L"Close"}},
    {{L"2025-01-15 16:30:00", L"Submit"},
     {L"2025-02-01 00:00:00", L"Open"},
     {L"2025-04-02 00:00:00", L"Resolve"}},
    {{L"2025-02-28 23:59:59", L"Submit"}, {L"2025-04-02 14:00:00", L"Open"}},
    {{L"2024-12-20 08:00:00", L"Submit"}, {L"2025-03-01 00:00:00", L"Open"}},
};

// The clock while the charts run.
constexpr const wchar_t *kNow = L"2025-06-30 12:00:00";

// Per data set (the state), the values in point order; and the point labels.
struct Series {
    // Labels in draw order. The vectors in sets run parallel to it, so value i of a set belongs to
    // points[i]. Sets are compared by name, so the order in which they were drawn does not matter.
    std::vector<std::wstring> points;
    std::map<std::wstring, std::vector<double>> sets;
};

// The shell's output spans many lines, so it has to be escaped before it can stand as one string
// inside the oracle's JSON input.
std::string Json(const std::string &text) { return lumarc::testing::JsonString(text); }

class TrendWizardTest : public TrendPagesTest {
protected:
    void SetUp() override {
        TrendPagesTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure is
        // checked here before the clock and the records are made.
        if (HasFatalFailure())
            return;
        clock_.emplace(kNow);
        for (const auto &life : kLives)
            Live(life);
        // LiveRecord was handed the clock to date the steps, so it is set to kNow again. Otherwise
        // the charts could run at the time of some past step, while the oracle is told "now" is
        // 2025-06-30 12:00:00.
        clock_->Set(kNow);
    }
    void TearDown() override {
        // The clock goes first, while what the base fixture set up still exists, in reverse order
        // of SetUp.
        clock_.reset();
        TrendPagesTest::TearDown();
    }

    // Plays one life through the store. The map gives field values by action: Submit fills in
    // headline and severity, Resolve the resolution. Open and Close have no entry, so a new action
    // that needs a field must get one here.
    void Live(const std::vector<Step> &life) {
        lumarc::store::testing::LiveRecord(
            lumarc::metadata::EngineOf(Session().get()), *clock_, L"Defect", life,
            {{L"Submit", {{L"headline", L"dated"}, {L"severity", L"2-Major"}}},
             {L"Resolve", {{L"resolution", L"Fixed"}}}});
    }

    // After the parameters: Next through the display pages, then Finish.
    static void ToFinish(CChartProperites &sheet) {
        // The number of display pages is not assumed: Next is clicked until the last page is
        // active. The check that the index grew also ends the loop when a page refuses Next, which
        // would otherwise spin forever.
        while (sheet.GetActiveIndex() < sheet.GetPageCount() - 1) {
            const int before = sheet.GetActiveIndex();
            ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
            ASSERT_GT(sheet.GetActiveIndex(), before) << "Next stayed";
        }
        ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZFINISH));
    }

    // The chart window's values, as its chart object draws them.
    Series Drawn(const wchar_t *name) {
        Series drawn;
        CDocTemplate *charts = m_app->m_pChartTemplate;
        CChartDoc *document = nullptr;
        // GetNextDoc moves the position on by itself. The name is looked for anywhere in the path
        // name, and if several open charts match, the last one is taken.
        for (POSITION at = charts->GetFirstDocPosition(); at != nullptr;) {
            auto *open = dynamic_cast<CChartDoc *>(charts->GetNextDoc(at));
            if (open != nullptr && open->GetQueryPathName().Find(name) >= 0)
                document = open;
        }
        // EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value. The null checks carry the failure on to an empty Series, which the callers then
        // compare with the oracle's.
        EXPECT_NE(document, nullptr) << "no chart window";
        CChartView *view = document != nullptr ? document->GetChartView() : nullptr;
        CPChartObj *chart = view != nullptr ? view->GetChartObj() : nullptr;
        EXPECT_NE(chart, nullptr) << "nothing drawn";
        if (chart == nullptr)
            return drawn;
        for (int point = 0; point < chart->GetPointCount(); ++point)
            drawn.points.emplace_back(chart->GetPointLabel(point).GetString());
        // Values are appended under the set's label, point by point. Two sets with the same label
        // would therefore run together into one longer vector and no longer match the points.
        for (int set = 0; set < chart->GetSetCount(); ++set)
            for (int point = 0; point < chart->GetPointCount(); ++point)
                drawn.sets[chart->GetSetLabel(set).GetString()].push_back(
                    chart->GetValue(set, point));
        return drawn;
    }

    // What the oracle expects of one chart (its JSON case), from the history in the database.
    Series Expected(const std::string &chartCase) {
        // The join adds the defect's current severity and platform to its history lines. IFNULL
        // turns a missing platform into an empty text.
        std::string history = Stored(
            "SELECT h.entity_dbid, h.history_id, h.action_timestamp, h.old_state, h.new_state, "
            "d.severity, IFNULL(d.platform, '') FROM history h JOIN Defect d ON d.dbid = "
            "h.entity_dbid;");
        // The states are listed in a fixed order, and the one case goes into a list, since the
        // oracle takes several cases per run.
        std::string input = "{\"history\": " + Json(history) +
                            ", \"states\": [\"Submitted\", \"Opened\", \"Resolved\", \"Closed\", "
                            "\"Duplicate\"], \"cases\": [" +
                            chartCase + "]}";
        lumarc::testing::ProcessResult python =
            lumarc::testing::RunProcess({lumarc::testing::Python(), TREND_ORACLE}, input);
        EXPECT_EQ(python.status, 0) << python.err;
        Series expected;
        std::istringstream lines(python.out);
        // Reads the block of the first case, up to the "--" line or the end of the output. A line
        // holds label, value and set: "2025-01-31|2|Opened" would add the label to points and 2 to
        // the set Opened.
        for (std::string line; std::getline(lines, line) && line != "--";) {
            std::vector<std::wstring> cells;
            std::istringstream parts(line);
            // Cells are widened byte by byte, which keeps the text right for ASCII labels only.
            for (std::string cell; std::getline(parts, cell, '|');)
                cells.emplace_back(cell.begin(), cell.end());
            if (cells.size() < 3)
                continue;
            // A label is added once for a run of lines with the same point, so the lines of one
            // point must follow each other. With two sets, two lines share a label and give one
            // point.
            if (expected.points.empty() || expected.points.back() != cells[0])
                expected.points.push_back(cells[0]);
            expected.sets[cells[2]].push_back(
                std::stod(std::string(cells[1].begin(), cells[1].end())));
        }
        return expected;
    }

    // The store's form of a period label the chart shows in the desktop's date form.
    static std::vector<std::wstring> StoreDates(const std::vector<std::wstring> &labels) {
        std::vector<std::wstring> dates;
        for (const std::wstring &label : labels) {
            COleDateTime value;
            // A label that is no date keeps its place in the list with a mark, so the lengths
            // still agree and the failed comparison shows the text. With month-first dates,
            // 1/31/2025 becomes 2025-01-31.
            if (!value.ParseDateTime(label.c_str())) {
                dates.push_back(L"unreadable " + label);
                continue;
            }
            wchar_t text[32] = {};
            swprintf(text, 32, L"%04d-%02d-%02d", value.GetYear(), value.GetMonth(),
                     value.GetDay());
            dates.emplace_back(text);
        }
        return dates;
    }

    // Optional, because the clock must start after the base SetUp and end before the base
    // TearDown.
    std::optional<store::testing::ScopedClock> clock_;
};

TEST_F(TrendWizardTest, ATrendChartOfTransitionsIsDefinedRunAndDrawnAsTheOracleCounts) {
    OpenNewChart(L"Opened and resolved", [&](CChartProperites &sheet) {
        HWND page = ToParameters(sheet, kTrendKind);
        ASSERT_EQ(sheet.GetActivePage(), static_cast<CPropertyPage *>(sheet.m_pTrendPage));
        EXPECT_TRUE(Type(page, 5115, L"1/1/2025"));
        EXPECT_TRUE(Type(page, 5120, L"6/30/2025"));
        EXPECT_TRUE(ClickButton(page, 5131));
        EXPECT_TRUE(ClickButton(page, 5132));
        // Queued before the click on 5129, because the dialog is answered while that click is
        // being handled. Ctrl is held so that the second click adds to the selection.
        m_driver.dialogActions.push_back([](const lumarc::mfc::DialogRequest &request) {
            HWND list = GetDlgItem(request.dialog, LMDLG_IDC_LEGAL_VALUES_LIST);
            EXPECT_TRUE(lumarc::mfc::ClickListBoxItem(list, 1, MK_CONTROL)); // Opened
            EXPECT_TRUE(lumarc::mfc::ClickListBoxItem(list, 2, MK_CONTROL)); // Resolved
            EXPECT_TRUE(ClickButton(request.dialog, IDOK));
        });
        EXPECT_TRUE(ClickButton(page, 5129));
        ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        // A refused page stays active. The assertion leaves the lambda only, so the test body
        // still goes on to look for the chart.
        ASSERT_NE(ActivePage(sheet), page) << "the parameters were refused";
        ToFinish(sheet);
    });
    lumarc::mfc::PumpMessages();
    EXPECT_TRUE(BoxIds().empty());
    Series drawn = Drawn(L"Opened and resolved");
    // The case repeats what was typed in the wizard and the value of kNow. A change on one side
    // needs the same change on the other.
    Series expected = Expected(
        "{\"type\": 1, \"unit\": \"month\", \"size\": 1, \"count\": 1, \"cumulative\": true, "
        "\"legend2\": false, \"exclude_severity\": null, \"now\": \"2025-06-30 12:00:00\", "
        "\"start\": \"2025-01-01\", \"end\": \"2025-06-30\", "
        "\"states\": [\"Opened\", \"Resolved\"]}");
    // January to June gives six monthly points. Fixing the number keeps two empty results from
    // passing as equal.
    ASSERT_EQ(expected.points.size(), 6u);
    EXPECT_EQ(StoreDates(drawn.points), expected.points);
    EXPECT_EQ(drawn.sets, expected.sets);
}

TEST_F(TrendWizardTest, AnAgingChartIsDefinedRunAndDrawnAsTheOracleCounts) {
    OpenNewChart(L"How old by fortnight", [&](CChartProperites &sheet) {
        HWND page = ToParameters(sheet, kAgingKind);
        ASSERT_EQ(sheet.GetActivePage(), static_cast<CPropertyPage *>(sheet.m_pAgingPage));
        EXPECT_TRUE(Type(page, 5256, L"2"));
        EXPECT_TRUE(Choose(page, 5257, L"Week"));
        EXPECT_TRUE(Type(page, 5258, L"8"));
        EXPECT_TRUE(Type(page, 5123, L"5/15/2025"));
        ASSERT_TRUE(ClickSheetButton(sheet, ID_WIZNEXT));
        ASSERT_NE(ActivePage(sheet), page) << "the parameters were refused";
        ToFinish(sheet);
    });
    lumarc::mfc::PumpMessages();
    EXPECT_TRUE(BoxIds().empty());
    Series drawn = Drawn(L"How old by fortnight");
    Series expected = Expected(
        "{\"type\": 3, \"unit\": \"week\", \"size\": 2, \"count\": 8, \"cumulative\": false, "
        "\"legend2\": false, \"exclude_severity\": null, \"now\": \"2025-06-30 12:00:00\", "
        "\"start\": null, \"end\": \"2025-05-15\", \"states\": []}");
    // Eight periods were typed, so eight points are expected. The labels are compared as they
    // stand here, without StoreDates, unlike those of the trend chart.
    ASSERT_EQ(expected.points.size(), 8u);
    EXPECT_EQ(drawn.points, expected.points);
    EXPECT_EQ(drawn.sets, expected.sets);
}

} // namespace
} // namespace chartparams_test
