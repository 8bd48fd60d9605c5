// The limited-result sheet on a person's road: the database's configured limits cut a run, the
// sheet's Basic page shows the rows fetched, runs again with a typed soft limit, refuses soft
// limits below 1 and cancels; the session's soft limit; the hard-limit text; and the Advanced
// page's export of the whole result, read back with Python's csv after UTF-16 decoding.
#include "QueryDocFixture.h"

#include "CResultSetSheet.h"
#include "DeskpanesSeams.h"

#include <AdSession.h>
#include <lumarc/mfc/property_sheet.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/RowLimits.h"
#include "lumarc/store/SampleInstallation.h"
#include "testing/test_support.h"

#include <functional>

namespace querydoc_test {
namespace {

namespace sample = lumarc::store::sample;
using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;

// Controls of the sheet's pages.
constexpr int kShowResults = 5339;
constexpr int kRerunQuery = 5340;
constexpr int kCancelQuery = 5341;
constexpr int kHardLimit = 5342;
constexpr int kSoftLimit = 5343;
constexpr int kSessionSwitch = 5344;
constexpr int kExplanation = 5350;
constexpr int kExportDelimiter = 5345;
constexpr int kExportFileName = 5346;
constexpr int kExportAll = 5348;

HWND CurrentPage(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// The administrator's row limits for the sample database, for one scope (none afterwards).
class ScopedRowLimits {
public:
    ScopedRowLimits(long soft, long hard) { Set({soft, hard}); }
    ~ScopedRowLimits() { Set({0, 0}); }

private:
    static void Set(const lumarc::store::RowLimits &limits) {
        AdSessionPtr admin =
            AdSessionMgr::UserLogon(sample::kAdmin.login.c_str(), sample::kAdmin.password.c_str(),
                                    sample::kDatabase, 1, L"", 3, 0);
        AdStoreCall([&] {
            lumarc::store::SetConfiguredRowLimits(lumarc::metadata::EngineOf(admin.get()), limits);
        });
        AdSessionMgr::UserLogoff(admin);
    }
};

class LimitSheetTest : public QueryDocTest {
protected:
    void SetUp() override {
        QueryDocTest::SetUp();
        ResetMemory();
    }
    void TearDown() override {
        ResetMemory();
        QueryDocTest::TearDown();
    }
    static void ResetMemory() {
        CQueryDoc::s_useSessionSoftLimit = 0;
        CQueryDoc::s_rememberedSoftLimit = 0;
        CQueryDoc::s_rememberedHardLimit = 0;
    }
    // The person answers the sheet's Basic page with `act` (given the page).
    void OnBasicPage(std::function<void(HWND sheet, HWND page)> act) {
        m_driver.dialogActions.push_back([this, act](const DialogRequest &request) {
            ++m_sheets;
            HWND page = CurrentPage(request.dialog);
            ASSERT_NE(page, nullptr);
            act(request.dialog, page);
        });
    }
    // The rows of the query's window, walked to the end.
    long RowsShown(const wchar_t *name) {
        CQueryDoc *document = Grid(name);
        if (document == nullptr || !document->GetResultSet())
            return -1;
        AdResultSetPtr rows = document->GetResultSet();
        long count = 0;
        int row = 0;
        for (rows->MoveFirst(row); row == AD_ROW_OK; rows->MoveNext(row))
            ++count;
        return count;
    }

    int m_sheets = 0;
};

TEST_F(LimitSheetTest, ASoftLimitStopsTheRunUntilThePersonChooses) {
    StoreQuery(L"All defects");
    ScopedRowLimits limits(1, 0);

    // Show Results shows the rows fetched; a soft limit typed meanwhile is not taken.
    OnBasicPage([](HWND sheet, HWND page) {
        for (int hidden : {IDOK, IDCANCEL, IDHELP, 12321}) {
            HWND button = GetDlgItem(sheet, hidden);
            EXPECT_TRUE(button == nullptr || !IsWindowVisible(button)) << hidden;
        }
        EXPECT_EQ(ControlText(page, kSoftLimit), L"1");
        EXPECT_EQ(ControlText(page, kHardLimit), L"0");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kHardLimit)));
        EXPECT_EQ(ControlText(page, kExplanation),
                  L"The query results were limited to 1 records because the number of records "
                  L"exceed the Soft Limit.");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kRerunQuery)));
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(page, kSoftLimit), L"2"));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kRerunQuery)));
        EXPECT_TRUE(ClickButton(page, kShowResults));
    });
    RunFromTree(L"All defects");
    EXPECT_EQ(m_sheets, 1);
    ASSERT_NE(Grid(L"All defects"), nullptr);
    EXPECT_EQ(Grid(L"All defects")->GetExecutionStatus(), CQueryDoc::Executed);
    EXPECT_EQ(RowsShown(L"All defects"), 1);
    EXPECT_EQ(CQueryDoc::s_rememberedSoftLimit, 1);
    CloseByHand(Grid(L"All defects"));

    // Re-run Query with 2 runs again with the typed limit, which is remembered.
    OnBasicPage([](HWND, HWND page) {
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(page, kSoftLimit), L"2"));
        EXPECT_TRUE(ClickButton(page, kRerunQuery));
    });
    RunFromTree(L"All defects");
    EXPECT_EQ(RowsShown(L"All defects"), 2);
    EXPECT_EQ(CQueryDoc::s_rememberedSoftLimit, 2);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(LimitSheetTest, ASoftLimitBelowOneIsRefusedAndCancelClosesTheWindow) {
    StoreQuery(L"Refused");
    ScopedRowLimits limits(1, 0);
    OnBasicPage([](HWND, HWND page) {
        for (const wchar_t *typed : {L"0", L"none", L"-3"}) {
            EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(page, kSoftLimit), typed));
            EXPECT_TRUE(ClickButton(page, kRerunQuery));
            EXPECT_TRUE(IsWindow(page)) << "the sheet stays open";
        }
        // Left empty, the query cannot run again.
        EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(page, kSoftLimit), L""));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kRerunQuery)));
        EXPECT_FALSE(ClickButton(page, kRerunQuery));
        EXPECT_TRUE(ClickButton(page, kCancelQuery));
    });
    RunFromTree(L"Refused");
    const std::wstring refusal = L"Soft Limit value must be greater than or equal to 1";
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{refusal, refusal, refusal}));
    for (const auto &box : m_driver.messageBoxes)
        EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    EXPECT_EQ(CQueryDoc::s_rememberedSoftLimit, 1) << "unchanged by the refused values";
    EXPECT_EQ(Grid(L"Refused"), nullptr) << "the item closed the window it opened";
}

