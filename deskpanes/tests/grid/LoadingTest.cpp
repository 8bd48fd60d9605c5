// Loading a result into the grid: the rows of a saved query with the record id and mastership
// columns hidden and the mastership marks in the row header, the texts of each kind of cell, an
// empty result, and the count the host hears of.
#include "GridFixture.h"

#include "DeskClientDocuments.h"
#include "DeskpanesIds.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <sstream>

namespace grid_test {
namespace {

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Utf8(const std::wstring &text) { return lumarc::text::ToUtf8(text); }

using LoadingTest = GridTest;

TEST_F(LoadingTest, ASavedQueryShowsItsRowsWithTheRecordIdHiddenAndTheMastershipMarks) {
    SaveQuery(L"All defects", {L"headline", L"severity"});
    CGridView *grid = Run(L"All defects");
    ASSERT_NE(grid, nullptr);

    // Every defect, in record order; "+" for the records mastered here (SAMPL), "-" elsewhere.
    const std::vector<std::string> stored = Lines(
        Stored("SELECT CASE r.name WHEN 'SAMPL' THEN '+' ELSE '-' END || '|' || d.headline || "
               "'|' || d.severity || '|' || d.dbid FROM Defect d JOIN replicas r ON r.dbid = "
               "d.vlmr_mastership ORDER BY d.dbid;"));
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                            [](const std::string &line) { return line[0] == '-'; }),
              1)
        << "the sample has one defect mastered at EAST";

    // The shown columns, then the record id; the mastership column is not a grid column.
    ASSERT_EQ(grid->GetColCount(), 3u);
    EXPECT_EQ(RowTexts(*grid, 0),
              (std::vector<std::wstring>{L"", L"headline", L"severity", L"dbid"}));
    EXPECT_EQ(grid->GetColWidth(3), 0) << "the record id column is hidden";
    EXPECT_GT(grid->GetColWidth(1), 0);
    EXPECT_EQ(grid->GetColWidth(0), 22) << "the row header of a query that is not aggregated";

    ASSERT_EQ(grid->GetRowCount(), stored.size()) << "a short result is known to its end";
    for (ROWCOL row = 1; row <= grid->GetRowCount(); ++row) {
        std::vector<std::wstring> texts = RowTexts(*grid, row);
        EXPECT_EQ(Utf8(texts[0] + L"|" + texts[1] + L"|" + texts[2] + L"|" + texts[3]),
                  stored[row - 1])
            << "row " << row;
    }
    EXPECT_TRUE(Boxes().empty());
}

// Each kind of cell as the grid shows it: long texts are cut to 128 characters and "...", their
// line breaks and tabs become blanks; tabs of a short text become blanks; whole numbers and
// references show as stored.
struct CellCase {
    const char *what;
    std::wstring field;
    std::wstring stored;
    std::wstring shown;
};

std::wstring Letters(int count, wchar_t first = L'a') {
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += static_cast<wchar_t>(first + i % 26);
    return text;
}

std::vector<CellCase> CellCases() {
    std::vector<CellCase> cases;
    cases.push_back({"long text of 128 shows whole", L"description", Letters(128), Letters(128)});
    cases.push_back(
        {"long text of 129 is cut", L"description", Letters(129), Letters(128) + L"..."});
    cases.push_back(
        {"long text of 200 is cut", L"description", Letters(200), Letters(128) + L"..."});
    std::wstring feed = Letters(130);
    feed[10] = L'\n';
    std::wstring feedShown = feed.substr(0, 128);
    feedShown[10] = L' ';
    cases.push_back({"a line feed becomes a blank", L"description", feed, feedShown + L"..."});
    // A CR LF pair among the first 133: cut to 133, the CR dropped, then cut to 128.
    std::wstring pair = Letters(140);
    pair[20] = L'\r';
    pair[21] = L'\n';
    std::wstring pairShown = pair.substr(0, 20) + L" " + pair.substr(22, 133 - 22);
    cases.push_back({"a CR LF pair becomes one blank", L"description", pair,
                     pairShown.substr(0, 128) + L"..."});
    cases.push_back({"a short long text keeps its words", L"description",
                     L"first line\nsecond\tpart", L"first line second part"});
    cases.push_back({"tabs of a short text become blanks", L"resolution", L"one\ttwo\tthree",
                     L"one two three"});
    // Dates in the user's locale (the tests run in the C locale, read as en_US).
    cases.push_back(
        {"a date and time", L"due_date", L"2024-03-05 07:08:09", L"3/5/2024 7:08:09 AM"});
    cases.push_back({"a date alone", L"due_date", L"2024-11-30", L"11/30/2024"});
    cases.push_back({"a whole number", L"priority", L"42", L"42"});
    cases.push_back({"a reference shows the record's key", L"owner", L"bob", L"bob"});
    return cases;
}
TEST_F(LoadingTest, EachKindOfCellShowsItsTextAsTheGridRules) {
    const std::vector<CellCase> cases = CellCases();
    std::vector<std::wstring> fields;
    for (const CellCase &cell : cases)
        if (std::find(fields.begin(), fields.end(), cell.field) == fields.end())
            fields.push_back(cell.field);
    std::vector<std::wstring> headlines;
    for (size_t i = 0; i < cases.size(); ++i) {
        wchar_t headline[40];
        swprintf(headline, 40, L"cellkinds %02zu", i);
        headlines.push_back(headline);
        NewDefect(headline, {{cases[i].field, cases[i].stored}});
    }
    std::vector<std::wstring> shown = {L"headline"};
    shown.insert(shown.end(), fields.begin(), fields.end());
    SaveQuery(L"Cell kinds", shown, L"cellkinds");
    CGridView *grid = Run(L"Cell kinds");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRowCount(), cases.size());
    for (ROWCOL row = 1; row <= grid->GetRowCount(); ++row) {
        const CellCase &cell = cases[row - 1];
        EXPECT_EQ(Utf8(static_cast<const wchar_t *>(grid->GetValueRowCol(row, 1))),
                  Utf8(headlines[row - 1]));
        const ROWCOL col = ColumnOf(*grid, cell.field);
        ASSERT_NE(col, 0u);
        EXPECT_EQ(Utf8(static_cast<const wchar_t *>(grid->GetValueRowCol(row, col))),
                  Utf8(cell.shown))
            << cell.what;
    }
}

