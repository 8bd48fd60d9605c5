// The request routing of the workspace items as documents and views meet it: the requests every
// item answers, with code 0 and with a code (which the maps never answer), null out-pointers,
// ids no item answers, and the notifications relayed to the main window - posted or sent, and
// always answered.
#include "NodesFixture.h"

#include "CPTreeFolder.h"
#include "CPTreeQuery.h"
#include "DeskpanesIds.h"
#include "ItemTestTree.h"

#include <lumarc/mfc/window_manager.h>

#include <string>

namespace nodes_test {
namespace {

class RoutingTest : public NodesTest {
protected:
    void SetUp() override {
        NodesTest::SetUp();
        long personal = Personal(Session());
        queryId_ = Query(Session(), personal, L"Open Defects");
        folder_ = Tree().ShowFolder(personal);
        ASSERT_NE(folder_, nullptr);
    }
    CPTreeNode *Item() { return Tree().NodeOf(Tree().GetChildItem(folder_)); }

    long queryId_ = 0;
    HTREEITEM folder_ = nullptr;
};

TEST_F(RoutingTest, TheRequestsEveryItemAnswersAreAnsweredOnlyWithCodeZero) {
    CPTreeNode *item = Item();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetBucketID(), queryId_);

    // The session comes from the tree (the host's logged-on session).
    AdSessionPtr session;
    EXPECT_TRUE(item->OnCmdMsg(UM_GETSESSION, 0, &session, nullptr));
    EXPECT_EQ(session, Session());
    EXPECT_TRUE(item->OnCmdMsg(UM_GETSESSION, 0, nullptr, nullptr));
    AdSessionPtr untouched;
    EXPECT_FALSE(item->OnCmdMsg(UM_GETSESSION, 1, &untouched, nullptr));
    EXPECT_FALSE(untouched);

    // No record form yet: no form manager, and a null out-pointer is refused.
    auto *manager = reinterpret_cast<CPFormMgr *>(0x1);
    EXPECT_FALSE(item->OnCmdMsg(UM_GETFORMMGR, 0, &manager, nullptr));
    EXPECT_EQ(manager, nullptr);
    EXPECT_FALSE(item->OnCmdMsg(UM_GETFORMMGR, 0, nullptr, nullptr));

    // The database id as the number the store keeps.
    CString id;
    EXPECT_TRUE(item->OnCmdMsg(UM_GETDBID, 0, &id, nullptr));
    EXPECT_EQ(Utf8(id) + "\n", Stored("SELECT dbid FROM buckets WHERE name = 'Open Defects';"));
    CString notAnswered;
    EXPECT_FALSE(item->OnCmdMsg(UM_GETDBID, 7, &notAnswered, nullptr));
    EXPECT_TRUE(notAnswered.IsEmpty());

    int mastered = -1;
    EXPECT_TRUE(item->OnCmdMsg(UM_HASMASTERSHIP, 0, &mastered, nullptr));
    EXPECT_EQ(mastered, 1);
    item->SetMastership(0);
    EXPECT_TRUE(item->OnCmdMsg(UM_HASMASTERSHIP, 0, &mastered, nullptr));
    EXPECT_EQ(mastered, 0);
    EXPECT_TRUE(item->OnCmdMsg(UM_HASMASTERSHIP, 0, nullptr, nullptr));

