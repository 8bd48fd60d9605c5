// The grid's text export as a person runs it (the "Export Grid" dialog answered through the UI
// driver), the file read back with python3's codecs and csv: all rows including those the grid had
// not fetched, selected rows, the delimiters, the proposed file name, and the refusals - no rows
// selected, a file that cannot be made or may not be replaced, an export cancelled before the
// last row.
#include "GridRowsFixture.h"

#include "CGridExport.h"
#include "testing/test_support.h"

#include <lumarc/ReplacingFile.h>
#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>

namespace gridrows_test {
namespace {

using gridexport::kAllRows;
using gridexport::kDelimiter;
using gridexport::kFileName;
using gridexport::kSelectedRows;
using lumarc::grid::ClickGridCell;
using lumarc::mfc::DialogRequest;
using lumarc::text::FromUtf8;
using lumarc::text::ToUtf8;
constexpr UINT kExportDialog = gridexport::kExportTemplate;

constexpr UINT kExportGrid = 33152;

class ExportTest : public GridRowsTest {
protected:
    // Answers the next "Export Grid" dialog as a person: the proposed file name is kept in
    // m_proposed, the file name and delimiter are typed, the rows chosen, then OK.
    void AnswerExport(const std::string &path, const std::wstring &delimiter, bool allRows) {
        m_driver.dialogActions.push_back([=](const DialogRequest &request) {
            EXPECT_EQ(request.templateId, kExportDialog);
            HWND name = GetDlgItem(request.dialog, kFileName);
            wchar_t proposed[512] = {};
            GetWindowTextW(name, proposed, 512);
            m_proposed = proposed;
            EXPECT_TRUE(lumarc::mfc::TypeText(name, FromUtf8(path)));
            EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(request.dialog, kDelimiter), delimiter));
            EXPECT_TRUE(
                lumarc::mfc::ClickButton(request.dialog, allRows ? kAllRows : kSelectedRows));
            EXPECT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDOK));
            // Escape waits in the queue and reaches the grid while the export runs.
            if (m_escapeDuringExport)
                m_grid->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        });
    }
    void Export() {
        Frame().SendMessage(WM_COMMAND, kExportGrid, 0);
        lumarc::mfc::PumpMessages();
    }
    // A path in the test's own folder, emptied at its first use.
    std::string Scratch(const std::string &file) {
        if (m_folder.empty())
            m_folder = lumarc::testing::MakeScratchDir(
                std::string("gridrows-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        return m_folder + "/" + file;
    }
    // The grid's texts of a row, columns 1 to the last, as the file should hold them.
    std::vector<std::string> GridRow(ROWCOL row) {
        std::vector<std::string> cells;
        for (ROWCOL col = 1; col <= m_grid->GetColCount(); ++col)
            cells.push_back(ToUtf8(m_grid->GetValueRowCol(row, col).GetString()));
        return cells;
    }

    std::wstring m_proposed;
    bool m_escapeDuringExport = false;
    std::string m_folder;
};

TEST_F(ExportTest, AllRowsAreWrittenIncludingRowsNotYetFetched) {
    constexpr int kRecords = 320;
    LoadDefects(
        kRecords, [](long i) { return L"row " + std::to_wstring(1000 + i); },
        [](long i) {
            return FieldValues{{L"priority", std::to_wstring(i)}};
        });
    ASSERT_NE(RunQuery(L"Every row", {L"id", L"headline", L"priority"}), nullptr);
    ASSERT_LT(m_grid->GetRowCount(), static_cast<ROWCOL>(kRecords))
        << "the grid has not fetched every row yet";

    const std::string path = Scratch("every-row.txt");
    AnswerExport(path, L"<tab>", true);
    Export();
    EXPECT_TRUE(m_driver.messageBoxes.empty());

    const auto rows = ReadExport(path, "\t");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRecords + 1));
    EXPECT_EQ(rows[0], GridRow(0)) << "the header row comes first";
    std::set<std::string> headlines;
    const ROWCOL headline = ColumnHeaded(L"headline") - 1;
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), rows[0].size()) << "row " << i;
        EXPECT_EQ(rows[i], GridRow(static_cast<ROWCOL>(i))) << "row " << i;
        headlines.insert(rows[i][headline]);
    }
    EXPECT_EQ(headlines.size(), static_cast<size_t>(kRecords)) << "every record once";
}