// A run that finds no rows keeps no result: the person is told, and the grid shows five blank
// rows and tells the host no count.
TEST_F(LoadingTest, AQueryWithoutRowsLeavesTheGridBlankAndTheCountCleared) {
    SaveQuery(L"Nothing", {L"headline"}, L"no defect is called this");
    CGridView *grid = Run(L"Nothing");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{Text(1581)});
    ASSERT_FALSE(grid->GetDocument()->GetResultSet());
    EXPECT_EQ(grid->GetRowCount(), 5u);
    for (ROWCOL row = 1; row <= 5; ++row)
        EXPECT_EQ(Utf8(static_cast<const wchar_t *>(grid->GetValueRowCol(row, 1))), " ")
            << "row " << row;
    int rows = -1;
    grid->SendMessage(UM_GETROWCOUNT, 0, reinterpret_cast<LPARAM>(&rows));
    EXPECT_EQ(rows, 5);
    lumarc::mfc::PumpMessages();
    std::vector<DeskClientMessage> counts = Frame().Received(UM_RECORDCOUNT);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back().wParam, 0u);
    EXPECT_EQ(counts.back().lParam, 0);
}

// The tab the frame shows after a run: the results after one that found rows; otherwise the
// definition of a built query or the SQL of a query written in SQL; the fields of a query that
// has no field of its own (only the record id the run adds).
TEST_F(LoadingTest, TheFrameShowsTheTabThatFitsTheRun) {
    NewDefect(L"tabbed defect");
    struct Case {
        const char *what;
        std::vector<std::wstring> fields;
        const wchar_t *sql; // declared SQL, or null
        const wchar_t *marker;
        int tab;
    } cases[] = {
        {"built, rows found", {L"headline", L"severity"}, nullptr, L"tabbed defect", 0},
        {"built, no rows", {L"headline", L"severity"}, nullptr, L"no defect is called so", 1},
        {"in SQL, rows found",
         {},
         L"SELECT dbid, headline FROM Defect WHERE headline = "
         L"'tabbed defect'",
         nullptr,
         0},
        {"in SQL, no rows",
         {},
         L"SELECT dbid, headline FROM Defect WHERE headline = "
         L"'no defect is called so'",
         nullptr,
         3},
        {"no field of its own", {}, nullptr, nullptr, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = lumarc::text::FromUtf8(c.what);
        const long id = SaveQuery(name, c.fields, c.marker != nullptr ? c.marker : L"");
        if (c.sql != nullptr) {
            AdBucketPtr item = GetBucket(Session(), id);
            AdQueryDefPtr query = item->GetQueryDef();
            query->SetDeclaredSQL(c.sql);
            item->PutQueryDef(query);
            item->Update();
        }
        CGridView *grid = Run(name);
        ASSERT_NE(grid, nullptr);
        auto *frame = dynamic_cast<CDeskClientResultFrame *>(grid->GetParentFrame());
        ASSERT_NE(frame, nullptr);
        lumarc::mfc::PumpMessages();
        ASSERT_FALSE(frame->m_tabs.empty());
        EXPECT_EQ(frame->m_tabs.back(), c.tab);
    }
}

// A text column's tabs: in a history column (its lines are "when<tab>who<tab>what") the part
// up to the first tab goes and the later tabs become "; "; in any other column every tab is a
// blank. The platform's queries select no history field, so the column is named a history
// column of the document by hand, as the document names one it finds.
TEST_F(LoadingTest, TabsOfAHistoryColumnJoinItsLaterPartsWithSemicolons) {
    struct Case {
        const wchar_t *stored;
        const wchar_t *plain;
        const wchar_t *history;
    } cases[] = {
        {L"2024-01-02\talice\tOpen", L"2024-01-02 alice Open", L"alice; Open"},
        {L"lead\tonly", L"lead only", L"only"},
        {L"\tafter a leading tab", L" after a leading tab", L"after a leading tab"},
        {L"no tab at all", L"no tab at all", L"no tab at all"},
    };
    for (const Case &c : cases)
        NewDefect(L"historytabs " + std::wstring(c.stored), {{L"resolution", c.stored}});
    SaveQuery(L"History tabs", {L"headline", L"resolution"}, L"historytabs");
    CGridView *grid = Run(L"History tabs");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRowCount(), std::size(cases));
    const ROWCOL col = ColumnOf(*grid, L"resolution");
    ASSERT_NE(col, 0u);
    for (bool history : {false, true}) {
        SCOPED_TRACE(history ? "history column" : "plain column");
        if (history)
            grid->GetDocument()->GetHistoryColumn().Add(
                static_cast<int>(grid->GetFieldFromCol(col)) + 1);
        for (ROWCOL row = 1; row <= grid->GetRowCount(); ++row) {
            const Case &c = cases[row - 1];
            EXPECT_EQ(Utf8(static_cast<const wchar_t *>(grid->GetValueRowCol(row, col))),
                      Utf8(history ? c.history : c.plain))
                << Utf8(c.stored);
        }
    }
}

} // namespace
} // namespace grid_test
