// The headless desktop client as deskpanes meets it: logon and the requests the library sends
// the application, the document templates opening result windows for an item and closing them,
// the main window recording what the library posts and sends it, and closing the client.
#include "DeskClientFixture.h"

#include "CPQueryList.h"
#include "CPTreeNode.h"
#include "CUtils.h"
#include "DeskClientDocuments.h"
#include "DeskpanesIds.h"
#include "DeskpanesSeams.h"
#include "StatusText.h"

#include <AdMetadataFunctions.h>

#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <string>
#include <vector>

namespace deskclient::testing {
namespace {

// An item as the documents see it: answers by id through OnCmdMsg, hears every request, and
// relays the title-bar notice to the main window as the workspace items do.
class ItemDouble : public CCmdTarget {
public:
    explicit ItemDouble(const wchar_t *itemName) : name(itemName) {}

    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *) override {
        heard.push_back(nID);
        switch (nID) {
        case UM_RUN:
            return runs;
        case UM_GETDISPLAYNAME:
            *static_cast<CString *>(pExtra) = name;
            return TRUE;
        case UM_GETDBNAME:
            *static_cast<CString *>(pExtra) = L"SAMPL";
            return TRUE;
        case UM_UPDATETITLEBAR:
            if (CWnd *main = AfxGetMainWnd())
                main->SendMessage(UM_UPDATETITLEBAR, static_cast<WPARAM>(nCode),
                                  reinterpret_cast<LPARAM>(pExtra));
            return TRUE;
        default:
            return nID == UM_CLOSE;
        }
    }

