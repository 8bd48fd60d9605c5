// The query items as the desktop client meets them: saved grid queries and charts in alice's
// personal folder of the client's workspace tree, run into the client's result windows,
// re-executed, edited, saved (in place, as a copy, as a temporary item's first copy), reverted,
// copied, deleted and exported, with their documents closed in every order. The stored
// definitions are judged with the sqlite3 shell; the exported files are read back through the
// query library.
#include "DeskClientFixture.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeFolder.h"
#include "CPTreeQuery.h"
#include "CQueryDoc.h"
#include "CUtils.h"
#include "DeskClientDocuments.h"
#include "DeskpanesIds.h"
#include "DeskpanesSeams.h"
#include "ItemDocuments.h"
#include "ItemTestTree.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/metadata/testing/PlatformTestSupport.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/store/FaultInjection.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/store/testing/StoreTestSupport.h>
#include <lumarc/text.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace deskclient::testing {
namespace {

namespace sample = lumarc::store::sample;

// What the test's result windows do beyond the client's: the outcome of the next executions
// (none queued: the real execution), something a person does while an execution is going on,
// the commands the documents were sent, and a frame that refuses to save with a text.
struct Script {
    // One status is taken from the front for each execution that finds the queue filled, so tests
    // list outcomes in the order the executions reach them. Once it is empty, executions are real
    // again.
    std::deque<CQueryDoc::ExecuteStatus> statuses;
    // Fires once, inside ExecuteQuery and before the outer execution takes its status, so an
    // execution started from here takes the first queued one.
    std::function<void()> duringExecution;
    // Counts real, scripted and nested executions alike. It keeps growing within a test, so tests
    // that check single steps set it back to 0 themselves.
    int executions = 0;
    std::vector<UINT> commands;
    // An empty text lets the save go on; any other text is the reason shown to the person.
    CString frameVeto;
};

// The frameworks create documents and frames from their runtime classes without arguments, so a
// test cannot hand them its script. One static object reached through this function serves both
// sides.
Script &Scripted() {
    static Script script;
    return script;
}

// Stands in for the client's document in both templates. It replaces the outcome of an execution
// when one is queued and catches two commands; everything else goes to the client's own class.
class ScriptedDoc : public CDeskClientDoc {
    DECLARE_DYNCREATE(ScriptedDoc)
public:
    ExecuteStatus ExecuteQuery(CCmdTarget *item) override {
        // Counted before anything else, so an execution that starts another one inside it is
        // counted too: an outer and an inner run give 2.
        ++Scripted().executions;
        if (Scripted().duringExecution) {
            // The action is moved out and the member cleared before the call. An action that runs
            // the item again comes back into this method, and would otherwise call itself without
            // end.
            std::function<void()> act = std::move(Scripted().duringExecution);
            Scripted().duringExecution = nullptr;
            act();
        }
        // Tested after the action has run, because a nested execution may have emptied the queue
        // meanwhile.
        if (Scripted().statuses.empty())
            return CDeskClientDoc::ExecuteQuery(item);
        // A scripted outcome bypasses the client's ExecuteQuery, so the item has to be attached to
        // the document here. A null item leaves the attached one in place.
        if (item != nullptr)
            m_pTreeQuery = item;
        // The status is kept in the document as well as returned, so that later questions about
        // the document's state agree with what the caller was told.
        m_status = Scripted().statuses.front();
        Scripted().statuses.pop_front();
        return m_status;
    }
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *info) override {
        // These two commands are recorded and reported as handled without being passed on. Tests
        // can then compare which one an opened document was sent, and nothing further happens in
        // the window.
        if (nID == 33144 || nID == 33166) {
            Scripted().commands.push_back(nID);
            return TRUE;
        }
        return CDeskClientDoc::OnCmdMsg(nID, nCode, pExtra, info);
    }
};
IMPLEMENT_DYNCREATE(ScriptedDoc, CDeskClientDoc)

class ScriptedFrame : public CDeskClientChildFrame {
    DECLARE_DYNCREATE(ScriptedFrame)
public:
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *info) override {
        // The request carries a CString for the answer. It is answered with TRUE even when the
        // text is empty, so the text, not the return value, decides whether a save is refused.
        if (nID == UM_FRAMEREQUERY && nCode == 0 && pExtra != nullptr) {
            *static_cast<CString *>(pExtra) = Scripted().frameVeto;
            return TRUE;
        }
        return CDeskClientChildFrame::OnCmdMsg(nID, nCode, pExtra, info);
    }
};
IMPLEMENT_DYNCREATE(ScriptedFrame, CDeskClientChildFrame)

class QueryItemsTest : public ItemTreeTest {
protected:
    // Order matters: the session exists only after the log-on, and the personal folder is looked
    // up through that session. The templates must be in place before a test runs an item, since
    // the windows are made from them.
    void SetUp() override {
        ItemTreeTest::SetUp();
        ASSERT_TRUE(LogOn());
        // The script is static and outlives a test, so statuses, counts or a veto left by the
        // previous test are dropped here.
        Scripted() = Script();
        session_ = m_app->GetSession();
        // The client's result windows, with the scripted document and frame.
        m_app->m_pGridTemplate =
            new CMultiDocTemplate(IDR_DESKCLIENT_GRID, RUNTIME_CLASS(ScriptedDoc),
                                  RUNTIME_CLASS(ScriptedFrame), RUNTIME_CLASS(CDeskClientView));
        m_app->AddDocTemplate(m_app->m_pGridTemplate);
        m_app->m_pChartTemplate =
            new CMultiDocTemplate(IDR_DESKCLIENT_CHART, RUNTIME_CLASS(ScriptedDoc),
                                  RUNTIME_CLASS(ScriptedFrame), RUNTIME_CLASS(CDeskClientView));
        m_app->AddDocTemplate(m_app->m_pChartTemplate);
        personal_ = Personal(session_);
        ASSERT_NE(personal_, 0);
        // Read from the store instead of written into the tests, because every tree path the tests
        // build or expect begins with this name.
        folderName_ = GetBucket(session_, personal_)->GetName();
    }
    void TearDown() override {
        // A fault that was set but not reached must not strike while the base class takes the
        // client down, so the faults go first.
        lumarc::store::ClearInjectedFaults();
        ItemTreeTest::TearDown();
    }

    AdEntityDef *Defects() { return GetEntityDef(session_, L"Defect"); }

