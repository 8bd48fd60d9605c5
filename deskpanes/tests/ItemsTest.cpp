// The workspace items as their documents see them: a stored query or report read on first use,
// the requests every item answers (session, database id, names, modified flag, mastership), the
// notifications relayed to the host's main window, and a stored item that cannot be read.
#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeQuery.h"
#include "CPTreeReport.h"
#include "DeskpanesFixture.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>
#include <lumarc/mfc/window_manager.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using deskpanes_test::DeskpanesTest;

class ItemsTest : public DeskpanesTest {
protected:
    // A stored grid query "Open Defects" in alice's personal folder.
    long StoredQuery() {
        // The new grid definition already holds dbid, alice having no default columns in these
        // tests, so adding headline makes the two fields that the first test counts.
        AdQueryDefPtr query = CUtils(alice_).BuildQueryDef(0, 0, Defects(), nullptr);
        CUtils(alice_).AddFieldToQuery(query, L"headline");
        CString name = L"Open Defects";
        AdBucketPtr made =
            CPBuckets(alice_).BuildQueryBucket(PersonalTop(alice_)->GetDbId(), name, 0, query);
        // A failed build is recorded without stopping the test, and the null check keeps the
        // return from dereferencing an empty pointer; the caller then gets id 0.
        EXPECT_TRUE(made);
        return made ? made->GetDbId() : 0;
    }
};

TEST_F(ItemsTest, AStoredQueryIsReadOnFirstUseAndGivenBackWhenItsDocumentCloses) {
    long id = StoredQuery();
    std::unique_ptr<CPTreeQuery> item(new CPTreeQuery(id, 1));
    // The cast only hands out what the item holds at the moment and does not read the store,
    // unlike GetQueryDef and UM_GETQUERYDEF. That makes it the way to tell whether the definition
    // is loaded.
    EXPECT_FALSE(static_cast<AdQueryDefPtr>(*item)) << "nothing read yet";
    EXPECT_EQ(item->GetName(), CString(L"Open Defects"));

    AdQueryDefPtr asked;
    EXPECT_TRUE(item->OnCmdMsg(UM_GETQUERYDEF, 0, &asked, nullptr));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->GetFieldCount(), 2);
    EXPECT_FALSE(asked != item->GetQueryDef()) << "the item keeps what it read";
    // Starts as a non-null marker, so the null seen afterwards must have been written by the
    // handler. The pointer is only compared and must not be dereferenced.
    AdChartDef *chart = reinterpret_cast<AdChartDef *>(0x1);
    EXPECT_TRUE(item->OnCmdMsg(UM_GETCHARTDEF, 0, &chart, nullptr));
    EXPECT_EQ(chart, nullptr) << "a grid query has no chart part";

    CString dbid, path, shown;
    EXPECT_TRUE(item->OnCmdMsg(UM_GETDBID, 0, &dbid, nullptr));
    // The id travels as decimal text in a CString, not as a number.
    EXPECT_EQ(dbid, CString(std::to_wstring(id).c_str()));
    EXPECT_TRUE(item->OnCmdMsg(UM_GETFULLPATHNAME, 0, &path, nullptr));
    EXPECT_TRUE(item->OnCmdMsg(UM_GETDISPLAYNAME, 0, &shown, nullptr));
    EXPECT_EQ(path, CString(L"Open Defects")); // no tree entry: the name alone
    EXPECT_EQ(shown, path);

    // The document goes: a stored item stays, without its definition, and reads it again.
    EXPECT_TRUE(item->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr));
    // The cast has to come before GetQueryDef, which would load the definition again and hide that
    // closing released it.
    EXPECT_FALSE(static_cast<AdQueryDefPtr>(*item));
    EXPECT_TRUE(item->GetQueryDef());
    EXPECT_TRUE(driver_.messageBoxes.empty());
}

