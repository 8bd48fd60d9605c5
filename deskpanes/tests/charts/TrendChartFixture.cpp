// The trend and aging charts' fixture (see TrendChartFixture.h).
#include "TrendChartFixture.h"

#include "GridRowsFixture.h"

#include <CGridExport.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/Session.h"
#include "testing/test_support.h"

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <sstream>

namespace charts_test {

// Stages defects whose changes of state happen at known times, saves trend and aging charts over
// them, and gives tests several readings of the outcome to compare. SetUp plays the lives through
// the store engine under a test clock. The same TrendChart then goes to SaveTrend, which stores
// the chart, and to Expected, which has a Python process work out rows from the stored history.
// DrawnRows, GridRow and ExportAll read what the client shows or writes, while StoredDefinition
// and FileDefinition yield the definition lines that FieldPaths and Fact pick apart. The time
// below is both the clock's reading after SetUp and the "now" Expected sends, so the two must stay
// equal.
const wchar_t *const kTrendNow = L"2025-06-30 12:00:00";

namespace {

namespace store = lumarc::store;

// Lives across months, with a state left and entered again and two steps in one second.
const std::vector<std::pair<const wchar_t *, std::vector<Step>>> kLives = {
    {L"walks through",
     {{L"2025-01-03 10:00:00", L"Submit"},
      {L"2025-01-20 09:00:00", L"Open"},
      {L"2025-02-10 12:00:00", L"Resolve"},
      {L"2025-03-05 08:00:00", L"Close"}}},
    {L"resolved at once",
     {{L"2025-01-15 16:30:00", L"Submit"},
      {L"2025-02-01 00:00:00", L"Open"},
      {L"2025-02-01 00:00:00", L"Resolve"}}},
    {L"reopened",
     {{L"2025-01-31 12:00:00", L"Submit"},
      {L"2025-03-31 18:00:00", L"Open"},
      {L"2025-04-15 10:00:00", L"Resolve"},
      {L"2025-04-20 10:00:00", L"Reopen"}}},
    {L"waiting", {{L"2025-04-28 08:00:00", L"Submit"}}},
};

} // namespace

void TrendChartTest::SetUp() {
    ChartTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so it has to be asked for here
    // before the session is used.
    if (HasFatalFailure())
        return;
    // The clock must exist before the first Live, which sets it at every step.
    clock_.emplace(kTrendNow);
    for (const auto &[headline, steps] : kLives)
        Live(headline, steps);
    // The last life leaves the clock at 2025-04-28 08:00:00; charts are to be run at the same
    // "now" that Expected uses.
    clock_->Set(kTrendNow);
}

// Plays one defect's life: each step sets the clock, then creates the record or begins an action
// on it, and commits. The first step must be "Submit", because the other actions work on the
// record it creates. A null platform leaves that field unset.
void TrendChartTest::Live(const wchar_t *headline, const std::vector<Step> &steps,
                          const wchar_t *platform) {
    store::Session &engine = lumarc::metadata::EngineOf(Session().get());
    const store::RecordTypeDef &type = *engine.Model().FindType(L"Defect");
    // Kept outside the loop, so that later steps act on the record that "Submit" made.
    std::unique_ptr<store::Record> record;
    for (const Step &step : steps) {
        // Set before the record is created or its action begun, so that the whole step takes place
        // at its own time.
        clock_->Set(step.when);
        const std::wstring action = step.action;
        if (action == L"Submit") {
            record = store::Record::Create(engine, type, nullptr);
            ASSERT_FALSE(record->SetText(*type.FindField(L"headline"), headline).has_value());
            if (platform != nullptr) {
                ASSERT_FALSE(record->SetText(*type.FindField(L"platform"), platform).has_value());
            }
        } else {
            record->BeginAction(*type.FindAction(action));
            if (action == L"Resolve") {
                ASSERT_FALSE(record->SetText(*type.FindField(L"resolution"), L"Fixed").has_value());
            }
        }
        // Each step is committed before the clock moves on. A failure here ends this life only;
        // SetUp still goes on to the next one, with the test already marked as failed.
        ASSERT_TRUE(record->Commit().empty()) << "at " << lumarc::text::ToUtf8(step.when);
    }
}

long TrendChartTest::SaveTrend(const std::wstring &name, const TrendChart &chart,
                               const std::function<void(AdQueryDefPtr)> &shape) {
    return SaveChart(name, [&](AdQueryDefPtr query) {
        query->SetTrendType(chart.type);
        query->SetTrendIntervalFunc(chart.unit);
        query->SetTrendIntervalSize(chart.size);
        query->SetTrendIntervalCount(chart.count);
        if (chart.start != nullptr)
            query->SetTrendStartDate(chart.start);
        query->SetTrendEndDate(chart.end);
        query->BuildTrendField(query->GetPrimaryEntity()->GetFieldPath(L"State", 0));
        query->GetChartDef()->Legend1Field = L"State";
        // Runs last, so a test's shape can add to or replace anything set above.
        if (shape)
            shape(query);
    });
}

// Only the members of TrendChart reach the Python process: a filter or second legend added through
// SaveTrend's shape is not reflected in these rows.
std::vector<std::string> TrendChartTest::Expected(const TrendChart &chart) {
    // history_id goes along with the time because time alone cannot order every step: "resolved at
    // once" is opened and resolved in the same second.
    const std::string history =
        Stored("SELECT h.entity_dbid, h.history_id, h.action_timestamp, h.old_state, "
               "h.new_state, d.severity, IFNULL(d.platform, '') FROM history h JOIN Defect d "
               "ON d.dbid = h.entity_dbid;");
    auto json = [](const std::string &text) { return lumarc::testing::JsonString(text); };
    auto date = [&](const wchar_t *text) {
        return text != nullptr ? json(lumarc::text::ToUtf8(text)) : std::string("null");
    };
    std::ostringstream input;
    input << "{\"history\": " << json(history)
          << ", \"states\": [\"Submitted\", \"Opened\", \"Resolved\", \"Closed\", "
             "\"Duplicate\"], \"cases\": [{\"type\": "
          << chart.type << ", \"unit\": \"" << chart.unitWord << "\", \"size\": " << chart.size
          << ", \"count\": " << chart.count
          << ", \"cumulative\": false, \"legend2\": false, \"exclude_severity\": null"
          << ", \"now\": " << date(kTrendNow) << ", \"start\": " << date(chart.start)
          << ", \"end\": " << date(chart.end) << ", \"states\": []}]}";
    lumarc::testing::ProcessResult python =
        lumarc::testing::RunProcess({lumarc::testing::Python(), TREND_ORACLE}, input.str());
    EXPECT_EQ(python.status, 0) << python.err;
    std::vector<std::string> rows;
    std::istringstream lines(python.out);
    // One case is sent, so reading stops at the first "--" or at the end of the output.
    for (std::string line; std::getline(lines, line) && line != "--";)
        rows.push_back(line);
    return rows;
}

// Rows read "period|value|set label", point by point and set by set within a point: two points and
// two sets give point 0 with sets 0 and 1, then point 1 with sets 0 and 1.
std::vector<std::string> TrendChartTest::DrawnRows(CPChartObj &chart,
                                                   const std::vector<std::string> &periods) {
    std::vector<std::string> rows;
    for (int point = 0; point < chart.GetPointCount(); ++point)
        for (int set = 0; set < chart.GetSetCount(); ++set) {
            std::ostringstream row;
            // A point beyond the given periods gets "?", so a surplus point shows up as a
            // differing row instead of reading past the vector.
            row << (point < static_cast<int>(periods.size()) ? periods[point] : "?") << '|'
                << chart.GetValue(set, point) << '|'
                << lumarc::text::ToUtf8(chart.GetSetLabel(set).GetString());
            rows.push_back(row.str());
        }
    return rows;
}

void TrendChartTest::SaveAging(const std::wstring &name, const wchar_t *headlines,
                               const wchar_t *legend2) {
    SaveChart(name, [&](AdQueryDefPtr query) {
        query->SetTrendType(AD_TREND_AGING);
        // Three intervals of seven days each.
        query->SetTrendIntervalFunc(AD_FUNCTION_DAY);
        query->SetTrendIntervalSize(7);
        query->SetTrendIntervalCount(3);
        query->BuildTrendField(query->GetPrimaryEntity()->GetFieldPath(L"State", 0));
        query->GetChartDef()->Legend1Field = L"State";
        // The second legend is named in the chart and also built as a field of the query; null
        // leaves State alone.
        if (legend2 != nullptr) {
            query->GetChartDef()->Legend2Field = legend2;
            query->BuildField(legend2);
        }
        AdFilterNode *top = query->BuildFilter(nullptr, AD_BOOL_OP_AND);
        query->BuildFilter(top, L"headline", AD_COMP_OP_LIKE, headlines);
    });
}

CGridView *TrendChartTest::GridOf(CChartDoc *document) {
    return static_cast<CGridView *>(document->GetView(RUNTIME_CLASS(CGridView)));
}

std::vector<std::string> TrendChartTest::GridRow(CGridView &grid, ROWCOL row) {
    std::vector<std::string> texts;
    // Columns count from 1 up to and including GetColCount; column 0, the grid's row header, is
    // left out.
    for (ROWCOL col = 1; col <= grid.GetColCount(); ++col)
        texts.push_back(lumarc::text::ToUtf8(grid.GetValueRowCol(row, col).GetString()));
    return texts;
}

void TrendChartTest::TurnToGrid(CChartDoc *document) {
    CGridView *grid = GridOf(document);
    CRect client;
    FrameOf(document)->GetClientRect(&client);
    grid->MoveWindow(client);
    grid->ShowWindow(SW_SHOW);
    // MFC frames route commands to the active view first, so this is what makes a following
    // ExportAll reach the grid and not the chart, whose Export has the same command number.
    FrameOf(document)->SetActiveView(grid);
    lumarc::mfc::PumpMessages();
}

std::vector<std::vector<std::string>> TrendChartTest::ExportAll(const std::string &file) {
    // Queued before the command is picked, since the dialog is answered while Pick is still
    // running.
    m_driver.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        EXPECT_EQ(request.templateId, gridexport::kExportTemplate);
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(request.dialog, gridexport::kFileName),
                                          lumarc::text::FromUtf8(file)));
        // Must be the delimiter given to ReadExport below.
        EXPECT_TRUE(
            lumarc::mfc::TypeText(GetDlgItem(request.dialog, gridexport::kDelimiter), L","));
        EXPECT_TRUE(lumarc::mfc::ClickButton(request.dialog, gridexport::kAllRows));
        EXPECT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDOK));
    });
    Pick(33152);
    EXPECT_TRUE(m_driver.dialogActions.empty()) << "the grid's export dialog was shown";
    EXPECT_TRUE(Boxes().empty());
    return gridrows_test::ReadExport(file, ",");
}