    // A grid query of defects showing the headline (and whatever else is given).
    AdQueryDefPtr GridQuery(std::initializer_list<const wchar_t *> more = {}) {
        // Each call builds a separate definition, so a test can change one query without touching
        // another. The headline matters: a query showing just the record id is not run.
        AdQueryDefPtr query = CUtils(session_).BuildQueryDef(0, 0, Defects(), nullptr);
        CUtils(session_).AddFieldToQuery(query, L"headline");
        for (const wchar_t *field : more)
            CUtils(session_).AddFieldToQuery(query, field);
        return query;
    }
    // A distribution chart of defects by severity.
    AdQueryDefPtr ChartQuery() {
        // The last argument chooses the kind, 1 for a chart and 0 for a grid query. The two fields
        // are built before the axes are named. Without fields and axes the item would ask for the
        // chart sheet instead of running.
        AdQueryDefPtr chart = BuildQueryDef(session_, Defects(), 1);
        chart->BuildField(Defects()->GetFieldPath(L"severity", 0));
        chart->BuildField(Defects()->GetFieldPath(L"priority", 0));
        chart->GetChartDef()->XField = L"severity";
        chart->GetChartDef()->YField = L"dbid";
        chart->SetTrendType(AD_TREND_DISTRIBUTION);
        return chart;
    }
    // Stores the query in the folder (the personal one unless told) and gives its id.
    long Store(const wchar_t *name, AdQueryDefPtr query, long folder = 0) {
        // The kind passed here is 1 for a chart and 0 for a grid query, whereas the stored type
        // column and GetType give 2 and 1 for the same items.
        CString named = name;
        AdBucketPtr made = CPBuckets(session_).BuildQueryBucket(
            folder != 0 ? folder : personal_, named, query->IsChart() ? 1 : 0, query);
        EXPECT_TRUE(made);
        // A failed build has already been reported by the expectation above; 0 then stands for no
        // item.
        return made ? made->GetDbId() : 0;
    }
    // Shows the personal folder in the client's tree (afresh) and gives the item of that name.
    CPTreeQuery *Shown(const wchar_t *name) {
        // Emptying the tree takes its items with it, so a pointer from an earlier Shown or Entry
        // must not be used after this call. A test that needs two items at once shows the folder
        // itself and uses Entry.
        Tree().EmptyTree();
        EXPECT_NE(Tree().ShowFolder(personal_), nullptr);
        return Entry(name);
    }
    // Looks in the tree as it stands, without loading it again. Tests can therefore check that an
    // entry still holds the very same item object after an operation. Gives null when there is no
    // such entry or it is no query.
    CPTreeQuery *Entry(const wchar_t *name) {
        HTREEITEM entry = Tree().FindEntry(folderName_ + L"\\" + name);
        return entry != nullptr ? dynamic_cast<CPTreeQuery *>(Tree().NodeOf(entry)) : nullptr;
    }
    // Needs the personal folder to be showing already, for instance through Shown.
    CPTreeFolder *PersonalNode() {
        return dynamic_cast<CPTreeFolder *>(Tree().NodeOf(Tree().FindEntry(folderName_)));
    }

    // The documents open in a template, and the first one's view hints.
    static std::vector<CQueryDoc *> Documents(CDocTemplate *docTemplate) {
        // The list is a snapshot: its pointers are no longer usable once the documents' windows
        // have closed, so tests ask again after each step that may close one.
        std::vector<CQueryDoc *> found;
        // GetNextDoc gives the document at the position and moves the position on; it becomes null
        // after the last one, which ends the loop.
        POSITION position = docTemplate->GetFirstDocPosition();
        while (position != nullptr)
            found.push_back(static_cast<CQueryDoc *>(docTemplate->GetNextDoc(position)));
        return found;
    }
    std::vector<CQueryDoc *> Grids() { return Documents(m_app->m_pGridTemplate); }
    std::vector<CQueryDoc *> Charts() { return Documents(m_app->m_pChartTemplate); }
    // Hints pile up in the order received for as long as the view lives. Tests therefore compare
    // the whole history, look at its end, or clear it between steps.
    static std::vector<LPARAM> Hints(CQueryDoc *document) {
        auto *view = dynamic_cast<CDeskClientView *>(document->GetView());
        return view != nullptr ? view->m_hints : std::vector<LPARAM>{};
    }
    // Sends the same message as a person closing the window, so a question about unsaved changes
    // is asked during the call and its answer must be queued beforehand. The document must not be
    // used afterwards.
    static void CloseWindowOf(CQueryDoc *document) {
        document->GetView()->GetParentFrame()->SendMessage(WM_CLOSE);
        // Lets messages posted during the close be handled before the caller looks at what is
        // left.
        lumarc::mfc::PumpMessages();
    }

    // What the sqlite3 shell reads of a stored item, or prints for `sql`.
    using DeskClientTest::Stored;
    // Reads one row's columns by id; the using declaration above keeps the base class's
    // whole-statement form visible beside this one. The answer is the shell's text: columns parted
    // by "|" and a line end, so a count of none reads "0\n" and a missing row reads as empty.
    static std::string Stored(long id, const std::string &what) {
        return Stored("SELECT " + what + " FROM buckets WHERE dbid = " + std::to_string(id) + ";");
    }
    // Whether the stored definition of the item mentions the text (labels and field paths are
    // stored as text in the data code page).
    bool StoredMentions(long id, const char *text) {
        // The cast makes instr compare bytes with bytes, as the definition is stored as a blob.
        // The text is placed in the SQL as it is, so it must not contain a quote. A deleted item
        // prints no row and counts as not mentioning it.
        return Stored(id, "instr(data, CAST('" + std::string(text) + "' AS BLOB)) > 0") == "1\n";
    }

    AdSessionPtr session_;
    long personal_ = 0;
    CString folderName_;
};