    CString name;
    BOOL runs = TRUE;
    std::vector<UINT> heard;
};

CString WindowText(CWnd *window) {
    CString text;
    window->GetWindowText(text);
    return text;
}

int ViewCount(CDocument *document) {
    int views = 0;
    POSITION pos = document->GetFirstViewPosition();
    while (pos != nullptr) {
        document->GetNextView(pos);
        ++views;
    }
    return views;
}

TEST_F(DeskClientTest, LogOnServesTheSessionAndTheDatabaseNameToTheLibrary) {
    AdSessionPtr session;
    CString database;
    EXPECT_FALSE(m_app->OnCmdMsg(UM_GETSESSION, 0, &session, nullptr));
    EXPECT_FALSE(m_app->OnCmdMsg(UM_GETDBNAME, 0, &database, nullptr));
    EXPECT_TRUE(CUtils::IsLeafListEmpty());

    ASSERT_TRUE(LogOn(L"alice"));
    EXPECT_FALSE(CUtils::IsLeafListEmpty());
    ASSERT_TRUE(m_app->OnCmdMsg(UM_GETSESSION, 0, &session, nullptr));
    ASSERT_TRUE(session != nullptr);
    EXPECT_EQ(session->GetSessionUserLoginName(), CString(L"alice"));
    ASSERT_TRUE(m_app->OnCmdMsg(UM_GETDBNAME, 0, &database, nullptr));
    EXPECT_EQ(database, CString(L"SAMPL"));
    // A request that carries a code is not one of the application's.
    EXPECT_FALSE(m_app->OnCmdMsg(UM_GETDBNAME, 1, &database, nullptr));

    // Logging on again ends the first session before the second begins.
    ASSERT_TRUE(LogOn(L"bob"));
    ASSERT_TRUE(m_app->OnCmdMsg(UM_GETSESSION, 0, &session, nullptr));
    EXPECT_EQ(session->GetSessionUserLoginName(), CString(L"bob"));

    std::vector<UINT> ids;
    for (const DeskClientRequest &request : m_app->m_requests)
        ids.push_back(request.id);
    // The workspace pane's tree asked first, when the client started (before any logon).
    EXPECT_EQ(ids, (std::vector<UINT>{UM_GETSESSION, UM_GETSESSION, UM_GETDBNAME, UM_GETSESSION,
                                      UM_GETDBNAME, UM_GETSESSION}));
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(DeskClientTest, NewRecordRequestsAndTheProbesAreRecordedAndAnswered) {
    ASSERT_TRUE(LogOn());
    AdEntityDef *defects = GetEntityDef(m_app->GetSession(), L"Defect");
    ASSERT_NE(defects, nullptr);
    EXPECT_TRUE(m_app->OnCmdMsg(UM_SUBMITNEW, 0, defects, nullptr));
    EXPECT_TRUE(m_app->OnCmdMsg(UM_SUBMITNEW, 0, nullptr, nullptr));
    std::vector<DeskClientRequest> submits = m_app->Requests(UM_SUBMITNEW);
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_EQ(submits[0].recordType, CString(L"Defect"));
    EXPECT_EQ(submits[1].recordType, CString());

    // The stale-result probe answers as set; the before-database-access notice is only heard.
    EXPECT_FALSE(m_app->OnCmdMsg(UM_STALEPROBE, 0, nullptr, nullptr));
    m_app->m_staleProbeAnswer = TRUE;
    EXPECT_TRUE(m_app->OnCmdMsg(UM_STALEPROBE, 0, nullptr, nullptr));
    m_app->OnCmdMsg(UM_BEFOREDBACCESS, 0, nullptr, nullptr);
    EXPECT_EQ(m_app->Requests(UM_STALEPROBE).size(), 2u);
    EXPECT_EQ(m_app->Requests(UM_BEFOREDBACCESS).size(), 1u);
}

TEST_F(DeskClientTest, ARefusedLogOnIsShownToThePersonAndLeavesNoSession) {
    struct Case {
        const wchar_t *login;
        const wchar_t *password;
        const wchar_t *database;
    };
    const Case cases[] = {
        {L"alice", L"wrong", L"SAMPL"},        // a wrong password
        {L"carol", L"carol-secret", L"SAMPL"}, // an inactive account
        {L"dave", L"dave-secret", L"SAMPL"},   // a group that may not reach the database
        {L"alice", L"alice-secret", L"NOSUCHDB"},
    };
    for (const Case &refused : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(refused.login) + " on " +
                     lumarc::text::ToUtf8(refused.database));
        m_driver.messageBoxes.clear();
        EXPECT_FALSE(m_app->LogOn(refused.login, refused.password, refused.database, L""));
        EXPECT_FALSE(m_app->IsLoggedOn());
        EXPECT_TRUE(CUtils::IsLeafListEmpty());
        ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
        EXPECT_FALSE(m_driver.messageBoxes[0].text.empty());
        EXPECT_EQ(m_driver.messageBoxes[0].type & 0xF, static_cast<UINT>(MB_OK));
    }
}

TEST_F(DeskClientTest, EachTemplateOpensAResultWindowForItsItemAndClosesItAsAPersonDoes) {
    ASSERT_TRUE(LogOn());
    struct Case {
        UINT request;
        int views;
        std::vector<UINT> heardOnOpen;
        std::vector<UINT> heardOnClose;
        size_t titleBarNotices;
    };
    const Case cases[] = {
        // The record-form document, opened, looks for its record type and form (the session,
        // and the query while it has no result); the grid then asks for the page header's name,
        // whether the query is aggregated and for the session (the row header's marks, then the
        // user's grid font), clears the count; the record form tells the toolbar as it is first
        // updated and as it becomes active, and the grid reports its counts whenever it gets the
        // focus; going, the last result window clears the host's count and selection.
        {UM_GETGRIDTEMPLATE,
         2,
         {UM_RUN, UM_GETDBNAME, UM_GETDISPLAYNAME, UM_GETQUERYDEF, UM_GETSESSION, UM_GETQUERYDEF,
          UM_GETDISPLAYNAME, UM_GETQUERYDEF, UM_GETSESSION, UM_GETSESSION, UM_RECORDCOUNT,
          UM_UPDATETOOLBAR, UM_UPDATETOOLBAR, UM_RECORDCOUNT, UM_RECORDSELECTION, UM_RECORDCOUNT,
          UM_RECORDSELECTION, UM_UPDATETOOLBAR},
         {UM_ISMODIFIED, UM_RECORDCOUNT, UM_RECORDSELECTION, UM_UPDATETITLEBAR, UM_CLOSE},
         1},
        // A chart's frame holds the chart view, which tells the toolbar of charts as it is
        // first updated and again as it becomes active, and the grid of its rows, which sets
        // itself up as above and reports the counts again whenever the chart gets the focus;
        // going, the chart document tells the title bar as a grid document does.
        {UM_GETCHARTTEMPLATE,
         2,
         {UM_RUN, UM_GETDBNAME, UM_GETDISPLAYNAME, UM_GETQUERYDEF, UM_UPDATETOOLBAR,
          UM_GETDISPLAYNAME, UM_GETQUERYDEF, UM_GETSESSION, UM_GETSESSION, UM_RECORDCOUNT,
          UM_UPDATETOOLBAR, UM_RECORDCOUNT, UM_RECORDSELECTION, UM_RECORDCOUNT, UM_RECORDSELECTION,
          UM_UPDATETOOLBAR},
         {UM_ISMODIFIED, UM_RECORDCOUNT, UM_RECORDSELECTION, UM_UPDATETITLEBAR, UM_CLOSE},
         1},
        // A report is run by its item, not by its document; the document asks only a report
        // item for its report, and asks the item's full path for its engine document.
        {UM_GETREPORTTEMPLATE,
         1,
         {UM_GETDBNAME, UM_GETDISPLAYNAME, UM_GETFULLPATHNAME},
         {UM_ISMODIFIED, UM_CLOSE},
         0},
    };
    for (const Case &kind : cases) {
        SCOPED_TRACE(kind.request);
        Frame().m_received.clear();
        CDocTemplate *docTemplate = nullptr;
        ASSERT_TRUE(m_app->OnCmdMsg(kind.request, 0, &docTemplate, nullptr));
        ASSERT_NE(docTemplate, nullptr);

        ItemDouble item(L"All Defects");
        auto *document = static_cast<CQueryDoc *>(
            docTemplate->OpenDocumentFile(reinterpret_cast<LPCTSTR>(&item)));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetTreeQuery(), &item);
        EXPECT_EQ(item.heard, kind.heardOnOpen);
        EXPECT_EQ(ViewCount(document), kind.views);
        POSITION pos = document->GetFirstViewPosition();
        CFrameWnd *frame = document->GetNextView(pos)->GetParentFrame();
        // The database, the item's name and the record type (none: the double has no query).
        EXPECT_EQ(WindowText(frame), CString(L"SAMPL  (All Defects  ())"));
        EXPECT_EQ(Frame().MDIGetActive(), frame);

        item.heard.clear();
        frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
        lumarc::mfc::PumpMessages();
        EXPECT_EQ(item.heard, kind.heardOnClose);
        EXPECT_EQ(docTemplate->GetFirstDocPosition(), nullptr);
        EXPECT_EQ(Frame().Received(UM_UPDATETITLEBAR).size(), kind.titleBarNotices);
    }
}

