// The trend and aging charts' tests: a store clock set back to give defects lives across months
// (their history lines as the store writes them), trend and aging charts over them saved as a
// person's pages leave them, the oracle's counts, the chart document's data pane as a person
// turns to it, reads it and exports it, and chart definitions read by a Python reader of the
// query archive.
#pragma once

#include "ChartFixture.h"

#include <CGridView.h>

#include "lumarc/store/testing/ScopedClock.h"

#include <optional>
#include <string>
#include <vector>

namespace charts_test {

// One step of a defect's life: at `when`, `action` ("Submit" makes the record).
struct Step {
    const wchar_t *when;
    const wchar_t *action;
};

// A trend or aging chart as its pages leave it.
struct TrendChart {
    AdTrendType_t type;
    AdDbFunction_t unit;
    const char *unitWord;
    long size;
    const wchar_t *start; // trends only
    const wchar_t *end;   // null: now
    long count;           // aging only
};

class TrendChartTest : public ChartTest {
protected:
    // The store's clock stands at the fixed now of these tests, after four defects lived.
    void SetUp() override;

    // A defect's life; `platform` (when given) is set as it is submitted.
    void Live(const wchar_t *headline, const std::vector<Step> &steps,
              const wchar_t *platform = nullptr);
    // A trend or aging chart on defects in alice's personal folder, its first legend the state;
    // `shape` (when given) changes it further before it is stored. Its id.
    long SaveTrend(const std::wstring &name, const TrendChart &chart,
                   const std::function<void(AdQueryDefPtr)> &shape = {});
    // The oracle's rows ("period|count|state") for the chart, over the history as stored.
    std::vector<std::string> Expected(const TrendChart &chart);
    // The chart drawn as the oracle writes it: "point|count|set" in point order, then set order.
    static std::vector<std::string> DrawnRows(CPChartObj &chart,
                                              const std::vector<std::string> &periods);
    // An aging chart of the defects whose headline holds `headlines`, by the age in the state
    // in weeks (0-6, 7-13, 14+ days), its sets named by the state and, when `legend2` is given,
    // by that field too.
    void SaveAging(const std::wstring &name, const wchar_t *headlines, const wchar_t *legend2);

    static CGridView *GridOf(CChartDoc *document);
    // The texts of one grid row, columns 1 to the last.
    static std::vector<std::string> GridRow(CGridView &grid, ROWCOL row);
    // Turns to the document's data pane, as picking its tab does: the pane is given the
    // frame's client area and made the frame's active view. (This host's frame has no tabs.)
    void TurnToGrid(CChartDoc *document);
    // The data pane's Export of all rows into `file` with "," between cells, as the person does
    // it, read back by Python's csv reader.
    std::vector<std::vector<std::string>> ExportAll(const std::string &file);

    // A query definition as the Python reader of the query archive reads it, one fact a line
    // ("field<TAB>path<TAB>shown<TAB>label<TAB>aggregate", "chart<TAB>1", ...): the stored item's
    // data block as the sqlite3 shell prints it, or a ".qry" file.
    std::vector<std::string> StoredDefinition(long id);
    static std::vector<std::string> FileDefinition(const std::wstring &path);
    // The paths of a definition's "field" lines, in order.
    static std::vector<std::string> FieldPaths(const std::vector<std::string> &definition);
    // The values of the definition's first line of that key (empty when there is none).
    static std::vector<std::string> Fact(const std::vector<std::string> &definition,
                                         const std::string &key);

    std::optional<lumarc::store::testing::ScopedClock> clock_;
};

// The fixed now of the trend tests.
extern const wchar_t *const kTrendNow;

} // namespace charts_test
