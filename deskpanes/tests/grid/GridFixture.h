// The result grid's tests: the client logged on as alice, saved grid queries made in her
// personal folder and run as a person runs them (a double-click on the tree's entry), records
// made for a test, and the grid's cells read as the grid draws them.
#pragma once

#include "DeskClientFixture.h"

#include <CGridView.h>

#include <map>
#include <string>
#include <vector>

namespace grid_test {

class GridTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;

    AdSessionPtr Session() { return m_app->GetSession(); }
    // A grid query on defects in alice's personal folder showing `fields` in that order, of the
    // defects whose headline contains `marker` (all defects when empty). Its id.
    long SaveQuery(const std::wstring &name, const std::vector<std::wstring> &fields,
                   const std::wstring &marker = std::wstring());
    // Runs the saved query as a person does: logged on again (the tree shows what was stored),
    // its tree entry double-clicked. The grid that shows its result, or null.
    CGridView *Run(const std::wstring &name);
    // A submitted defect with the headline and the field values given; its dbid.
    long NewDefect(const std::wstring &headline,
                   const std::map<std::wstring, std::wstring> &values = {});

    // The texts of a grid row as drawn, columns 0 (the row header) to the last.
    static std::vector<std::wstring> RowTexts(CGridView &grid, ROWCOL row);
    // The column headed `label` (0 when none).
    static ROWCOL ColumnOf(CGridView &grid, const std::wstring &label);
    // The grid documents the client has open.
    std::vector<CDocument *> GridDocuments();
};

} // namespace grid_test
