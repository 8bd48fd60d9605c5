// The query document on a person's road: a saved query run from the tree (title, the record id
// column, the mastership column of the replicated sample database, the status), prompted values
// answered and cancelled, the save question when the window closes, the reconnect question, New
// Record, the default columns stored, and the frame's tab after each run.
#include "QueryDocFixture.h"

#include "CPTreeQuery.h"
#include "CUtils.h"
#include "DeskClientDocuments.h"
#include "DeskpanesIds.h"
#include "ItemDocuments.h"

#include <AdEntityDef.h>
#include <AdQueryFunctions.h>
#include <CPPromptQueryDlg.h>
#include <CWkspTree.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreTestSupport.h"

namespace querydoc_test {
namespace {

namespace sample = lumarc::store::sample;

using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;

constexpr UINT kPromptDialog = LMDLG_IDD_PROMPT_QUERY;
constexpr UINT kNewRecord = 33205;
constexpr UINT kSaveDefaultColumns = 33273;

// The tree item of the one open grid document.
CPTreeQuery *ItemOf(CQueryDoc *document) {
    return dynamic_cast<CPTreeQuery *>(document->GetTreeQuery());
}

TEST_F(QueryDocTest, ASavedQueryRunFromTheTreeShowsItsRowsWithRecordIdsAndMastership) {
    const long id = StoreQuery(L"Open items");
    const std::string stored = StoredData(id);
    Frame().m_received.clear();
    const size_t before = m_app->Requests(UM_BEFOREDBACCESS).size();
    RunFromTree(L"Open items");
    CQueryDoc *document = Grid(L"Open items");
    ASSERT_NE(document, nullptr);

    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    EXPECT_EQ(std::wstring(document->GetTitle()), L"SAMPL  (Open items  (Defect))");
    // The tree's open command and the run each tell the host before they read the database.
    EXPECT_EQ(m_app->Requests(UM_BEFOREDBACCESS).size(), before + 2);
    bool executing = false;
    for (const DeskClientMessage &status : Frame().Received(WM_SETMESSAGESTRING))
        executing = executing || status.text == L"Executing Query . . .";
    EXPECT_TRUE(executing) << "the status line said the query runs";

    // The record id is added to the item's query; the mastership column only to the copy that
    // ran, as its last column.
    AdResultSetPtr rows = document->GetResultSet();
    ASSERT_TRUE(rows);
    EXPECT_EQ(Columns(rows),
              (std::vector<std::wstring>{L"id", L"headline", L"dbid", L"vlmr_mastership"}));
    EXPECT_EQ(document->GetExtraFieldsInResultSet(), 1);
    EXPECT_EQ(document->GetVlmrMastershipColumn(), 4);
    AdQueryDefPtr own = ItemOf(document)->GetQueryDef();
    EXPECT_EQ(own->GetFieldCount(), 3) << "id, headline and dbid; no mastership field";
    EXPECT_EQ(StoredData(id), stored) << "running stores nothing";
    int row = 0;
    rows->MoveFirst(row);
    EXPECT_EQ(row, AD_ROW_OK);
    CString mastership;
    rows->GetColumnText(4, mastership);
    EXPECT_FALSE(mastership.IsEmpty());

    // The frame shows the results' tab.
    auto *frame = dynamic_cast<CDeskClientFormFrame *>(document->GetView()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->m_tab, 0);
}

TEST_F(QueryDocTest, AQueryThatShowsTheMastershipRunsUnchangedAndAHiddenOneIsShownInACopy) {
    struct Case {
        const wchar_t *name;
        int shown;
        int extra;
        int column;
        int ownFields;
    } cases[] = {
        // Shown: the item's own query runs; the column is where the query has it.
        {L"Shows mastership", 1, 0, 3, 4},
        // Hidden: the copy drops the hidden field and shows the column last.
        {L"Hides mastership", 0, 1, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.name));
        const long id = StoreQuery(c.name, [&](AdQueryDefPtr query) {
            query->BuildField(L"vlmr_mastership")->SetIsShown(c.shown);
        });
        const std::string stored = StoredData(id);
        RunFromTree(c.name);
        CQueryDoc *document = Grid(c.name);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
        EXPECT_EQ(document->GetExtraFieldsInResultSet(), c.extra);
        EXPECT_EQ(document->GetVlmrMastershipColumn(), c.column);
        EXPECT_EQ(std::wstring(document->GetResultSet()->GetColumnLabel(c.column)),
                  L"vlmr_mastership");
        AdQueryDefPtr own = ItemOf(document)->GetQueryDef();
        EXPECT_EQ(own->GetFieldCount(), c.ownFields);
        EXPECT_EQ(own->GetField(3)->GetIsShown(), c.shown) << "the item's own field as it was";
        EXPECT_EQ(StoredData(id), stored);
        CloseByHand(document);
        EXPECT_EQ(Grid(c.name), nullptr);
    }
}

TEST_F(QueryDocTest, PromptedValuesAreAskedForAndCancellingClosesTheNewWindow) {
    const sample::SampleInstallation &installation = lumarc::store::testing::SampleStore();
    StoreQuery(L"Asked", [](AdQueryDefPtr query) {
        query->BuildFilter(nullptr, L"id", AD_COMP_OP_EQ, L"")->SetPrompt(L"Which defect?");
    });
    const std::wstring typo = installation.typoDefect;
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, kPromptDialog);
        HWND value = GetDlgItem(request.dialog, LMDLG_IDC_PROMPT_FIRST_EDIT);
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(lumarc::mfc::TypeText(value, typo));
        EXPECT_TRUE(ClickButton(request.dialog, IDOK));
    });
    RunFromTree(L"Asked");
    CQueryDoc *document = Grid(L"Asked");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    AdResultSetPtr rows = document->GetResultSet();
    int row = 0;
    long count = 0;
    for (rows->MoveFirst(row); row == AD_ROW_OK; rows->MoveNext(row)) {
        CString id;
        rows->GetColumnText(1, id);
        EXPECT_EQ(std::wstring(id), typo);
        ++count;
    }
    EXPECT_EQ(count, 1);
    CloseByHand(document);

    // Cancelled: nothing runs, and the item closes the window it opened.
    m_driver.dialogActions.push_back([](const DialogRequest &request) {
        EXPECT_EQ(request.templateId, kPromptDialog);
        EXPECT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    RunFromTree(L"Asked");
    EXPECT_EQ(Grid(L"Asked"), nullptr);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(QueryDocTest, ClosingAModifiedQueryAsksToSaveIt) {
    struct Case {
        int answer;
        bool stays;
        bool stored;
    } cases[] = {
        {IDCANCEL, true, false},
        {IDNO, false, false},
        {IDYES, false, true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        const std::wstring name = L"Edited " + std::to_wstring(++round);
        const long id = StoreQuery(name.c_str());
        RunFromTree(name.c_str());
        CQueryDoc *document = Grid(name.c_str());
        ASSERT_NE(document, nullptr);
        // The person changed the query: a column more.
        ItemOf(document)->GetQueryDef()->BuildField(L"severity");
        document->SetQueryModified(-1);
        const std::string before = StoredData(id);
        m_driver.messageBoxes.clear();
        m_driver.messageBoxAnswers.push_back(c.answer);
        CloseByHand(document);

        ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
        EXPECT_NE(m_driver.messageBoxes[0].text.find(L"Do you want to save \""),
                  std::wstring::npos);
        EXPECT_NE(m_driver.messageBoxes[0].text.find(name), std::wstring::npos);
        EXPECT_EQ(m_driver.messageBoxes[0].type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
        EXPECT_EQ(Grid(name.c_str()) != nullptr, c.stays);
        EXPECT_EQ(StoredData(id) != before, c.stored);
        if (c.stays) {
            // Closed again without changes to keep.
            document->SetQueryModified(0);
            CloseByHand(document);
            EXPECT_EQ(Grid(name.c_str()), nullptr);
        }
    }
}

TEST_F(QueryDocTest, TheReconnectQuestionIsAskedOncePerResult) {
    StoreQuery(L"Stale");
    RunFromTree(L"Stale");
    CQueryDoc *document = Grid(L"Stale");
    ASSERT_NE(document, nullptr);
    CView *grid = document->GetView();

    // The host's probe may keep the question back.
    m_app->m_staleProbeAnswer = TRUE;
    document->ResultSetStale(grid);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    m_app->m_staleProbeAnswer = FALSE;

    m_driver.messageBoxAnswers.push_back(IDCANCEL);
    document->ResultSetStale(grid);
    document->ResultSetStale(grid);
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_EQ(m_driver.messageBoxes[0].text,
              L"The database connection has timed out.\n\nPress OK to try to restore the "
              L"connection and re-execute the \"Stale\"\nquery. You can also reconnect later "
              L"choosing the run query command.");
    EXPECT_EQ(m_driver.messageBoxes[0].type & 0xF, static_cast<UINT>(MB_OKCANCEL));

    // After a new result it is asked again; OK runs the query again.
    AdResultSetPtr first = document->GetResultSet();
    Activate(document);
    MenuCommand(33166);
    AdResultSetPtr second = document->GetResultSet();
    EXPECT_NE(second.get(), first.get()) << "Run Query gave a new result";
    m_driver.messageBoxAnswers.push_back(IDOK);
    document->ResultSetStale(grid);
    EXPECT_EQ(m_driver.messageBoxes.size(), 2u);
    lumarc::mfc::PumpMessages();
    EXPECT_NE(document->GetResultSet().get(), second.get()) << "OK ran the query again";
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
}

TEST_F(QueryDocTest, NewRecordSubmitsTheQuerysRecordType) {
    StoreQuery(L"Submit");
    RunFromTree(L"Submit");
    CQueryDoc *document = Grid(L"Submit");
    ASSERT_NE(document, nullptr);
    Activate(document);
    struct Probe : CCmdUI {
        CString text;
        BOOL enabled = FALSE;
        void Enable(BOOL on) override { enabled = on; }
        void SetText(LPCTSTR value) override { text = value; }
    } probe;
    probe.m_nID = kNewRecord;
    probe.DoUpdate(&Frame(), FALSE);
    EXPECT_TRUE(probe.enabled);
    EXPECT_EQ(probe.text, CString(L"N&ew Defect"));

    const size_t before = m_app->Requests(UM_SUBMITNEW).size();
    MenuCommand(kNewRecord);
    MenuCommand(33204);
    std::vector<DeskClientRequest> submitted = m_app->Requests(UM_SUBMITNEW);
    ASSERT_EQ(submitted.size(), before + 2);
    EXPECT_EQ(submitted[before].recordType, CString(L"Defect"));
    EXPECT_EQ(submitted[before + 1].data, nullptr);
}

TEST_F(QueryDocTest, TheDefaultColumnsAreStoredForTheRecordType) {
    StoreQuery(L"Columns");
    RunFromTree(L"Columns");
    CQueryDoc *document = Grid(L"Columns");
    ASSERT_NE(document, nullptr);
    Activate(document);
    const std::string defaults = "SELECT count(*) FROM buckets WHERE type = 16 AND subtype = 1 AND "
                                 "owner_dbid = (SELECT owner_dbid FROM buckets WHERE name = "
                                 "'Columns');";
    ASSERT_EQ(Stored(defaults), "0\n");
    MenuCommand(kSaveDefaultColumns);
    EXPECT_EQ(Stored(defaults), "1\n");
    // Saved again: the same item is written, no second one.
    MenuCommand(kSaveDefaultColumns);
    EXPECT_EQ(Stored(defaults), "1\n");
    EXPECT_TRUE(m_driver.messageBoxes.empty());

    // The store fails while the item is looked up: the failure is shown once, and neither a
    // second item nor a change of the first one follows.
    const std::string data = "SELECT hex(data) FROM buckets WHERE type = 16 AND subtype = 1;";
    const std::string before = Stored(data);
    CUtils(document->GetSession()).AddFieldToQuery(document->GetQueryDef(), L"severity");
    lumarc::store::FailOnCall("LoadBucket", 1);
    MenuCommand(kSaveDefaultColumns);
    lumarc::store::ClearInjectedFaults();
    EXPECT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_EQ(Stored(defaults), "1\n");
    EXPECT_EQ(Stored(data), before);
}

} // namespace
} // namespace querydoc_test