// One body covers both kinds. The first Run opens and executes, the second and the item's UM_RUN
// execute in the same document, so the count climbs 1, 2, 3 while the number of documents stays 1.
TEST_F(QueryItemsTest, RunOpensOneExecutedDocumentAndRunningAgainReExecutesThere) {
    for (bool chart : {false, true}) {
        SCOPED_TRACE(chart ? "chart" : "grid query");
        const wchar_t *name = chart ? L"Bars" : L"Open";
        Store(name, chart ? ChartQuery() : GridQuery());
        CPTreeQuery *item = Shown(name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetType(), chart ? 2UL : 1UL);

        // The second argument asks for a quiet run; FALSE lets the item open windows and sheets to
        // get on.
        ASSERT_TRUE(item->Run(0, FALSE, nullptr));
        std::vector<CQueryDoc *> opened = chart ? Charts() : Grids();
        ASSERT_EQ(opened.size(), 1U);
        CQueryDoc *document = opened.front();
        EXPECT_EQ(document->GetTreeQuery(), item);
        EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
        EXPECT_TRUE(document->GetResultSet() != nullptr);
        // Executed by the document's UM_RUN while it opened, then shown as opened.
        EXPECT_EQ(Hints(document), (std::vector<LPARAM>{kHintRequeried, kHintOpened}));
        EXPECT_EQ(Scripted().executions, 1);

        ASSERT_TRUE(item->Run(0, FALSE, nullptr));
        EXPECT_EQ((chart ? Charts() : Grids()).size(), 1U) << "no second document";
        EXPECT_EQ(Scripted().executions, 2);
        // The history keeps the two hints from opening, and the second run adds a single
        // kHintRequeried. A second kHintOpened would mean the window had been treated as new.
        EXPECT_EQ(Hints(document),
                  (std::vector<LPARAM>{kHintRequeried, kHintOpened, kHintRequeried}));

        // The document's own run command reaches the item as UM_RUN.
        EXPECT_TRUE(item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
        EXPECT_EQ(Scripted().executions, 3);
        CloseWindowOf(document);
        EXPECT_TRUE(Grids().empty() && Charts().empty());
        // The conversion gives the definition the item holds at the moment, without loading it, so
        // it can show that nothing is held. GetQueryDef would read the stored definition again.
        EXPECT_FALSE(static_cast<AdQueryDefPtr>(*item)) << "given back when its document closed";
        // The chart pass expects its counts to start from 0 and its folder to be shown afresh.
        Scripted().executions = 0;
        Tree().EmptyTree();
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(QueryItemsTest, AGridQueryShowingOnlyTheRecordIdIsNotRunAndIsOpenedForEditingInstead) {
    // Built by hand because GridQuery would add the headline, which makes the query runnable.
    AdQueryDefPtr query = BuildQueryDef(session_, Defects(), 0);
    query->BuildField(L"dbid");
    Store(L"Ids", query);
    CPTreeQuery *item = Shown(L"Ids");
    ASSERT_NE(item, nullptr);

    // A quiet run may not open an editing window, so it gives up with the message. The plain run
    // below falls back to editing and counts as done.
    EXPECT_FALSE(item->Run(0, TRUE, nullptr)) << "quiet";
    ASSERT_EQ(m_driver.messageBoxes.size(), 1U);
    EXPECT_EQ(m_driver.messageBoxes[0].stringId, 1590U);
    EXPECT_TRUE(Grids().empty());

    EXPECT_TRUE(item->Run(0, FALSE, nullptr));
    ASSERT_EQ(Grids().size(), 1U) << "opened for editing";
    EXPECT_EQ(Scripted().executions, 0) << "an editing document does not execute";
    // The window is open but the item is not marked for running. That is why UM_RUN below is
    // answered with FALSE and the count stays 0.
    EXPECT_FALSE(item->IsRunFlagSet());
    EXPECT_EQ(Scripted().commands, (std::vector<UINT>{33144}));
    EXPECT_FALSE(item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr)) << "not run until run again";
    EXPECT_EQ(Scripted().executions, 0);
}

TEST_F(QueryItemsTest, ACancelledFirstExecutionClosesTheNewWindowAndATemporaryItemGoesOnce) {
    // A stored item stays; a temporary one (no tree entry) goes with its document.
    Store(L"Open", GridQuery());
    CPTreeQuery *stored = Shown(L"Open");
    Scripted().statuses = {CQueryDoc::Cancelled};
    // Run gives FALSE for a cancelled first execution, and the window opened for it is gone by the
    // time Run returns. The item object must still be the one in its entry.
    EXPECT_FALSE(stored->Run(0, FALSE, nullptr));
    EXPECT_TRUE(Grids().empty());
    EXPECT_EQ(Entry(L"Open"), stored);

    AdQueryDefPtr query = GridQuery();
    Scripted().statuses = {CQueryDoc::Cancelled};
    // The item made for this query has no tree entry, so its window is what keeps it alive. The
    // test cannot hold a pointer to it and looks it up by its query instead.
    CUtils(session_).RunQuery(query, L"Ad hoc", TRUE);
    EXPECT_TRUE(Grids().empty());
    EXPECT_EQ(CUtils::GetLeafList().FindQuery(query), nullptr) << "freed with its window";

    // A failed execution keeps the window, on its definition tab.
    Scripted().statuses = {CQueryDoc::Failed};
    // Failed differs from Cancelled: Run counts as done and the window stays. The hints hold no
    // kHintRequeried, because there are no new results to show.
    EXPECT_TRUE(stored->Run(0, FALSE, nullptr));
    ASSERT_EQ(Grids().size(), 1U);
    EXPECT_EQ(Hints(Grids()[0]), (std::vector<LPARAM>{kHintOpened}));
}

TEST_F(QueryItemsTest, ARunWhileTheFirstExecutionIsGoingOnOpensNoSecondWindow) {
    for (bool temporary : {false, true}) {
        SCOPED_TRACE(temporary ? "temporary item" : "stored item");
        AdQueryDefPtr query = GridQuery();
        CPTreeQuery *item = nullptr;
        if (!temporary) {
            Store(L"Busy", query);
            item = Shown(L"Busy");
        } else {
            // The third constructor argument is 1 for a temporary item and 0 for a new one still
            // to be saved; the fourth is the type, 1 for a grid query and 2 for a chart. This item
            // goes with its window, so the test does not delete it.
            item = new CPTreeQuery(query, L"Busy", 1, 1);
        }
        BOOL inner = FALSE;
        // The person runs the item again while its first execution is going on; the first one
        // is then cancelled.
        Scripted().duringExecution = [&] { inner = item->Run(0, FALSE, nullptr); };
        // The outer execution is counted first but takes its status last. The inner run therefore
        // gets Executed and gives TRUE, and the outer one gets Cancelled, closes the window and
        // gives FALSE.
        Scripted().statuses = {CQueryDoc::Executed, CQueryDoc::Cancelled};
        EXPECT_FALSE(item->Run(0, FALSE, nullptr));
        EXPECT_TRUE(inner) << "the inner run re-executed in the window being opened";
        EXPECT_EQ(Scripted().executions, 2);
        EXPECT_TRUE(Grids().empty());
        // After the cancelled run the temporary item no longer exists and its pointer must not be
        // followed, so the check goes by the query. The stored item is still in the tree and can
        // be compared directly.
        if (temporary)
            EXPECT_EQ(CUtils::GetLeafList().FindQuery(query), nullptr);
        else
            EXPECT_EQ(Entry(L"Busy"), item);
        Scripted().executions = 0;
    }
}

// Requery works on an open window and opens none. Each row gives the two flags, the outcome
// queued, the hints the view should get and the number of executions.
TEST_F(QueryItemsTest, RequeryRefreshesAndReExecutesTheOpenWindowOnly) {
    Store(L"Open", GridQuery());
    CPTreeQuery *item = Shown(L"Open");
    EXPECT_FALSE(item->Requery(TRUE, FALSE)) << "no window";
    ASSERT_TRUE(item->Run(0, FALSE, nullptr));
    CQueryDoc *document = Grids().at(0);
    struct Case {
        // refresh sends kHintRefresh first; refreshOnly stops there, before any execution. TRUE,
        // TRUE thus gives one hint and 0 executions, while TRUE, FALSE gives both hints and 1
        // execution.
        int refresh, refreshOnly;
        std::deque<CQueryDoc::ExecuteStatus> statuses;
        // kHintRequeried follows a successful execution, with or without its chart. A failed or
        // cancelled one is still counted but tells the view nothing.
        std::vector<LPARAM> hints;
        int executions;
    } cases[] = {
        {TRUE, TRUE, {}, {kHintRefresh}, 0},
        {TRUE, FALSE, {}, {kHintRefresh, kHintRequeried}, 1},
        {FALSE, FALSE, {CQueryDoc::ExecutedWithoutChart}, {kHintRequeried}, 1},
        {FALSE, FALSE, {CQueryDoc::Failed}, {}, 1},
        {FALSE, FALSE, {CQueryDoc::Cancelled}, {}, 1},
    };
    for (const Case &c : cases) {
        auto *view = dynamic_cast<CDeskClientView *>(document->GetView());
        // The hints from opening and from earlier rows are dropped, so each row is compared with
        // its own hints alone.
        view->m_hints.clear();
        Scripted().executions = 0;
        Scripted().statuses = c.statuses;
        // TRUE says that there was a window to requery, not that the execution succeeded: the
        // failed and cancelled rows expect it too. Unlike a first execution, a cancelled requery
        // leaves the window open, as the request after the loop shows.
        EXPECT_TRUE(item->Requery(c.refresh, c.refreshOnly));
        EXPECT_EQ(view->m_hints, c.hints) << c.refresh << c.refreshOnly;
        EXPECT_EQ(Scripted().executions, c.executions);
    }
    // The document's requery request.
    Scripted().executions = 0;
    EXPECT_TRUE(item->OnCmdMsg(UM_REQUERY, 0, nullptr, nullptr));
    EXPECT_EQ(Scripted().executions, 1);
}

TEST_F(QueryItemsTest, EditingANewGridQueryGoesThroughTheHostsQueryEditorFirst) {
    AdQueryDefPtr query = GridQuery();
    // The item has no tree entry; the window opened by the accepted edit is what it goes away with
    // at the end.
    auto *item = new CPTreeQuery(query, L"Draft", 0, 1);
    item->SetNew(1);

    Frame().m_editQueryAnswer = 0; // the host's editor refuses
    EXPECT_FALSE(item->Edit(0));
    ASSERT_EQ(Frame().Received(UM_EDITQUERYDEF).size(), 1U);
    EXPECT_EQ(Frame().Received(UM_EDITQUERYDEF)[0].text, CString(L"Draft 1"));
    EXPECT_TRUE(Grids().empty());
    // A refusal leaves the item new, so the next Edit asks the host's editor again.
    EXPECT_TRUE(item->IsNew());

    Frame().m_editQueryAnswer = 1;
    EXPECT_TRUE(item->Edit(0));
    ASSERT_EQ(Grids().size(), 1U);
    EXPECT_EQ(Scripted().executions, 0);
    EXPECT_EQ(Hints(Grids()[0]), (std::vector<LPARAM>{kHintOpened}));
    EXPECT_EQ(Scripted().commands, (std::vector<UINT>{33144}));
    // Accepting the edit clears the new flag, and this is why the later Edit goes straight to the
    // open window: the editor has been asked twice, once refused and once accepted, and not a
    // third time.
    EXPECT_FALSE(item->IsNew());

    // Editing again uses the open window and asks the editor no more.
    EXPECT_TRUE(item->Edit(0));
    EXPECT_EQ(Grids().size(), 1U);
    EXPECT_EQ(Frame().Received(UM_EDITQUERYDEF).size(), 2U);
    EXPECT_EQ(Scripted().commands, (std::vector<UINT>{33144, 33144}));

    // Closing the window asks to save the new query; the person says No, and the never-saved
    // item goes with its window.
    m_driver.messageBoxAnswers.push_back(IDNO);
    CloseWindowOf(Grids()[0]);
    ASSERT_FALSE(Boxes().empty());
    // Searching backwards from position 0 can match at the very start only, so this tests the
    // beginning of the text and leaves the item's label open.
    EXPECT_EQ(Boxes().back().rfind(L"Do you want to save \"", 0), 0u);
    EXPECT_EQ(CUtils::GetLeafList().FindQuery(query), nullptr);
}

TEST_F(QueryItemsTest, AChartWithoutAUsableDefinitionGoesThroughTheChartSheetFirst) {
    // A chart definition with neither fields nor axes, stored as it is, which the item cannot
    // execute.
    AdQueryDefPtr chart = BuildQueryDef(session_, Defects(), 1);
    Store(L"Bars", chart);
    CPTreeQuery *item = Shown(L"Bars");
    int sheets = 0;
    INT_PTR answer = IDCANCEL;
    // Replaces the chart sheet for the rest of this test; the scoped object puts the hook back
    // when the test ends. The reply is captured by reference, so changing the variable later
    // changes what the sheet answers.
    deskpanes::ScopedSeam<deskpanes::ChartPropertiesSeam> sheet(
        deskpanes::ChartPropertiesHook(),
        [&](AdSessionPtr, AdQueryDefPtr working, AdQueryDefPtr, int &runQuery) {
            ++sheets;
            // The sheet fills in the definition before it answers, even when the answer is Cancel.
            // The item must then drop these changes: it stays unmodified, and the next call has to
            // show the sheet again.
            working->BuildField(Defects()->GetFieldPath(L"severity", 0));
            working->BuildField(Defects()->GetFieldPath(L"priority", 0));
            working->GetChartDef()->XField = L"severity";
            working->GetChartDef()->YField = L"dbid";
            runQuery = 1;
            return answer;
        });

    EXPECT_FALSE(item->Run(0, TRUE, nullptr)) << "quiet: no sheet";
    EXPECT_FALSE(item->Run(0, FALSE, nullptr)) << "sheet cancelled";
    EXPECT_FALSE(item->Edit(0));
    // Only the plain Run and the Edit reached the sheet; the quiet Run gave up before it.
    EXPECT_EQ(sheets, 2);
    EXPECT_TRUE(Charts().empty());
    EXPECT_FALSE(item->IsModified());

    answer = IDOK;
    EXPECT_TRUE(item->Edit(0));
    ASSERT_EQ(Charts().size(), 1U);
    // The sheet set runQuery to 1, so the document is sent 33166, where opening a grid query for
    // editing sends 33144.
    EXPECT_EQ(Scripted().commands, (std::vector<UINT>{33166})) << "the run command";
    EXPECT_TRUE(item->IsModified());
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Bars *"));
    // The tree is told the item's path without the mark, although the label shown already ends in
    // " *".
    EXPECT_EQ(Tree().m_modifiedPaths, (std::vector<CString>{folderName_ + L"\\Bars"}));
}

TEST_F(QueryItemsTest, SavingAStoredQueryWritesItsDefinitionOrAsksWhenAnotherSiteMastersIt) {
    long id = Store(L"Open", GridQuery());
    CPTreeQuery *item = Shown(L"Open");
    ASSERT_TRUE(item->Run(0, FALSE, nullptr));
    CQueryDoc *document = Grids().at(0);
    EXPECT_FALSE(StoredMentions(id, "priority"));

    // The person adds a column in the window: the document changes the item's definition.
    auto change = [&](const wchar_t *field) {
        // The document knows its item as a plain command target, so the change goes through
        // messages: UM_GETQUERYDEF puts the item's own working definition into the pointer, and
        // UM_SETMODIFIED carries the flag as a number in the pointer argument. Changing the query
        // alone does not set the flag.
        AdQueryDefPtr query;
        document->GetTreeQuery()->OnCmdMsg(UM_GETQUERYDEF, 0, &query, nullptr);
        CUtils(session_).AddFieldToQuery(query, field);
        document->GetTreeQuery()->OnCmdMsg(UM_SETMODIFIED, 0, reinterpret_cast<void *>(1), nullptr);
    };
    change(L"priority");
    EXPECT_TRUE(item->OnCmdMsg(UM_ISMODIFIED, 0, nullptr, nullptr));
    EXPECT_TRUE(item->OnCmdMsg(UM_ISREVERTABLE, 0, nullptr, nullptr));
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Open *"));
    EXPECT_EQ(Tree().m_modifiedPaths, (std::vector<CString>{folderName_ + L"\\Open"}));

    // Mastered here: the definition is written and the mark goes.
    EXPECT_TRUE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    EXPECT_TRUE(StoredMentions(id, "priority"));
    EXPECT_FALSE(item->IsModified());
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Open"));
    EXPECT_TRUE(Boxes().empty());

    // Mastered at another site: OK goes on without writing, Cancel stops.
    AdBucketPtr bucket = GetBucket(session_, id);
    bucket->SetMastership(session_->LookupReplicaByName(sample::kSecondSite));
    bucket->Update();
    // Taken after the change of mastership is written, so that a difference later could come from
    // the save alone.
    std::string before = Stored(id, "hex(data)");
    change(L"severity");
    // Answers are used in order: the first save is stopped and the second goes on.
    m_driver.messageBoxAnswers = {IDCANCEL, IDOK};
    EXPECT_FALSE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    EXPECT_TRUE(item->IsModified());
    EXPECT_TRUE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    // After OK the save gives TRUE and the flag is cleared although the store is unchanged, so
    // neither of them proves that the definition was written.
    EXPECT_FALSE(item->IsModified());
    ASSERT_EQ(Boxes().size(), 2U);
    EXPECT_EQ(Boxes()[1], L"Query Open is not mastered by your site and cannot be saved.\nClick OK "
                          L"to continue saving your selected queries, if any, or click Cancel "
                          L"to stop.");
    EXPECT_EQ(Stored(id, "hex(data)"), before) << "nothing written";
}

// A filter the person nested deeper than a stored query keeps (201 levels) is refused when saved,
// in place or as a copy, with the query library's message: the stored definition stays as it
// was, no copy is made and the item stays modified. Brought back to 201 levels, it is saved.
TEST_F(QueryItemsTest, AFilterNestedDeeperThanAStoredQueryKeepsIsRefusedWhenSaved) {
    long id = Store(L"Open", GridQuery());
    CPTreeQuery *item = Shown(L"Open");
    ASSERT_TRUE(item->Run(0, FALSE, nullptr));
    // This is the item's working definition, the same one the window shows, so the filter built
    // below is what the save will try to store.
    AdQueryDefPtr query = item->GetQueryDef();
    AdFilterNode *node = nullptr;
    // The first group is built with a null parent and becomes the top; each further one goes under
    // the last. Levels 1 to 201 are groups, AND for odd and OR for even numbers, and the condition
    // added after the loop is level 202, one too many.
    for (int level = 1; level < 202; ++level)
        node = query->BuildFilter(node, level % 2 ? AD_BOOL_OP_AND : AD_BOOL_OP_OR, 0);
    query->BuildFilter(node, L"severity", AD_COMP_OP_EQ, L"1-Critical");
    item->SetModified(1);
    const std::string before = Stored(id, "hex(data)");
    const std::wstring refusal = L"The query cannot be stored: its filter nests more than 201 "
                                 L"levels deep. Move some conditions out of their AND and OR "
                                 L"groups.";

    EXPECT_FALSE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{refusal});
    EXPECT_EQ(Stored(id, "hex(data)"), before);
    EXPECT_TRUE(item->IsModified());

    Tree().m_saveName = L"Open copy";
    // A non-null extra argument asks for a save as a copy, even for an item that is already
    // stored.
    EXPECT_FALSE(item->OnCmdMsg(UM_SAVE, 0, reinterpret_cast<void *>(1), nullptr));
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{refusal, refusal}));
    // A refused copy must leave no trace in any of three places: no row in the store, no entry in
    // the tree, and the window still on its first item.
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE name = 'Open copy';"), "0\n");
    EXPECT_EQ(Entry(L"Open copy"), nullptr);
    EXPECT_EQ(Grids().at(0)->GetTreeQuery(), item);
    EXPECT_TRUE(item->IsModified());

    // The person takes the second level as the top: 201 levels are stored.
    query->SetTopFilterNode(query->GetTopFilterNode()->GetChild(0));
    EXPECT_TRUE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    EXPECT_EQ(Boxes().size(), 2U);
    EXPECT_FALSE(item->IsModified());
    // Read back through the bucket, not from the item, so the count is of what was stored.
    AdQueryDefPtr stored = GetBucket(session_, id)->GetQueryDef();
    ASSERT_TRUE(stored);
    int levels = 0;
    // Every level has a single child, so following the first child visits the whole chain, with
    // the condition as the last node counted.
    for (AdFilterNode *level = stored->GetTopFilterNode(); level != nullptr;
         level = level->GetChild(0))
        ++levels;
    EXPECT_EQ(levels, 201);
}

