// The grid over rows of megabytes, a declared query's: Ctrl+End walks to the last row and
// Ctrl+Home back to the first while the result set keeps in memory only the rows the grid's
// setting "MaxBytesInMemory" lets it (the others on disk), and a cell the grid shows is made from
// the row as the result set holds it and handed through the kit's styles without a copy. So the
// person's client holds that bound and a few rows, not every row read. The bound and the peak are
// counted in rows: what the client holds besides them is a small part of one.
#include "GridFixture.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CPRegistry.h>
#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <testing/heap_peak.h>

#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <string_view>

namespace grid_test {
namespace {

constexpr int64_t kRowBytes = 2 << 20;
constexpr long kRows = 6;
constexpr DWORD kBound = kRowBytes * 12 / 5;

class LargeRowsTest : public GridTest {
protected:
    void Press(UINT key, UINT modifiers) {
        lumarc::grid::PressGridKey(m_grid->GetSafeHwnd(), key, modifiers);
        lumarc::mfc::PumpMessages();
    }
    // What a cell of the large column should show for `row` and does not, or nothing.
    std::string Fault(ROWCOL row) {
        const CString shown = m_grid->GetValueRowCol(row, 1);
        const std::wstring_view text(shown.GetString(), static_cast<size_t>(shown.GetLength()));
        wchar_t digits[24];
        std::swprintf(digits, 24, L"%08lu", static_cast<unsigned long>(row));
        if (static_cast<int64_t>(text.size()) != kRowBytes ||
            text.substr(text.size() - 8) != digits ||
            std::wcsspn(shown.GetString(), L"0") < text.size() - 8)
            return "row " + std::to_string(row) + " shows another text";
        return "";
    }

    CGridView *m_grid = nullptr;
};

TEST_F(LargeRowsTest, CtrlEndAndBackHoldTheGridsByteBoundAndAFewRows) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the allocations are seen only by the sanitizer's allocator";
    // The person's bound, put back afterwards: the settings are the program's.
    DWORD before = 0;
    bool had = false;
    {
        CPRegistry settings;
        ASSERT_TRUE(settings.PushDirectory(L"Grid"));
        had = settings.GetValue(L"MaxBytesInMemory", before) != FALSE;
        ASSERT_TRUE(settings.SetValue(L"MaxBytesInMemory", kBound, CPRegistry::Replace));
    }
    AdSessionPtr session = Session();
    AdBucketPtr folder = GetBucket(session, Personal(session));
    AdEntityDef *defects = GetEntityDefOrFamily(session, L"Defect");
    AdQueryDefPtr definition = BuildQueryDef(session, defects, 0);
    // Row x: '0's ending in x as eight digits, then x.
    definition->SetDeclaredSQL(
        (L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
         std::to_wstring(kRows) + L") SELECT substr(hex(zeroblob(" +
         std::to_wstring(kRowBytes / 2) + L")), 1, " + std::to_wstring(kRowBytes - 8) +
         L") || printf('%08d', x) AS v, x FROM n")
            .c_str());
    AdBucketPtr item = BuildBucket(session, folder->GetUserId(), L"Large rows",
                                   AD_BUCKET_TYPE_QUERY, 0, folder, defects, definition);
    ASSERT_TRUE(item);
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] {
        if (m_grid)
            m_grid->GetParentFrame()->SendMessage(WM_CLOSE);
        lumarc::mfc::PumpMessages();
        UnbuildBucket(Session(), GetBucket(Session(), item->GetDbId()));
        CPRegistry settings;
        if (!settings.PushDirectory(L"Grid"))
            return;
        if (had)
            settings.SetValue(L"MaxBytesInMemory", before, CPRegistry::Replace);
        else
            deskclient::testing::RemoveSettingValue(L"Grid", L"MaxBytesInMemory");
    }};
    // The large column is drawn at no width: the headless client's drawing keeps what it draws,
    // which a person's screen does not.
    {
        AdDatabaseDescPtr database = session->GetSessionDatabase();
        CString name;
        name.Format(L"%s:=%s:=%ld", database->GetDbSetName().GetString(),
                    database->GetName().GetString(), item->GetDbId());
        CPRegistry settings;
        ASSERT_TRUE(settings.PushDirectory(L"WindowSizes\\Grid"));
        ASSERT_TRUE(settings.SetValue(name, L"22,0", CPRegistry::Replace));
    }

    m_grid = Run(L"Large rows");
    ASSERT_NE(m_grid, nullptr);
    AdResultSetPtr rows = m_grid->GetDocument()->GetResultSet();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->GetMaxBytesInMemory(), static_cast<int64_t>(kBound));
    ASSERT_EQ(m_grid->GetColWidth(1), 0);

    std::vector<std::string> faults;
    int64_t peak = 0;
    {
        lumarc::testing::HeapPeak measure;
        Press(VK_END, lumarc::grid::kControl);
        if (m_grid->GetRowCount() != static_cast<ROWCOL>(kRows))
            faults.push_back(std::to_string(m_grid->GetRowCount()) + " rows");
        if (std::string fault = Fault(kRows); !fault.empty())
            faults.push_back(fault);
        Press(VK_HOME, lumarc::grid::kControl);
        if (std::string fault = Fault(1); !fault.empty())
            faults.push_back(fault);
        peak = static_cast<int64_t>(measure.Peak());
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    // The rows the window let go were read back from disk as the grid showed them: more rows
    // read than the run has. The peak alone would not tell, as the run's first rows were read
    // before it was measured.
    EXPECT_GT(rows->GetRowsRead(), kRows) << "every row read was kept in memory";
    EXPECT_LT(peak, kBound + 5 * kRowBytes)
        << "the client's peak was " << peak / double(kRowBytes) << " rows";
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
} // namespace grid_test
