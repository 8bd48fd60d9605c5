// The grid over a large result: the first screen reads only its rows, the count reaches the host
// only after a walk to the end, moving back and forth never reads the result again from its first
// row, and a walk the person cancels keeps the rows seen and the count open.
#include "GridFixture.h"

#include "DeskpanesIds.h"

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/store/testing/BulkLoad.h>

#include <cstdio>

namespace grid_test {
namespace {

constexpr long kRecords = 100000;

std::wstring Headline(long index) {
    wchar_t text[32];
    swprintf(text, 32, L"bulk %06ld", index);
    return text;
}

class FetchTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        if (HasFatalFailure())
            return;
        lumarc::store::testing::BulkLoad(
            L"Defect", kRecords, [](long index, lumarc::store::testing::BulkRecord &record) {
                record.values = {{L"headline", Headline(index)}, {L"severity", L"3-Average"}};
            });
        SaveQuery(L"Bulk", {L"headline"}, L"bulk ");
        m_grid = Run(L"Bulk");
        ASSERT_NE(m_grid, nullptr);
        m_rows = m_grid->GetDocument()->GetResultSet();
        ASSERT_TRUE(m_rows);
        // The new window took the focus, and a grid that gets the focus tells the rows it has
        // seen so far; from here on the focus stays, so what the host hears is the walk's.
        lumarc::mfc::PumpMessages();
        Frame().m_received.clear();
    }

    void Press(UINT key, UINT modifiers) {
        lumarc::grid::PressGridKey(m_grid->GetSafeHwnd(), key, modifiers);
        lumarc::mfc::PumpMessages();
    }
    std::wstring Cell(ROWCOL row) {
        return static_cast<const wchar_t *>(m_grid->GetValueRowCol(row, 1));
    }
    // The counts the host heard of that carry a number (code 1).
    std::vector<LPARAM> CountsHeard() {
        lumarc::mfc::PumpMessages();
        std::vector<LPARAM> counts;
        for (const DeskClientMessage &message : Frame().Received(UM_RECORDCOUNT))
            if (message.wParam == 1)
                counts.push_back(message.lParam);
        return counts;
    }

    // Every count heard is the result's (a request beyond the end tells it again).
    static void ExpectCount(const std::vector<LPARAM> &counts, long count) {
        ASSERT_FALSE(counts.empty());
        for (LPARAM heard : counts)
            EXPECT_EQ(heard, count);
    }

    CGridView *m_grid = nullptr;
    AdResultSetPtr m_rows;
};

TEST_F(FetchTest, TheFirstScreenReadsItsRowsOnlyAndTheCountComesAfterTheWalkToTheEnd) {
    const ROWCOL shown = m_grid->GetLastVisibleRow();
    ASSERT_GT(shown, 5u) << "the grid shows a screen of rows";
    EXPECT_EQ(Cell(1), Headline(0));
    EXPECT_EQ(Cell(shown), Headline(static_cast<long>(shown) - 1));
    // The grid knows the rows it showed and one more; the result read its first buffer.
    EXPECT_LE(m_grid->GetRowCount(), shown + 1);
    EXPECT_LT(m_rows->GetRowsRead(), 1000);
    EXPECT_TRUE(CountsHeard().empty()) << "the count is still open";

    Press(VK_END, lumarc::grid::kControl);
    EXPECT_EQ(m_grid->GetRowCount(), static_cast<ROWCOL>(kRecords));
    ExpectCount(CountsHeard(), kRecords);
    EXPECT_EQ(Cell(kRecords), Headline(kRecords - 1));
    EXPECT_GE(m_rows->GetRowsRead(), kRecords);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FetchTest, MovingBackAndForthNeverReadsTheResultAgainFromItsFirstRow) {
    const ROWCOL shown = m_grid->GetLastVisibleRow();
    Press(VK_END, lumarc::grid::kControl);
    ASSERT_EQ(m_grid->GetRowCount(), static_cast<ROWCOL>(kRecords));
    const long afterWalk = m_rows->GetRowsRead();

    // Back to the top and down a few pages, then to the end again: each move costs about the
    // rows it passes, never a read of the result from its first row.
    Press(VK_HOME, lumarc::grid::kControl);
    EXPECT_EQ(Cell(1), Headline(0));
    for (int page = 0; page < 3; ++page)
        Press(VK_NEXT, lumarc::grid::kNoModifier);
    const ROWCOL top = m_grid->GetTopRow();
    EXPECT_GT(top, shown);
    EXPECT_EQ(Cell(top), Headline(static_cast<long>(top) - 1));
    Press(VK_END, lumarc::grid::kControl);
    EXPECT_EQ(Cell(kRecords), Headline(kRecords - 1));
    EXPECT_LT(m_rows->GetRowsRead() - afterWalk, 5000) << "moving over the result read it again";
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FetchTest, ACancelledWalkKeepsTheRowsSeenAndTheCountOpenAndALaterWalkGoesOn) {
    // The person presses Escape while the walk runs and answers the abort question with Yes.
    const ROWCOL firstScreen = m_grid->GetLastVisibleRow();
    m_driver.messageBoxAnswers = {IDYES};
    m_grid->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    Press(VK_END, lumarc::grid::kControl);
    ASSERT_EQ(Boxes(), std::vector<std::wstring>{Text(1509)});
    const ROWCOL seen = m_grid->GetRowCount();
    EXPECT_GT(seen, firstScreen + 1);
    EXPECT_EQ(m_grid->GetLastVisibleRow(), seen) << "the move went to the last row seen";
    EXPECT_LT(seen, static_cast<ROWCOL>(kRecords));
    EXPECT_TRUE(CountsHeard().empty()) << "a cancelled walk tells no count";
    const std::vector<std::wstring> &status = m_driver.statusTexts;
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[status.size() - 2], Text(1508));
    EXPECT_EQ(status.back(), Text(57345));
    EXPECT_EQ(Cell(seen), Headline(static_cast<long>(seen) - 1));

    // Without Escape the next walk goes on from there to the end.
    const long before = m_rows->GetRowsRead();
    Press(VK_END, lumarc::grid::kControl);
    ExpectCount(CountsHeard(), kRecords);
    EXPECT_EQ(m_grid->GetRowCount(), static_cast<ROWCOL>(kRecords));
    EXPECT_LE(m_rows->GetRowsRead() - before, kRecords - static_cast<long>(seen) + 1000);
}

} // namespace
} // namespace grid_test