    // The database name is the host's answer, asked of the application.
    size_t asked = m_app->Requests(UM_GETDBNAME).size();
    CString database;
    EXPECT_TRUE(item->OnCmdMsg(UM_GETDBNAME, 0, &database, nullptr));
    EXPECT_EQ(database, m_app->GetDatabaseName());
    EXPECT_FALSE(database.IsEmpty());
    EXPECT_EQ(m_app->Requests(UM_GETDBNAME).size(), asked + 1);
}

TEST_F(RoutingTest, IdsNoItemAnswersAndLeafRequestsToAFolderGetFalse) {
    CPTreeNode *item = Item();
    CPTreeNode *folder = Tree().NodeOf(folder_);
    for (UINT id : {static_cast<UINT>(UM_UPDATETITLE), static_cast<UINT>(UM_SETACTIVITY),
                    static_cast<UINT>(UM_VIEWSQL), static_cast<UINT>(WM_USER + 999)}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(item->OnCmdMsg(id, 0, nullptr, nullptr));
        EXPECT_FALSE(folder->OnCmdMsg(id, 0, nullptr, nullptr));
    }
    // A folder answers only what every item answers.
    CString name;
    EXPECT_FALSE(folder->OnCmdMsg(UM_GETDISPLAYNAME, 0, &name, nullptr));
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_TRUE(item->OnCmdMsg(UM_GETDISPLAYNAME, 0, &name, nullptr));
    EXPECT_EQ(name, CString(L"Open Defects"));

    // A never-stored item has no database id: answered, the string left as it was.
    CPTreeFolder unstored;
    CString id = L"unchanged";
    EXPECT_TRUE(unstored.OnCmdMsg(UM_GETDBID, 0, &id, nullptr));
    EXPECT_EQ(id, CString(L"unchanged"));
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

struct Notification {
    const char *name;
    UINT id;
    INT_PTR code;
    LPARAM data;
    bool sent; // sent (seen at once) rather than posted (seen when the queue is pumped)
    WPARAM wParam;
    LPARAM lParam;
};

class NotificationTest : public RoutingTest, public ::testing::WithParamInterface<Notification> {};

TEST_P(NotificationTest, IsRelayedToTheMainWindowAndAlwaysAnswered) {
    const Notification &notice = GetParam();
    CPTreeNode *item = Item();
    Frame().m_received.clear();
    EXPECT_TRUE(
        item->OnCmdMsg(notice.id, notice.code, reinterpret_cast<void *>(notice.data), nullptr));
    EXPECT_EQ(Frame().Received(notice.id).size(), notice.sent ? 1u : 0u);
    lumarc::mfc::PumpMessages();
    std::vector<DeskClientMessage> received = Frame().Received(notice.id);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].wParam, notice.wParam);
    EXPECT_EQ(received[0].lParam, notice.lParam);
}

// The selection record lives in the grid view: it is handed over during a send, never posted.
INSTANTIATE_TEST_SUITE_P(
    Relayed, NotificationTest,
    ::testing::Values(Notification{"RecordCount", UM_RECORDCOUNT, 1, 42, false, 1, 42},
                      Notification{"RecordCountCleared", UM_RECORDCOUNT, 0, 0, false, 0, 0},
                      Notification{"RecordSelection", UM_RECORDSELECTION, 0x5000, 0, true, 0x5000,
                                   0},
                      Notification{"ToolbarChart", UM_UPDATETOOLBAR, 1, 0, false, 1, 0},
                      Notification{"TitleBar", UM_UPDATETITLEBAR, 9, 9, true, 0, 0},
                      Notification{"FormMessage", UM_FORMMSG, 104, 7, true, 104, 7}),
    [](const ::testing::TestParamInfo<Notification> &info) {
        return std::string(info.param.name);
    });

TEST_F(RoutingTest, AFormQuestionIsAnsweredByTheMainWindowThroughItsPointer) {
    Frame().m_formMayClose = 1;
    int mayClose = 0;
    EXPECT_TRUE(Item()->OnCmdMsg(UM_FORMMSG, kFormMsgMayClose, &mayClose, nullptr));
    EXPECT_EQ(mayClose, 1);
}