TEST_F(ItemsTest, RequestsEveryItemAnswers) {
    // The third constructor argument is the temporary flag: 0 here gives an item that can be
    // marked modified, while the 1 passed further down gives one that cannot.
    CPTreeQuery item(AdQueryDefPtr(), L"Fresh", 0, 1);
    AdSessionPtr session;
    EXPECT_TRUE(item.OnCmdMsg(UM_GETSESSION, 0, &session, nullptr));
    EXPECT_FALSE(session != alice_);
    // A null result pointer must be tolerated: the item still reports the request as handled.
    EXPECT_TRUE(item.OnCmdMsg(UM_GETSESSION, 0, nullptr, nullptr));
    EXPECT_FALSE(item.OnCmdMsg(UM_GETFORMMGR, 0, nullptr, nullptr));

    CString dbid;
    EXPECT_TRUE(item.OnCmdMsg(UM_GETDBID, 0, &dbid, nullptr));
    EXPECT_TRUE(dbid.IsEmpty()) << "never stored";

    // 7 is neither of the flag's values, so reading 0 afterwards proves that the handler wrote the
    // answer.
    int mastership = 7;
    item.SetMastership(0);
    EXPECT_TRUE(item.OnCmdMsg(UM_HASMASTERSHIP, 0, &mastership, nullptr));
    EXPECT_EQ(mastership, 0);

    EXPECT_TRUE(item.OnCmdMsg(UM_ISMODIFIED, 0, nullptr, nullptr)) << "a new query is unsaved";
    // Answered; an item without a folder that lets it be written keeps its flag.
    EXPECT_TRUE(item.OnCmdMsg(UM_SETMODIFIED, 0, nullptr, nullptr));
    EXPECT_TRUE(item.OnCmdMsg(UM_ISMODIFIED, 0, nullptr, nullptr));
    // Sent with a code the map does not hold, or an id no item handles: no answer.
    EXPECT_FALSE(item.OnCmdMsg(UM_ISMODIFIED, 1, nullptr, nullptr));
    EXPECT_FALSE(item.OnCmdMsg(UM_VIEWSQL, 0, nullptr, nullptr));

    CPTreeQuery temporary(AdQueryDefPtr(), L"Temp", 1, 1);
    temporary.SetModified(1);
    EXPECT_FALSE(temporary.IsModified()) << "a temporary item is never marked modified";
}

TEST_F(ItemsTest, NotificationsReachTheHostsMainWindow) {
    CPTreeQuery item(AdQueryDefPtr(), L"Q", 1, 1);
    int mayClose = 0;
    // Set to 1 while mayClose starts at 0, so the two can only agree if the frame's answer came
    // back through the pointer.
    Frame().m_formMayClose = 1;
    // The command code arrives as wParam and the pointer as lParam, so 1 and 42 are expected in
    // the received message. The 42 is a plain number cast to a pointer and must not be
    // dereferenced by a handler.
    EXPECT_TRUE(item.OnCmdMsg(UM_RECORDCOUNT, 1, reinterpret_cast<void *>(42), nullptr));
    EXPECT_TRUE(item.OnCmdMsg(UM_UPDATETITLEBAR, 5, nullptr, nullptr));
    // This request has to be sent and not posted: its answer is read on the next line, before
    // messages are pumped, and the pointer refers to a local variable.
    EXPECT_TRUE(item.OnCmdMsg(UM_FORMMSG, kFormMsgMayClose, &mayClose, nullptr));
    EXPECT_EQ(mayClose, 1) << "the main window answers through the pointer";
    EXPECT_TRUE(Frame().Received(UM_RECORDCOUNT).empty()) << "posted, not yet delivered";
    // Delivers the posted messages; before this the frame has not yet seen the record count.
    lumarc::mfc::PumpMessages();
    auto counts = Frame().Received(UM_RECORDCOUNT);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].wParam, 1u);
    EXPECT_EQ(counts[0].lParam, 42);
    auto titles = Frame().Received(UM_UPDATETITLEBAR);
    ASSERT_EQ(titles.size(), 1u);
    // The title bar notification was given code 5 but arrives with wParam 0, so its code is not
    // passed on as the record count's is.
    EXPECT_EQ(titles[0].wParam, 0u);
}