TEST_F(DeskClientTest, TheMainWindowRecordsWhatTheLibraryPostsAndSendsIt) {
    // The library's status-line helper reaches the status line; the text is kept past the send.
    Frame().m_received.clear();
    SetStatusText(L"Executing Query . . .");
    std::vector<DeskClientMessage> status = Frame().Received(WM_SETMESSAGESTRING);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].text, CString(L"Executing Query . . ."));
    EXPECT_EQ(m_driver.statusTexts.back(), L"Executing Query . . .");

    // Posted notices arrive when the queue is pumped, in order, with their values.
    Frame().m_received.clear();
    Frame().PostMessage(UM_RECORDCOUNT, 1, 42);
    Frame().PostMessage(UM_UPDATETOOLBAR, 1, 0);
    Frame().PostMessage(UM_RECORDCOUNT, 0, 0);
    EXPECT_TRUE(Frame().m_received.empty());
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(Frame().m_received.size(), 3u);
    EXPECT_EQ(Frame().m_received[0].message, static_cast<UINT>(UM_RECORDCOUNT));
    EXPECT_EQ(Frame().m_received[0].lParam, 42);
    EXPECT_EQ(Frame().m_received[1].message, static_cast<UINT>(UM_UPDATETOOLBAR));
    EXPECT_EQ(Frame().m_received[2].wParam, 0u);

    // Code 118 asks whether an editing record form may close unasked: the host's answer is
    // written through the pointer; other form codes are only recorded.
    int mayClose = 7;
    Frame().SendMessage(UM_FORMMSG, kFormMsgMayClose, reinterpret_cast<LPARAM>(&mayClose));
    EXPECT_EQ(mayClose, 0);
    Frame().m_formMayClose = 1;
    Frame().SendMessage(UM_FORMMSG, kFormMsgMayClose, reinterpret_cast<LPARAM>(&mayClose));
    EXPECT_EQ(mayClose, 1);
    int untouched = 7;
    Frame().SendMessage(UM_FORMMSG, 105, reinterpret_cast<LPARAM>(&untouched));
    EXPECT_EQ(untouched, 7);
    EXPECT_EQ(Frame().Received(UM_FORMMSG).size(), 3u);

    // The query editor's answer, and the label it was handed.
    wchar_t label[260] = L"New Query 1";
    EXPECT_EQ(Frame().SendMessage(UM_EDITQUERYDEF, reinterpret_cast<WPARAM>(label), 0), 1);
    Frame().m_editQueryAnswer = 0;
    EXPECT_EQ(Frame().SendMessage(UM_EDITQUERYDEF, reinterpret_cast<WPARAM>(label), 0), 0);
    EXPECT_EQ(Frame().Received(UM_EDITQUERYDEF).back().text, CString(L"New Query 1"));
}