TEST_F(LimitSheetTest, TheSessionsSoftLimitIsOfferedForEveryQuery) {
    StoreQuery(L"Session");
    {
        ScopedRowLimits limits(1, 0);
        OnBasicPage([](HWND, HWND page) {
            EXPECT_EQ(IsDlgButtonChecked(page, kSessionSwitch), static_cast<UINT>(BST_UNCHECKED));
            EXPECT_TRUE(ClickButton(page, kSessionSwitch));
            EXPECT_TRUE(lumarc::mfc::TypeText(GetDlgItem(page, kSoftLimit), L"2"));
            EXPECT_TRUE(ClickButton(page, kRerunQuery));
        });
        RunFromTree(L"Session");
        EXPECT_EQ(CQueryDoc::s_useSessionSoftLimit, 1);
        EXPECT_EQ(RowsShown(L"Session"), 2);
        CloseByHand(Grid(L"Session"));
    }
    // The database's soft limit is now above the session's: the sheet comes although the rows
    // were not cut, and starts with the session's limit.
    ScopedRowLimits limits(1000, 0);
    OnBasicPage([](HWND, HWND page) {
        EXPECT_EQ(ControlText(page, kSoftLimit), L"2");
        EXPECT_EQ(IsDlgButtonChecked(page, kSessionSwitch), static_cast<UINT>(BST_CHECKED));
        EXPECT_TRUE(ClickButton(page, kShowResults));
    });
    RunFromTree(L"Session");
    EXPECT_EQ(m_sheets, 2);
    EXPECT_EQ(RowsShown(L"Session"), 2) << "shown with the session's soft limit";
}

