// Sorting the grid by a column as a person does it: double clicks on a column header and the sort
// commands, over whole numbers, texts that differ in case, dates and an empty result.
#include "GridRowsFixture.h"

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include <algorithm>
#include <functional>

namespace gridrows_test {
namespace {

using lumarc::grid::DoubleClickGridCell;

constexpr UINT kSortToggle = 33249;
constexpr UINT kSortAscending = 33250;
constexpr UINT kSortDescending = 33251;

class SortTest : public GridRowsTest {
protected:
    // A menu or toolbar pick of the command: it reaches the active grid through the main frame.
    void Pick(UINT command) {
        Frame().SendMessage(WM_COMMAND, command, 0);
        lumarc::mfc::PumpMessages();
    }
    void DoubleClickHeader(const wchar_t *header) {
        const ROWCOL column = ColumnHeaded(header);
        ASSERT_NE(column, 0u) << header;
        // A person scrolls the grid back to its first columns to reach the header.
        lumarc::grid::ScrollGrid(Grid(), SB_LEFT, SB_HORZ);
        ASSERT_TRUE(DoubleClickGridCell(Grid(), 0, column)) << header;
        lumarc::mfc::PumpMessages();
    }
    bool StatusShown(UINT id) {
        const std::wstring text = Text(id);
        return std::find(m_driver.statusTexts.begin(), m_driver.statusTexts.end(), text) !=
               m_driver.statusTexts.end();
    }
};

// A driver installed for a while in place of the test's own: it answers and records as that one
// does and shows each status text to `watch` as it appears.
class StatusWatcher : public lumarc::mfc::RecordingUiDriver {
public:
    StatusWatcher(lumarc::mfc::RecordingUiDriver &recording,
                  std::function<void(const std::wstring &)> watch)
        : m_recording(recording), m_watch(std::move(watch)),
          m_previous(lumarc::mfc::SetUiDriver(this)) {}
    ~StatusWatcher() override { lumarc::mfc::SetUiDriver(m_previous); }
    int MessageBox(const lumarc::mfc::MessageBoxRequest &request) override {
        return m_recording.MessageBox(request);
    }
    void StatusText(HWND frame, const std::wstring &text) override {
        m_recording.StatusText(frame, text);
        m_watch(text);
    }
    void Dialog(const lumarc::mfc::DialogRequest &request) override { m_recording.Dialog(request); }

private:
    lumarc::mfc::RecordingUiDriver &m_recording;
    std::function<void(const std::wstring &)> m_watch;
    lumarc::mfc::UiDriver *m_previous;
};

// Folds A-Z only, as the sort compares texts.
std::wstring Folded(std::wstring text) {
    for (wchar_t &ch : text)
        if (ch >= L'A' && ch <= L'Z')
            ch = static_cast<wchar_t>(ch - L'A' + L'a');
    return text;
}

TEST_F(SortTest, HeaderDoubleClicksAndCommandsOrderWholeNumbersByValue) {
    // Headline order, text order of the numbers and their numeric order all differ.
    AddDefect(L"a top", {{L"priority", L"2000000000"}});
    AddDefect(L"b bottom", {{L"priority", L"-2000000000"}});
    AddDefect(L"c seven", {{L"priority", L"7"}});
    AddDefect(L"d minus nine", {{L"priority", L"-9"}});
    AddDefect(L"e ten", {{L"priority", L"10"}});
    ASSERT_NE(RunQuery(L"By priority", {L"priority", L"headline"}), nullptr);
    ASSERT_EQ(m_grid->GetRowCount(), 5u);

    const std::vector<std::wstring> ascending{L"b bottom", L"d minus nine", L"c seven", L"e ten",
                                              L"a top"};
    const std::vector<std::wstring> descending(ascending.rbegin(), ascending.rend());
    const std::vector<std::wstring> byHeadline{L"a top", L"b bottom", L"c seven", L"d minus nine",
                                               L"e ten"};
    const std::vector<std::wstring> byHeadlineDown(byHeadline.rbegin(), byHeadline.rend());

    struct Step {
        const char *what;
        std::function<void()> act;
        std::vector<std::wstring> expected;
    };
    const std::vector<Step> steps{
        {"first double click: ascending", [&] { DoubleClickHeader(L"priority"); }, ascending},
        {"second double click: descending", [&] { DoubleClickHeader(L"priority"); }, descending},
        {"another column starts ascending", [&] { DoubleClickHeader(L"headline"); }, byHeadline},
        {"Sort Descending on it", [&] { Pick(kSortDescending); }, byHeadlineDown},
        {"Sort Descending again does not toggle", [&] { Pick(kSortDescending); }, byHeadlineDown},
        {"Sort toggles to ascending", [&] { Pick(kSortToggle); }, byHeadline},
        {"back on the numbers: ascending", [&] { DoubleClickHeader(L"priority"); }, ascending},
        {"Sort Ascending keeps it", [&] { Pick(kSortAscending); }, ascending},
    };
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(Headlines(), step.expected) << step.what;
    }
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    EXPECT_TRUE(StatusShown(1618)) << "the sort shows its progress";
}

TEST_F(SortTest, TextsCompareWithoutCaseAndRowsStayWithTheirRecords) {
    const std::vector<std::pair<std::wstring, std::wstring>> records{
        {L"beta", L"1"}, {L"Alpha", L"2"}, {L"gamma", L"3"}, {L"BETA", L"4"}, {L"alpha", L"5"}};
    for (const auto &[headline, priority] : records)
        AddDefect(headline, {{L"priority", priority}});
    ASSERT_NE(RunQuery(L"By headline", {L"priority", L"headline"}), nullptr);

    DoubleClickHeader(L"headline");
    std::vector<std::wstring> folded;
    for (const std::wstring &headline : Headlines())
        folded.push_back(Folded(headline));
    EXPECT_EQ(folded, (std::vector<std::wstring>{L"alpha", L"alpha", L"beta", L"beta", L"gamma"}));
    // Each row still shows its own record's number beside its headline.
    const std::vector<std::wstring> headlines = Headlines();
    const std::vector<std::wstring> priorities = Column(ColumnHeaded(L"priority"));
    for (size_t i = 0; i < headlines.size(); ++i) {
        auto record = std::find_if(records.begin(), records.end(),
                                   [&](const auto &r) { return r.first == headlines[i]; });
        ASSERT_NE(record, records.end()) << headlines[i];
        EXPECT_EQ(priorities[i], record->second) << headlines[i];
    }
}

TEST_F(SortTest, DatesSortAsDates) {
    AddDefect(L"march", {{L"due_date", L"2024-03-01"}});
    AddDefect(L"new year's eve", {{L"due_date", L"2023-12-31 23:00:00"}});
    AddDefect(L"leap day", {{L"due_date", L"2024-02-29"}});
    AddDefect(L"october morning", {{L"due_date", L"2024-10-05 08:00:00"}});
    AddDefect(L"october evening", {{L"due_date", L"2024-10-05 20:30:00"}});
    ASSERT_NE(RunQuery(L"By due date", {L"due_date", L"headline"}), nullptr);

    DoubleClickHeader(L"due_date");
    EXPECT_EQ(Headlines(), (std::vector<std::wstring>{L"new year's eve", L"leap day", L"march",
                                                      L"october morning", L"october evening"}));
    DoubleClickHeader(L"due_date");
    EXPECT_EQ(Headlines(), (std::vector<std::wstring>{L"october evening", L"october morning",
                                                      L"march", L"leap day", L"new year's eve"}));
}

TEST_F(SortTest, AHundredThousandRowsSortInOneReadAndEscapeCancelsTheNextSort) {
    constexpr long kRecords = 100'000;
    // A permutation of 0 .. kRecords - 1 (7919 is prime to kRecords), so every rank is known.
    LoadDefects(
        kRecords, [](long i) { return L"n" + std::to_wstring(i); },
        [](long i) {
            return FieldValues{{L"priority", std::to_wstring(i * 7919 % kRecords)}};
        });
    ASSERT_NE(RunQuery(L"Large", {L"priority", L"headline"}), nullptr);
    AdResultSetPtr rows = m_grid->GetDocument()->GetResultSet();
    ASSERT_TRUE(rows);
    const long readBefore = rows->GetRowsRead();
    ASSERT_LT(readBefore, 2000) << "the first screen reads only its buffer";

    // The rows read by the time the keys are sorted ("Sorting......") are those of the key pass.
    long readByKeys = -1;
    {
        StatusWatcher watcher(m_driver, [&](const std::wstring &text) {
            if (text == Text(1619))
                readByKeys = rows->GetRowsRead() - readBefore;
        });
        DoubleClickHeader(L"priority");
    }
    EXPECT_GE(readByKeys, kRecords - readBefore) << "every record is read";
    EXPECT_LE(readByKeys, kRecords) << "never read again from the first row";
    ASSERT_EQ(m_grid->GetRowCount(), static_cast<ROWCOL>(kRecords));
    const ROWCOL priority = ColumnHeaded(L"priority");
    for (ROWCOL row : {1u, 2u, 3u, 50'000u, 100'000u})
        EXPECT_EQ(m_grid->GetValueRowCol(row, priority), std::to_wstring(row - 1).c_str());
    EXPECT_FALSE(StatusShown(1508));

    // Escape during the next sort (descending): the person confirms, the order stays ascending.
    m_grid->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    m_driver.messageBoxAnswers.push_back(IDYES);
    DoubleClickHeader(L"priority");
    EXPECT_TRUE(StatusShown(1508)) << "Canceled...";
    for (ROWCOL row : {1u, 2u, 100'000u})
        EXPECT_EQ(m_grid->GetValueRowCol(row, priority), std::to_wstring(row - 1).c_str());
}

} // namespace
} // namespace gridrows_test