TEST_F(RoutingTest, NotificationsWithoutDataAreStillAnswered) {
    // Nothing to run: the temporary query and report notices do nothing and answer TRUE.
    EXPECT_TRUE(Item()->OnCmdMsg(UM_RUNTEMPQUERY, 0, nullptr, nullptr));
    EXPECT_TRUE(Item()->OnCmdMsg(UM_RUNTEMPREPORT, 0, nullptr, nullptr));
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

// A leaf that records how the requests every leaf answers reach its operations.
class RecordingLeaf : public CPTreeLeaf {
public:
    unsigned long GetType() override { return 1; }
    int IsRevertable() override { return revertable; }
    void Revert() override { calls.push_back(L"Revert"); }
    BOOL Edit(unsigned value) override {
        calls.push_back(L"Edit " + std::to_wstring(value));
        return FALSE;
    }
    BOOL Run(long temporary, int quiet, HWND owner) override {
        calls.push_back(L"Run " + std::to_wstring(temporary) + L" " + std::to_wstring(quiet) +
                        (owner == nullptr ? L" none" : L" owner"));
        return answer;
    }
    BOOL Save(int saveAs) override {
        calls.push_back(L"Save " + std::to_wstring(saveAs));
        return answer;
    }
    int Requery(int refresh, int refreshOnly) override {
        calls.push_back(L"Requery " + std::to_wstring(refresh) + L" " +
                        std::to_wstring(refreshOnly));
        return answer;
    }
    int revertable = 0;
    BOOL answer = TRUE;
    std::vector<std::wstring> calls;
};

struct LeafRequest {
    const char *name;
    UINT id;
    void *data;
    BOOL answer; // the leaf's operations answer `answer`
    BOOL expected;
    const wchar_t *call; // "" when no operation is called
};

long kTemporary = 7;

class LeafRequestTest : public NodesTest, public ::testing::WithParamInterface<LeafRequest> {};

TEST_P(LeafRequestTest, ReachesTheLeafsOperationWithItsData) {
    const LeafRequest &request = GetParam();
    RecordingLeaf leaf;
    leaf.answer = request.answer;
    leaf.revertable = request.answer;
    EXPECT_EQ(leaf.OnCmdMsg(request.id, 0, request.data, nullptr), request.expected);
    std::vector<std::wstring> expected;
    if (*request.call != 0)
        expected.emplace_back(request.call);
    EXPECT_EQ(leaf.calls, expected);
    // With a code the maps do not answer, and nothing is called.
    leaf.calls.clear();
    EXPECT_FALSE(leaf.OnCmdMsg(request.id, 1, request.data, nullptr));
    EXPECT_TRUE(leaf.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, LeafRequestTest,
    ::testing::Values(
        LeafRequest{"RunWithTheLong", UM_RUN, &kTemporary, TRUE, TRUE, L"Run 7 0 none"},
        LeafRequest{"RunWithoutData", UM_RUN, nullptr, FALSE, FALSE, L"Run 0 0 none"},
        LeafRequest{"Save", UM_SAVE, nullptr, TRUE, TRUE, L"Save 0"},
        LeafRequest{"SaveAs", UM_SAVE, reinterpret_cast<void *>(1), FALSE, FALSE, L"Save 1"},
        LeafRequest{"EditAnsweredWhateverItSays", UM_EDIT, reinterpret_cast<void *>(3), FALSE, TRUE,
                    L"Edit 3"},
        LeafRequest{"Requery", UM_REQUERY, nullptr, FALSE, FALSE, L"Requery 0 0"},
        LeafRequest{"Revert", UM_REVERT, nullptr, FALSE, TRUE, L"Revert"},
        LeafRequest{"Revertable", UM_ISREVERTABLE, nullptr, TRUE, TRUE, L""},
        LeafRequest{"NotRevertable", UM_ISREVERTABLE, nullptr, FALSE, FALSE, L""}),
    [](const ::testing::TestParamInfo<LeafRequest> &info) { return std::string(info.param.name); });

TEST_F(RoutingTest, TheModifiedFlagTravelsAsTheRequestsData) {
    RecordingLeaf leaf;
    EXPECT_FALSE(leaf.OnCmdMsg(UM_ISMODIFIED, 0, nullptr, nullptr));
    EXPECT_TRUE(leaf.OnCmdMsg(UM_SETMODIFIED, 0, reinterpret_cast<void *>(1), nullptr));
    EXPECT_EQ(leaf.IsModified(), 1);
    EXPECT_TRUE(leaf.OnCmdMsg(UM_ISMODIFIED, 0, nullptr, nullptr));
    EXPECT_TRUE(leaf.OnCmdMsg(UM_SETMODIFIED, 0, nullptr, nullptr));
    EXPECT_EQ(leaf.IsModified(), 0);
}

} // namespace
} // namespace nodes_test