namespace {

std::vector<std::string> ReadDefinition(const std::vector<std::string> &arguments) {
    std::vector<std::string> argv = {lumarc::testing::Python(), QUERY_READER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const lumarc::testing::ProcessResult read = lumarc::testing::RunProcess(argv);
    EXPECT_EQ(read.status, 0) << read.err;
    std::vector<std::string> lines;
    std::istringstream out(read.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

// Splits at tabs. Empty parts in the middle are kept, but one after a final tab is not: "a\t\tb"
// gives three parts, "a\t" gives one, and an empty line gives none. Callers therefore check the
// size before indexing.
std::vector<std::string> Split(const std::string &line) {
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '\t');)
        parts.push_back(part);
    return parts;
}

} // namespace

std::vector<std::string> TrendChartTest::StoredDefinition(long id) {
    std::string hex =
        Stored("SELECT hex(data) FROM buckets WHERE dbid = " + std::to_string(id) + ";");
    // The query's text can end in a line break, which is not part of the hex digits.
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r'))
        hex.pop_back();
    EXPECT_FALSE(hex.empty()) << "item " << id << " has a data block";
    // The block is handed over as raw bytes, so the session's data code page goes with it.
    return ReadDefinition(
        {"--hex", hex, "--code-page", std::to_string(Session()->GetDataCodePage())});
}

std::vector<std::string> TrendChartTest::FileDefinition(const std::wstring &path) {
    return ReadDefinition({lumarc::text::ToUtf8(path)});
}

// Paths keep the order of the definition's lines, repeats included.
std::vector<std::string> TrendChartTest::FieldPaths(const std::vector<std::string> &definition) {
    std::vector<std::string> paths;
    for (const std::string &line : definition) {
        std::vector<std::string> parts = Split(line);
        if (parts.size() >= 2 && parts[0] == "field")
            paths.push_back(parts[1]);
    }
    return paths;
}

// The first line with the key wins. A key without values and a missing key both give an empty
// result, so a test cannot tell them apart here.
std::vector<std::string> TrendChartTest::Fact(const std::vector<std::string> &definition,
                                              const std::string &key) {
    for (const std::string &line : definition) {
        std::vector<std::string> parts = Split(line);
        if (!parts.empty() && parts[0] == key)
            return std::vector<std::string>(parts.begin() + 1, parts.end());
    }
    return {};
}

} // namespace charts_test