TEST_F(ExportTest, SelectedRowsAreWrittenUnderTheHeaderWithTheChosenDelimiter) {
    for (const wchar_t *headline : {L"one", L"two", L"three", L"four", L"five", L"six"})
        AddDefect(headline, {{L"priority", L"3"}});
    ASSERT_NE(RunQuery(L"Some rows", {L"headline", L"priority"}), nullptr);
    ASSERT_EQ(m_grid->GetRowCount(), 6u);
    // The row clicked shows its record first; Ctrl adds rows without showing theirs.
    ASSERT_TRUE(ClickGridCell(Grid(), 2, 1));
    lumarc::mfc::PumpMessages();
    ASSERT_TRUE(ClickGridCell(Grid(), 4, 1, lumarc::grid::kControl));
    lumarc::mfc::PumpMessages();
    ASSERT_TRUE(ClickGridCell(Grid(), 5, 1, lumarc::grid::kControl));
    lumarc::mfc::PumpMessages();

    struct Case {
        std::wstring typed;
        std::string delimiter;
    };
    for (const Case &c : {Case{L"<tab>", "\t"}, Case{L";", ";"}, Case{L"|", "|"}}) {
        const std::string path = Scratch("selected-" + std::to_string(c.delimiter[0]) + ".txt");
        AnswerExport(path, c.typed, false);
        Export();
        const auto rows = ReadExport(path, c.delimiter);
        ASSERT_EQ(rows.size(), 4u) << ToUtf8(c.typed);
        EXPECT_EQ(rows[0], GridRow(0));
        EXPECT_EQ(rows[1], GridRow(2));
        EXPECT_EQ(rows[2], GridRow(4));
        EXPECT_EQ(rows[3], GridRow(5));
        // The cells hold no delimiter of their own, so the file splits exactly at the chosen one.
        EXPECT_EQ(rows[1].size(), static_cast<size_t>(m_grid->GetColCount()));
    }
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(ExportTest, TheProposedNameIsThePathNameUpToItsFirstStop) {
    AddDefect(L"named");
    ASSERT_NE(RunQuery(L" Weekly list.v2*x", {L"headline"}), nullptr);
    m_driver.dialogActions.push_back([this](const DialogRequest &request) {
        wchar_t proposed[512] = {};
        GetWindowTextW(GetDlgItem(request.dialog, kFileName), proposed, 512);
        m_proposed = proposed;
        lumarc::mfc::ClickButton(request.dialog, IDCANCEL);
    });
    Export();
    EXPECT_EQ(m_proposed, L"Weekly list.txt");
}

TEST_F(ExportTest, RefusalsLeaveNoFile) {
    // A query that finds nothing leaves no row to select.
    ASSERT_NE(RunQuery(L"Nothing to export", {L"headline"}), nullptr);
    const size_t shown = Boxes().size();
    const std::string none = Scratch("none.txt");
    AnswerExport(none, L"<tab>", false);
    Export();
    ASSERT_EQ(Boxes().size(), shown + 1);
    EXPECT_EQ(Boxes().back(), Text(1586));
    EXPECT_FALSE(std::filesystem::exists(none));

    // A file in a folder that does not exist cannot be made.
    const std::string unreachable = Scratch("missing-folder") + "/out.txt";
    AnswerExport(unreachable, L"<tab>", true);
    Export();
    ASSERT_EQ(Boxes().size(), shown + 2);
    EXPECT_EQ(Boxes().back(), Text(1512, FromUtf8(unreachable).c_str()));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(unreachable).parent_path()));
}

// A file already there is replaced keeping its permission bits (never set-id bits); what may not
// be replaced - a file the person may not write, a FIFO, a folder - is refused with the export's
// own message naming the file and stays as it was (judged by stat).
TEST_F(ExportTest, AFileReplacedKeepsItsPermissionsAndWhatMayNotBeReplacedIsRefused) {
    AddDefect(L"kept bits");
    ASSERT_NE(RunQuery(L"Bits", {L"headline"}), nullptr);
    enum Kind { kFile, kFifo, kFolder };
    struct Case {
        const char *file;
        Kind kind;
        mode_t mode;
        bool replaced;
        mode_t after;
    };
    const Case cases[] = {
        {"private.txt", kFile, 0600, true, 0600}, {"group.txt", kFile, 0640, true, 0640},
        {"set-id.txt", kFile, 06775, true, 0775}, {"readonly.txt", kFile, 0444, false, 0444},
        {"fifo.txt", kFifo, 0644, false, 0644},   {"folder.txt", kFolder, 0755, false, 0755}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Scratch(c.file);
        if (c.kind == kFile)
            lumarc::testing::WriteFile(path, "old\n");
        else if (c.kind == kFifo)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_TRUE(std::filesystem::create_directory(path));
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const size_t shown = Boxes().size();
        AnswerExport(path, L"<tab>", true);
        Export();
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after);
        if (c.replaced) {
            EXPECT_EQ(Boxes().size(), shown);
            EXPECT_EQ(ReadExport(path, "\t").size(), 2u) << "the header and the one row";
            continue;
        }
        ASSERT_EQ(Boxes().size(), shown + 1);
        EXPECT_EQ(Boxes().back(), Text(1512, FromUtf8(path).c_str()));
        if (c.kind == kFile) {
            EXPECT_EQ(lumarc::testing::ReadFile(path), "old\n");
        }
        EXPECT_EQ(c.kind == kFifo, S_ISFIFO(status.st_mode));
        EXPECT_EQ(c.kind == kFolder, S_ISDIR(status.st_mode));
    }
}

TEST_F(ExportTest, AnExportCancelledBeforeTheLastRowWritesNothing) {
    constexpr int kRecords = 1200;
    LoadDefects(kRecords, [](long i) { return L"many " + std::to_wstring(i); });
    ASSERT_NE(RunQuery(L"Many rows", {L"headline"}), nullptr);
    ASSERT_LT(m_grid->GetRowCount(), static_cast<ROWCOL>(kRecords));

    // A file already there stays as it was.
    const std::string path = Scratch("kept.txt");
    lumarc::testing::WriteFile(path, "what was there before\n");
    // Escape reaches the grid while it walks to the last row; the person confirms the cancel.
    m_escapeDuringExport = true;
    AnswerExport(path, L"<tab>", true);
    m_driver.messageBoxAnswers.push_back(IDYES);
    Export();

    EXPECT_EQ(lumarc::testing::ReadFile(path), "what was there before\n");
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), Text(1937, FromUtf8(path).c_str()));
    for (const std::string &temporary : lumarc::files::TemporaryPaths(path))
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)))
            << "no temporary left: " << temporary;
}

} // namespace
} // namespace gridrows_test