TEST_F(QueryItemsTest, ASaveThatCannotWriteOrFindTheStoredItemIsNotReportedAsSaved) {
    long id = Store(L"Open", GridQuery());
    CPTreeQuery *item = Shown(L"Open");
    // Loads the definition into the item, so that there is something to save; no window is needed
    // for this.
    item->GetQueryDef();
    item->SetModified(1);

    lumarc::store::FailOnCall("UpdateBucket", 1);
    EXPECT_FALSE(item->Save(0));
    // The flag survives both failures below. Clearing it would make the person's changes look
    // stored when they are not.
    EXPECT_TRUE(item->IsModified());
    EXPECT_EQ(Boxes().size(), 1U) << "the store's failure is shown";

    // Deleted in another window meanwhile.
    UnbuildBucket(session_, GetBucket(session_, id));
    EXPECT_FALSE(item->Save(0));
    EXPECT_TRUE(item->IsModified());
    ASSERT_EQ(m_driver.messageBoxes.size(), 2U);
    EXPECT_EQ(m_driver.messageBoxes[1].stringId, 1520U);
}

TEST_F(QueryItemsTest, TheFrameMayRefuseASaveWithItsReason) {
    long id = Store(L"Open", GridQuery());
    CPTreeQuery *item = Shown(L"Open");
    ASSERT_TRUE(item->Run(0, FALSE, nullptr));
    CUtils(session_).AddFieldToQuery(item->GetQueryDef(), L"priority");
    item->SetModified(1);

    // The frame is asked before anything is written. The veto therefore leaves the stored
    // definition as it was and the item modified, and the same save succeeds once the text is
    // empty.
    Scripted().frameVeto = L"A record is being edited.";
    EXPECT_FALSE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{std::wstring(folderName_) +
                                                  L"\\Open can not be saved:\nA record is being "
                                                  L"edited."}));
    EXPECT_FALSE(StoredMentions(id, "priority"));
    EXPECT_TRUE(item->IsModified());

    Scripted().frameVeto.Empty();
    EXPECT_TRUE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    EXPECT_TRUE(StoredMentions(id, "priority"));
}

