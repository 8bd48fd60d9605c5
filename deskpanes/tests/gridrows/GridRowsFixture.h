// The fixture of the result grid's row tests: alice logged on to the sample installation, defects
// of the test's own (their headlines carry the test's name, so its queries find only them), a
// grid query stored in her personal folder and run from the workspace tree with a double click,
// and the grid view that shows it.
#pragma once

#include "DeskClientFixture.h"

#include <CGridView.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gridrows_test {

using FieldValues = std::vector<std::pair<std::wstring, std::wstring>>;

class GridRowsTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;

    AdSessionPtr Session() { return m_app->GetSession(); }
    // Every headline of this test's records starts with it.
    static std::wstring Marker();
    // A committed defect whose headline is the marker followed by `headline`, with the further
    // field values; its dbid.
    long AddDefect(const std::wstring &headline, const FieldValues &values = {});
    // `count` defects loaded at once, record i with the headline marker + headline(i) and the
    // values of values(i) (none when not given); their dbids in order.
    std::vector<long> LoadDefects(long count, const std::function<std::wstring(long)> &headline,
                                  const std::function<FieldValues(long)> &values = nullptr);
    // Stores the grid query `name` on defects showing `fields` in order and finding this test's
    // records, runs it from the tree as a person does and answers its grid (null when none
    // opened). The grid becomes m_grid.
    CGridView *RunQuery(const std::wstring &name, const std::vector<std::wstring> &fields);
    // Stores the grid query of RunQuery without running it.
    void StoreQuery(const std::wstring &name, const std::vector<std::wstring> &fields);
    // Fills the tree again and runs the query `name` stored in the personal folder from it as a
    // person does; its grid (null when none opened), which becomes m_grid. Refilling the tree
    // closes the windows opened before.
    CGridView *RunStoredQuery(const std::wstring &name);
    // Runs the query `name` from the tree as it is now (beside the windows already open).
    CGridView *OpenStoredQuery(const std::wstring &name);
    HWND Grid() const { return m_grid->GetSafeHwnd(); }
    // The grid column whose header reads `header` (0 when none).
    ROWCOL ColumnHeaded(const std::wstring &header);
    // The texts of a grid column in the rows the grid knows, top to bottom.
    std::vector<std::wstring> Column(ROWCOL col);
    // The headlines of the grid's rows with the marker taken off.
    std::vector<std::wstring> Headlines();

    CGridView *m_grid = nullptr;
};

// Reads an exported grid file with python3: the bytes decoded as UTF-16 (the byte-order mark
// says little-endian), then csv with the delimiter and no quoting; the rows' cells.
std::vector<std::vector<std::string>> ReadExport(const std::string &path,
                                                 const std::string &delimiter);

} // namespace gridrows_test