TEST_F(DeskClientTest, ClosingTheClientClosesItsWindowsAndTheEndEndsTheSession) {
    ASSERT_TRUE(LogOn());
    ItemDouble item(L"Open Defects");
    ASSERT_NE(m_app->m_pGridTemplate->OpenDocumentFile(reinterpret_cast<LPCTSTR>(&item)), nullptr);

    CloseClient();
    EXPECT_EQ(m_app->GetMainFrame(), nullptr);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(m_app->m_pGridTemplate->GetFirstDocPosition(), nullptr);
    EXPECT_EQ(item.heard.back(), static_cast<UINT>(UM_CLOSE));
    EXPECT_TRUE(m_app->IsLoggedOn());

    m_app->ExitInstance();
    EXPECT_FALSE(m_app->IsLoggedOn());
    EXPECT_TRUE(CUtils::IsLeafListEmpty());
}

// An open workspace item with unsaved changes, registered in the library's list of open items
// (which destroys it when the session ends).
class ModifiedItem : public CPTreeLeaf {
public:
    ModifiedItem() {
        JoinOpenItems();
        SetModified(1);
    }
    ~ModifiedItem() override {
        BeginDestruction();
        LeaveOpenItems();
    }
    unsigned long GetType() override { return 1; }
    int Requery(int, int) override { return 0; }
};

struct CloseCase {
    const char *name;
    int formMayClose;   // the main window's answer to form code 118
    INT_PTR saveDialog; // what the person answers in the save dialog
    bool dialogShown;
    bool closed;
};

class ClosingTest : public DeskClientTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTest, TheClientAsksAboutUnsavedItemsBeforeItCloses) {
    const CloseCase &close = GetParam();
    ASSERT_TRUE(LogOn());
    auto *item = new ModifiedItem;
    Frame().m_formMayClose = close.formMayClose;
    std::vector<CWnd *> parents;
    deskpanes::ScopedSeam<deskpanes::SaveDialogSeam> saveDialog(deskpanes::SaveDialogHook(),
                                                                [&](CPQueryList &, CWnd *parent) {
                                                                    parents.push_back(parent);
                                                                    return close.saveDialog;
                                                                });
    CWnd *main = &Frame();

    CloseClient();
    ASSERT_EQ(parents.size(), close.dialogShown ? 1u : 0u);
    if (close.dialogShown) {
        EXPECT_EQ(parents[0], main);
    }
    EXPECT_EQ(m_app->GetMainFrame() == nullptr, close.closed);
    // Saved, or passed over at the person's word: closing does not ask again.
    EXPECT_EQ(item->IsModified(), close.closed && close.dialogShown ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ClosingTest,
    ::testing::Values(CloseCase{"Cancelled", 0, IDCANCEL, true, false},
                      CloseCase{"Saved", 0, IDOK, true, true},
                      CloseCase{"EditingFormMayClose", 1, IDCANCEL, false, true}),
    [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace deskclient::testing