TEST_F(QueryItemsTest, SaveAsMovesTheWindowToTheNewCopyAndTheSourceKeepsItsStoredDefinition) {
    long id = Store(L"Open", GridQuery());
    CPTreeQuery *item = Shown(L"Open");
    ASSERT_TRUE(item->Run(0, FALSE, nullptr));
    CQueryDoc *document = Grids().at(0);
    CUtils(session_).AddFieldToQuery(item->GetQueryDef(), L"priority");
    item->SetModified(1);

    // The tree's save dialog answers with m_saveName; an empty name counts as Cancel.
    Tree().m_saveName.Empty(); // the person cancels the save dialog
    EXPECT_FALSE(item->OnCmdMsg(UM_SAVE, 0, reinterpret_cast<void *>(1), nullptr));
    EXPECT_EQ(document->GetTreeQuery(), item);
    EXPECT_TRUE(item->IsModified());

    Tree().m_saveName = L"Open copy";
    EXPECT_TRUE(item->OnCmdMsg(UM_SAVE, 0, reinterpret_cast<void *>(1), nullptr));
    CPTreeQuery *copy = Entry(L"Open copy");
    ASSERT_NE(copy, nullptr);
    // The open window is moved to the copy instead of a second one being opened. kHintRetargeted
    // tells the view that its item has changed.
    EXPECT_EQ(document->GetTreeQuery(), copy);
    EXPECT_EQ(Hints(document).back(), kHintRetargeted);
    EXPECT_FALSE(copy->IsModified());
    // The unsaved change has gone to the copy, so the source has nothing left to save and its flag
    // is cleared.
    EXPECT_FALSE(item->IsModified());
    EXPECT_FALSE(static_cast<AdQueryDefPtr>(*item)) << "reads its stored definition again";
    EXPECT_FALSE(StoredMentions(id, "priority"));
    EXPECT_TRUE(StoredMentions(copy->GetBucketID(), "priority"));
    EXPECT_EQ(Stored(copy->GetBucketID(), "name, type, parent_dbid"),
              "Open copy|1|" + std::to_string(personal_) + "\n");

    // The window now belongs to the copy: closing it gives back the copy's definition, and
    // deleting the source leaves it open.
    EXPECT_TRUE(item->Delete());
    Tree().RemoveEntry(Tree().FindEntry(folderName_ + L"\\Open"));
    ASSERT_EQ(Grids().size(), 1U);
    CloseWindowOf(document);
    EXPECT_FALSE(static_cast<AdQueryDefPtr>(*copy));
}