TEST_F(ItemsTest, AStoredItemThatCannotBeReadIsReportedAndLeavesTheItemUsable) {
    // A query item whose stored block is not a query definition.
    const char junk[] = "not a query";
    // The block length includes the terminating null, so 12 bytes are stored: the 11 characters of
    // the text and the null.
    AdBucketPtr broken = BuildBucket(alice_, alice_->GetSessionUserId(), L"Broken", 1, 0,
                                     PersonalTop(alice_), Defects(), junk, sizeof junk);
    ASSERT_TRUE(broken);
    CPTreeQuery item(broken->GetDbId(), 1);
    EXPECT_FALSE(item.GetQueryDef());
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{
                           L"The query is invalid.\n\nYou should delete and recreate it."}));
    AdQueryDefPtr asked;
    // The request still counts as handled when the definition cannot be read; the caller learns of
    // the failure from the pointer staying empty, so it must check that and not just the return
    // value.
    EXPECT_TRUE(item.OnCmdMsg(UM_GETQUERYDEF, 0, &asked, nullptr));
    EXPECT_FALSE(asked);
}

TEST_F(ItemsTest, AStoredReportIsReadOnFirstUseAndItsItemOutlivesItsDocument) {
    CCReport *report = CUtils(alice_).BuildReport(Defects());
    report->Initialize(L"Weekly", 0, 0);
    CString name = L"Weekly";
    AdBucketPtr stored =
        CPBuckets(alice_).BuildReportBucket(PersonalTop(alice_)->GetDbId(), name, report);
    // Building the bucket does not take over the report, so the test frees it. The item below
    // therefore has to read its own report from the store.
    delete report;
    ASSERT_TRUE(stored);
    EXPECT_EQ(Stored("SELECT name, type FROM buckets WHERE dbid = " +
                     std::to_string(stored->GetDbId()) + ";"),
              "Weekly|256\n");

    // Held by a raw pointer because the open-item list owns the item; a unique_ptr here would
    // destroy it a second time.
    auto *item = new CPTreeReport(stored->GetDbId());
    // The same request id serves queries and reports, but a report item writes a CCReport pointer
    // where a query item writes an AdQueryDefPtr. The sender must pass the type that fits the
    // item, as nothing checks it behind the void pointer.
    CCReport *asked = nullptr;
    EXPECT_TRUE(item->OnCmdMsg(UM_GETQUERYDEF, 0, &asked, nullptr));
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->GetReportName(), CString(L"Weekly"));
    EXPECT_EQ(CUtils::GetLeafList().FindReport(asked), item);
    EXPECT_TRUE(item->OnCmdMsg(UM_REQUERY, 0, nullptr, nullptr)) << "nothing to re-execute";
    // Here the marker must survive: a report item leaves the chart request unanswered and must not
    // touch the caller's pointer, whereas a grid query answers it with null.
    AdChartDef *chart = reinterpret_cast<AdChartDef *>(0x1);
    EXPECT_FALSE(item->OnCmdMsg(UM_GETCHARTDEF, 0, &chart, nullptr));
    EXPECT_EQ(chart, reinterpret_cast<AdChartDef *>(0x1));

    EXPECT_TRUE(item->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr));
    // The lookup goes by database id and comes before the item is used again, to show that closing
    // the document dropped the report but not its item.
    EXPECT_EQ(CUtils::GetLeafList().FindLeaf(stored->GetDbId()), item) << "a report item stays";
    EXPECT_EQ(static_cast<CCReport *>(*item), nullptr);
    // Terminate destroys it with the list.
}

} // namespace
