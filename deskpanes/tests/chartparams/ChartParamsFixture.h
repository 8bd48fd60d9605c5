// The fixture of the chart parameter pages' tests: alice logged on to the sample installation in
// the headless desktop client, and the roads a person takes into the chart sheet - a new chart
// item opened from the workspace tree (the wizard without a source) and "Show as Chart" on a grid
// query (the wizard with the query as source) - with helpers to act on the sheet and read its
// lists, the person's favourite chart fields and the field-depth setting.
#pragma once

#include "DeskClientFixture.h"

#include <AdQueryDef.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CChartProperites;

namespace chartparams_test {

class ChartParamsTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;
    void TearDown() override;

    AdSessionPtr Session() { return m_app->GetSession(); }
    // Runs before alice logs on: a test may change the sample's schema here.
    virtual void PrepareStore() {}

    // What the person does inside the chart sheet; it sees the sheet (its pages and the chart
    // query it edits).
    using SheetAction = std::function<void(CChartProperites &sheet)>;

    // Stores a grid query on defects in alice's personal folder with these columns, shaped
    // further by `shape` when given, and fills the tree again; its stored id.
    long StoreGridQuery(const wchar_t *name, const std::vector<std::wstring> &columns,
                        const std::function<void(AdQueryDefPtr)> &shape = {});
    // Right-clicks the grid query's entry and picks "Show as Chart"; `act` runs in the sheet.
    // False when the command was not offered.
    bool ShowAsChart(const wchar_t *name, const SheetAction &act);
    // Stores a chart on `recordType` in alice's personal folder - empty, or shaped by `shape`
    // short of being runnable - fills the tree again and double-clicks its entry, which opens the
    // wizard; `act` runs in the sheet. Its stored id.
    long OpenNewChart(const wchar_t *name, const SheetAction &act,
                      const wchar_t *recordType = L"Defect",
                      const std::function<void(AdQueryDefPtr)> &shape = {});
    // Right-clicks the entry of that name in alice's personal folder and picks the item of the
    // context menu whose text is `command`; false when it was not offered.
    bool PickFromContextMenu(const wchar_t *name, const wchar_t *command);

    // Stores alice's favourite chart fields of `recordType`, in this order: as the archived
    // string array the desktop writes, or as the bytes given.
    void StoreFavoriteChartFields(const wchar_t *recordType,
                                  const std::vector<std::wstring> &names);
    void StoreFavoriteBlock(const wchar_t *recordType, const std::vector<BYTE> &block);
    // The archived form of a string array, as the desktop writes it.
    std::vector<BYTE> ArchivedNames(const std::vector<std::wstring> &names);
    // Writes the "MaxChartFieldPathLevel" setting (nothing: removes it) and forgets what the
    // process read of it.
    static void SetChartFieldLevel(std::optional<DWORD> level);

public:
    // Sheet and page helpers.
    static HWND ActivePage(CChartProperites &sheet);
    static bool ClickSheetButton(CChartProperites &sheet, int id);
    // The entries of combo box `id` of `page`, in list order; the selected entry's text.
    static std::vector<std::wstring> Entries(HWND page, int id);
    static std::wstring Selected(HWND page, int id);
    // Chooses the entry with exactly this text, as a click would (false when it is not there).
    static bool Choose(HWND page, int id, const std::wstring &text);
    static bool IsEnabled(HWND page, int id);

protected:
    // The texts of the message boxes shown since the last call.
    std::vector<std::wstring> NewBoxes();

private:
    size_t m_boxesSeen = 0;
};

} // namespace chartparams_test