TEST_F(QueryItemsTest, SavingATemporaryOrNewQueryStoresIt) {
    // A temporary query's window moves to its first stored copy.
    AdQueryDefPtr query = GridQuery({L"priority"});
    // The folder has to be showing, or the stored copy would have no place in the tree where Entry
    // could find it.
    Tree().ShowFolder(personal_);
    CUtils(session_).RunQuery(query, L"Found", TRUE);
    ASSERT_EQ(Grids().size(), 1U);
    CQueryDoc *document = Grids()[0];
    CCmdTarget *temporary = document->GetTreeQuery();
    Tree().m_saveName = L"Kept";
    // No copy is asked for, yet the temporary item has no stored definition to write over, so an
    // ordinary save stores a first copy under the chosen name. Its window then points to that
    // copy.
    EXPECT_TRUE(temporary->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    CPTreeQuery *kept = Entry(L"Kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(document->GetTreeQuery(), kept);
    EXPECT_TRUE(StoredMentions(kept->GetBucketID(), "priority"));

    // A new query is stored itself.
    auto *fresh = new CPTreeQuery(GridQuery(), L"Fresh", 0, 1);
    Tree().m_saveName = L"Fresh";
    EXPECT_TRUE(fresh->Save(0));
    EXPECT_NE(fresh->GetBucketID(), 0);
    EXPECT_FALSE(fresh->IsModified());
    // Here the item itself becomes the tree entry, with its own id. From then on it belongs to the
    // tree, so the test does not delete it.
    EXPECT_EQ(Entry(L"Fresh"), fresh);
    EXPECT_EQ(Tree().m_addNodes.back().source, nullptr);
    EXPECT_EQ(Stored(fresh->GetBucketID(), "name"), "Fresh\n");
    EXPECT_TRUE(fresh->Save(0)) << "stored and not modified";
}

TEST_F(QueryItemsTest, RevertPutsTheStoredDefinitionBackAndReExecutes) {
    long id = Store(L"Open", GridQuery());
    CPTreeQuery *item = Shown(L"Open");
    ASSERT_TRUE(item->Run(0, FALSE, nullptr));
    CQueryDoc *document = Grids().at(0);
    std::string before = Stored(id, "hex(data)");
    CUtils(session_).AddFieldToQuery(item->GetQueryDef(), L"priority");
    item->SetModified(1);
    Scripted().executions = 0;

    EXPECT_TRUE(item->OnCmdMsg(UM_REVERT, 0, nullptr, nullptr));
    EXPECT_FALSE(item->IsModified());
    EXPECT_FALSE(item->IsRevertable());
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Open"));
    // A null lookup shows that the added column has left the item's working definition; the stored
    // bytes are compared separately, since a revert must not write.
    EXPECT_EQ(item->GetQueryDef()->LookupField(Defects()->GetFieldPath(L"priority", 0)), nullptr);
    EXPECT_EQ(Stored(id, "hex(data)"), before);
    EXPECT_EQ(Scripted().executions, 1);
    std::vector<LPARAM> hints = Hints(document);
    // The hints from opening come first in the history, so the last two are compared. The size is
    // asserted beforehand because stepping back two places in a shorter vector would be invalid.
    ASSERT_GE(hints.size(), 2U);
    EXPECT_EQ((std::vector<LPARAM>(hints.end() - 2, hints.end())),
              (std::vector<LPARAM>{kHintRefresh, kHintRequeried}));

    // A never-stored item has nothing to go back to.
    CPTreeQuery fresh(GridQuery(), L"Fresh", 0, 1);
    AdQueryDefPtr held = fresh;
    fresh.Revert();
    EXPECT_FALSE(held != static_cast<AdQueryDefPtr>(fresh));
    EXPECT_TRUE(fresh.IsModified());
}

TEST_F(QueryItemsTest, CopyIntoAFolderMakesANewItemOfTheSameKindOrSaysWhyNot) {
    long chartId = Store(L"Bars", ChartQuery());
    AdBucketPtr other =
        BuildBucket(session_, session_->GetSessionUserId(), L"Other", AD_BUCKET_TYPE_FOLDER, 0,
                    GetBucket(session_, personal_), nullptr, nullptr, 0);
    ASSERT_TRUE(other);
    CPTreeQuery *chart = Shown(L"Bars");
    // A folder node made from the id alone and not in the tree, which is enough for Copy to know
    // where to write.
    CPTreeFolder target(other->GetDbId());

    // A pointer that is not null and must not be followed. It shows that Copy itself sets the
    // result: to the new item on success and, further down, to null on refusal.
    CPTreeNode *copy = reinterpret_cast<CPTreeNode *>(0x1);
    ASSERT_TRUE(chart->Copy(&target, &copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), 2UL);
    EXPECT_EQ(Stored(copy->GetBucketID(), "name, type, parent_dbid"),
              "Bars|2|" + std::to_string(other->GetDbId()) + "\n");
    // The definitions match byte for byte, so the copy is compared as stored and not as the query
    // library reads it.
    EXPECT_EQ(Stored(copy->GetBucketID(), "hex(data)"), Stored(chartId, "hex(data)"));
    // The copy is handed to the caller, who must free it; nothing has put it into the tree.
    delete copy;

    copy = reinterpret_cast<CPTreeNode *>(0x1);
    EXPECT_FALSE(chart->Copy(&target, &copy));
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(Boxes().back(), L"The query 'Bars' already exists in folder 'Other'");

    // bob's folder is not alice's to write.
    AdSessionPtr bob = lumarc::metadata::testing::LogOn(sample::kBob);
    AdBucketPtr bobs = BuildBucket(bob, bob->GetSessionUserId(), L"Bob's", AD_BUCKET_TYPE_FOLDER, 0,
                                   AdBucketPtr(), nullptr, nullptr, 0);
    ASSERT_TRUE(bobs);
    CPTreeFolder bobsNode(bobs->GetDbId());
    EXPECT_FALSE(chart->Copy(&bobsNode, &copy));
    EXPECT_EQ(Boxes().back(), L"The directory (Bob's) is read only.");
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE parent_dbid = " +
                     std::to_string(bobs->GetDbId()) + ";"),
              "0\n");
}