TEST_F(LimitSheetTest, WithoutARememberedSoftLimitTheHardLimitIsNamed) {
    StoreQuery(L"Hard");
    ScopedRowLimits limits(1000, 0);
    // The session's switch is on with no soft limit of its own, and a hard limit remembered.
    CQueryDoc::s_useSessionSoftLimit = 1;
    CQueryDoc::s_rememberedHardLimit = 5;
    OnBasicPage([](HWND, HWND page) {
        EXPECT_EQ(ControlText(page, kExplanation),
                  L"The query results were limited by Hard limit.Press Show Results to view the "
                  L"records");
        EXPECT_EQ(ControlText(page, kHardLimit), L"5");
        EXPECT_TRUE(ClickButton(page, kShowResults));
    });
    RunFromTree(L"Hard");
    EXPECT_EQ(m_sheets, 1);
}

TEST_F(LimitSheetTest, TheWholeResultIsExportedFromTheAdvancedPageInsteadOfShown) {
    const long id = StoreQuery(L"Exported");
    const std::string stored = StoredData(id);
    ScopedRowLimits limits(1, 0);
    const std::string file =
        lumarc::testing::MakeScratchDir("querydoc-export") + "/whole result.csv";
    OnBasicPage([&](HWND sheet, HWND) {
        SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
        HWND page = CurrentPage(sheet);
        EXPECT_EQ(ControlText(page, kExportDelimiter), L"<tab>");
        EXPECT_EQ(ControlText(page, kExportFileName), L"exportrecords.csv");
        EXPECT_TRUE(lumarc::mfc::ChooseItem(GetDlgItem(page, kExportDelimiter), 1));
        EXPECT_TRUE(
            lumarc::mfc::TypeText(GetDlgItem(page, kExportFileName), lumarc::text::FromUtf8(file)));
        EXPECT_TRUE(ClickButton(page, kExportAll));
    });
    RunFromTree(L"Exported");
    EXPECT_EQ(m_sheets, 1);
    EXPECT_EQ(Grid(L"Exported"), nullptr) << "no result is shown";

    // Every defect, without limit, record ids or the mastership column the grid uses.
    const std::string expected = Stored("SELECT id, headline FROM Defect ORDER BY dbid;");
    const std::string script = R"(
import csv, io, sys
text = open(sys.argv[1], 'rb').read().decode('utf-16')
rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=','))
for row in rows:
    print('|'.join(row))
)";
    lumarc::testing::ProcessResult read =
        lumarc::testing::RunProcess({lumarc::testing::Python(), "-c", script, file});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "id|headline\n" + expected);
    EXPECT_EQ(StoredData(id), stored);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(LimitSheetTest, TheAdvancedPageAloneEndsItselfAndALaterSheetEndsTheSheet) {
    StoreQuery(L"Alone");
    // Alone: Cancel ends the page's own dialog with 4.
    m_driver.dialogActions.push_back([](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, 108u);
        EXPECT_TRUE(ClickButton(request.dialog, 5349));
    });
    CString path;
    CString delimiter;
    EXPECT_EQ(deskpanes::ResultExportPageHook()(Session(), path, delimiter), kSheetCancel);
    EXPECT_EQ(CResultSetPageAdvanced::s_showAlone, 0);

    // In a sheet afterwards, the page's Cancel ends the sheet.
    ScopedRowLimits limits(1, 0);
    OnBasicPage([](HWND sheet, HWND) {
        SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
        EXPECT_TRUE(ClickButton(CurrentPage(sheet), 5349));
    });
    RunFromTree(L"Alone");
    EXPECT_EQ(m_sheets, 1);
    EXPECT_EQ(Grid(L"Alone"), nullptr) << "cancelled";
}

} // namespace
} // namespace querydoc_test