// The stored row, the start-up mark and the window must go together or stay together. The first
// part fails the delete in the store and checks each of them; the second lets it succeed.
TEST_F(QueryItemsTest, DeleteRemovesTheStoredItemAndItsStartUpMarkOrKeepsBothWhenItFails) {
    long id = Store(L"Open", GridQuery());
    CPBuckets(session_).ChangeStartUpBit(id, CPBuckets::ADD_BIT);
    ASSERT_TRUE(CPBuckets(session_).IsQueryStartUp(id));
    CPTreeQuery *item = Shown(L"Open");
    ASSERT_TRUE(item->Run(0, FALSE, nullptr));

    lumarc::store::FailOnCall("DeleteBucket", 1);
    EXPECT_FALSE(item->Delete());
    EXPECT_EQ(Entry(L"Open"), item) << "the entry keeps its item";
    EXPECT_EQ(item->GetBucketID(), id);
    EXPECT_EQ(Stored(id, "count(*)"), "1\n");
    // The mark has to outlive a failed delete, or the item would stay stored but lose its place at
    // start-up.
    EXPECT_TRUE(CPBuckets(session_).IsQueryStartUp(id));
    EXPECT_EQ(Grids().size(), 1U);

    // The handle is kept beforehand, because deleting the item leaves its entry for the caller to
    // remove.
    HTREEITEM entry = item->GetItem();
    EXPECT_TRUE(item->OnCmdMsg(UM_DELETE, 0, nullptr, nullptr));
    Tree().RemoveEntry(entry);
    EXPECT_EQ(Stored(id, "count(*)"), "0\n");
    EXPECT_FALSE(CPBuckets(session_).IsQueryStartUp(id));
    EXPECT_TRUE(Grids().empty()) << "its window closed with it";
}

// Item and document point at each other, so whichever goes first must let go of the other. Each
// case runs an item, takes one way of closing, and expects no document to be left.
TEST_F(QueryItemsTest, DocumentsCloseInEveryOrderWithoutReachingAFreedItem) {
    enum Order { WindowFirst, EntryFirst, ClientCloses };
    struct Case {
        const char *what;
        const wchar_t *name;
        Order order;
    } cases[] = {
        {"the window first, then the tree entry", L"Window first", WindowFirst},
        {"the tree entry first: the item closes its window", L"Entry first", EntryFirst},
        {"the client closes with the window open", L"Client", ClientCloses},
    };
    // Closing the client has to be the last case, as the cases before it need the tree and the
    // main frame.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.name, GridQuery());
        CPTreeQuery *item = Shown(c.name);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->Run(0, FALSE, nullptr));
        CQueryDoc *document = Grids().at(0);
        switch (c.order) {
        case WindowFirst:
            CloseWindowOf(document);
            Tree().EmptyTree();
            break;
        case EntryFirst:
            // No window is closed by hand here: the item going away with the tree must close its
            // document itself.
            Tree().EmptyTree();
            break;
        case ClientCloses:
            CloseClient();
            break;
        }
        // Once the client has closed, its templates are not to be asked for documents, so the
        // check is made only while there is a main frame.
        if (m_app->GetMainFrame() != nullptr) {
            EXPECT_TRUE(Grids().empty());
        }
    }
}

TEST_F(QueryItemsTest, ExportWritesAQueryFileThatReadsBackAndAFailureLeavesNoFile) {
    Store(L"Open", GridQuery({L"priority"}));
    CPTreeQuery *item = Shown(L"Open");
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("queries-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::wstring path = lumarc::text::FromUtf8((folder / "open.qry").string());

    // With no answer queued the file dialog counts as cancelled. It is still recorded, so the
    // dialog of the real export is the second one, at index 1.
    EXPECT_FALSE(item->Export()) << "the person cancels the file dialog";
    m_driver.fileDialogAnswers = {path};
    ASSERT_TRUE(item->Export());
    ASSERT_EQ(m_driver.fileDialogs.size(), 2U);
    const auto &dialog = m_driver.fileDialogs[1];
    EXPECT_FALSE(dialog.open);
    EXPECT_EQ(dialog.title, L"Export Query");
    EXPECT_EQ(dialog.fileName, L"Open");
    EXPECT_EQ(dialog.defaultExtension, L"qry");
    EXPECT_EQ(dialog.filter, L"Query Files (*.qry)|*.qry|All Files (*.*)|*.*||");
    // Asks that these bits are set and leaves any other flags open.
    EXPECT_EQ(dialog.flags & 0x80006U, 0x80006U);

    AdQueryDefPtr read = OpenQueryDef(session_, path.c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetFieldCount(), item->GetQueryDef()->GetFieldCount());
    EXPECT_NE(read->LookupField(Defects()->GetFieldPath(L"priority", 0)), nullptr);
    // The whole folder is listed and compared with a single path, so a temporary file left by the
    // export would show up.
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder), {}),
              std::vector<std::filesystem::path>{folder / "open.qry"})
        << "nothing left beside it";
    // The umask can be read only by setting it, so it is set to 0 for a moment and put back by the
    // next call.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // A new file gets 0666 less the mask: with a umask of 022 that is 0644. Tighter or wider
    // rights on the exported file would fail here.
    EXPECT_EQ(std::filesystem::status(folder / "open.qry").permissions(),
              static_cast<std::filesystem::perms>(0666 & ~mask))
        << "made as any new file";

    // A damaged file is refused when read back.
    std::filesystem::resize_file(folder / "open.qry", 20);
    bool refused = false;
    try {
        OpenQueryDef(session_, path.c_str());
    } catch (CException *e) {
        refused = true;
        // MFC exceptions are caught by pointer and freed through Delete, not with the delete
        // operator.
        e->Delete();
    }
    EXPECT_TRUE(refused);

    // A folder that cannot be written to: FALSE, reported, no file.
    std::wstring missing = lumarc::text::FromUtf8((folder / "gone" / "open.qry").string());
    m_driver.fileDialogAnswers = {missing};
    size_t boxes = Boxes().size();
    EXPECT_FALSE(item->Export());
    EXPECT_EQ(Boxes().size(), boxes + 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "gone"));

    // An item whose definition cannot be read (deleted in another window) writes nothing.
    UnbuildBucket(session_, GetBucket(session_, item->GetBucketID()));
    // The item still holds the definition loaded earlier and could export it from memory. UM_CLOSE
    // makes it give that up, so the export has to read the deleted row.
    item->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr);
    std::wstring unread = lumarc::text::FromUtf8((folder / "unread.qry").string());
    m_driver.fileDialogAnswers = {unread};
    EXPECT_FALSE(item->Export());
    EXPECT_FALSE(std::filesystem::exists(folder / "unread.qry"));
    std::filesystem::remove_all(folder);
}

TEST_F(QueryItemsTest, TheLabelMarkFollowsTheFlagAndLeavesANameEndingInAStarAlone) {
    Store(L"Plain", GridQuery());
    // This name already ends like a marked label. Code that found or removed the mark by looking
    // at the text would take it for a modified item.
    Store(L"Fix *", GridQuery());
    // The folder is shown once after both items are stored. Calling Shown for each would empty the
    // tree and close the other item's window.
    Tree().EmptyTree();
    ASSERT_NE(Tree().ShowFolder(personal_), nullptr);
    for (const wchar_t *name : {L"Plain", L"Fix *"}) {
        SCOPED_TRACE(std::wstring(name));
        CPTreeQuery *item = Entry(name);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->Run(0, FALSE, nullptr));
        // Opening the window may have posted title messages; they are handled here so that the
        // count below starts from nothing.
        lumarc::mfc::PumpMessages();
        HWND view = Grids().back()->GetView()->GetSafeHwnd();
        MSG posted;
        // For "Fix *" the labels run "Fix *", "Fix * *", "Fix * *", "Fix *". GetName gives the
        // plain name at each step, so the mark belongs to the label alone.
        struct Step {
            int modified;
            CString label;
        } steps[] = {{0, name}, {1, CString(name) + L" *"}, {1, CString(name) + L" *"}, {0, name}};
        for (const Step &step : steps) {
            item->SetModified(step.modified);
            EXPECT_EQ(Tree().GetItemText(item->GetItem()), step.label);
            EXPECT_EQ(item->GetName(), CString(name));
        }
        // Each change of the mark rebuilt the window's title; the repeated flag changed nothing.
        int titles = 0;
        // Takes out only the title messages waiting for this view. The steps 0, 1, 1, 0 change the
        // flag twice, on and then off, which gives 2.
        while (PeekMessageW(&posted, view, UM_UPDATETITLE, UM_UPDATETITLE, PM_REMOVE))
            ++titles;
        EXPECT_EQ(titles, 2);
    }
    // The tree hears of real changes too, not of repeated flags: two for each of the two items.
    EXPECT_EQ(Tree().m_modifiedPaths.size(), 4U);
}

// The flag follows SetModified only for an item that may be written: one in the person's own
// folder does; one without a tree entry has no folder that lets it, so its flag stays as made
// (a new query is unsaved) and the tree hears of no change.
TEST_F(QueryItemsTest, SetModifiedChangesOnlyAWritableItem) {
    Store(L"Stored", GridQuery());
    CPTreeQuery *stored = Shown(L"Stored");
    ASSERT_NE(stored, nullptr);
    auto *loose = new CPTreeQuery(GridQuery(), L"Loose", 0, 1);
    struct Case {
        const char *what;
        CPTreeQuery *item;
        int before; // the flag as the item starts
        int after;  // the flag after SetModified(1 - before)
        // How many times the tree should hear of the change, counted from the paths added during
        // this case.
        size_t told;
    } cases[] = {{"in the personal folder", stored, 0, 1, 1},
                 {"without a tree entry", loose, 1, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const size_t heard = Tree().m_modifiedPaths.size();
        EXPECT_EQ(c.item->IsModified(), c.before);
        // Asks for the opposite of the present flag. The stored item goes from 0 to 1; the loose
        // one is asked for 0 and stays at 1.
        c.item->SetModified(1 - c.before);
        EXPECT_EQ(c.item->IsModified(), c.after);
        EXPECT_EQ(Tree().m_modifiedPaths.size(), heard + c.told);
    }
    // It never got a tree entry or a window that would free it, so the test has to.
    delete loose;
}

TEST_F(QueryItemsTest, RenamingRefreshesTheWindowTitleAndBuildBucketMarksCharts) {
    Store(L"Open", GridQuery());
    CPTreeQuery *item = Shown(L"Open");
    ASSERT_TRUE(item->Run(0, FALSE, nullptr));
    // Title messages from opening are cleared first, so that one found after the rename comes from
    // the rename.
    lumarc::mfc::PumpMessages();
    HWND view = Grids().at(0)->GetView()->GetSafeHwnd();
    CString name = L"  Renamed ";
    EXPECT_TRUE(item->Rename(nullptr, &name));
    // Rename trims the blanks in the caller's string as well, so the caller sees the name that was
    // stored.
    EXPECT_EQ(name, CString(L"Renamed"));
    EXPECT_EQ(Stored(item->GetBucketID(), "name"), "Renamed\n");
    MSG posted;
    EXPECT_TRUE(PeekMessageW(&posted, view, UM_UPDATETITLE, UM_UPDATETITLE, PM_REMOVE))
        << "the window's title is rebuilt";

    auto *chart = new CPTreeQuery(ChartQuery(), L"Fresh", 0, 2);
    CString chartName = L"Pie";
    // The folder node comes from the tree, which Shown has filled above. The item's type decides
    // what is stored: 2 for this chart.
    AdBucketPtr built = chart->BuildBucket(PersonalNode(), chartName);
    ASSERT_TRUE(built);
    EXPECT_EQ(Stored(built->GetDbId(), "type, parent_dbid"),
              "2|" + std::to_string(personal_) + "\n");
    // Building the bucket stores a row but leaves the item object with the test, which frees it.
    delete chart;
}

} // namespace
} // namespace deskclient::testing
