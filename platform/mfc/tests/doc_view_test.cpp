// The sample application driven as a person and its host would drive it: opening documents for
// items through a template, command routing from the main frame down to the active view and
// back up to the application, the frame's menu update loop, requests and notices between
// objects, closing frames from inside a send, titles, printing, help and status texts.
#include "sample_app.h"

#include <lumarc/mfc/drawing.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;
using namespace sample;

using Log = std::vector<std::string>;

// Runs the sample application inside the test's own thread. The tests send or post messages, let
// queued ones run with PumpMessages, and compare the shared SampleLog with the order of events
// they expect. The driver answers menus, dialogs and message boxes from lists the test fills
// beforehand, so no step waits for a person.
class SampleApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is shared by the tests, so it is emptied before the application object exists
        // and again once startup is over. The expected logs can then begin with the test's own
        // first action.
        SampleLog().clear();
        app_ = std::make_unique<CSampleApp>();
        // The buffer is writable because AfxWinInit takes a non-const string, and static because
        // MFC keeps the pointer in the application object after the call returns.
        static wchar_t commandLine[1] = {L'\0'};
        ASSERT_TRUE(AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL));
        ASSERT_TRUE(app_->InitInstance());
        ASSERT_EQ(AfxGetApp(), app_.get());
        ASSERT_EQ(AfxGetMainWnd(), app_->mainFrame);
        // Runs whatever startup posted, so that those messages neither execute in the middle of a
        // test nor add lines to its log.
        lumarc::mfc::PumpMessages();
        SampleLog().clear();
    }

    // Takes things down in the order their links demand: windows and documents first, then the
    // items the documents point to, then the application object. Destroying an item that still had
    // open documents would close them from its destructor, as AnItemThatGoesClosesItsDocuments
    // shows.
    void TearDown() override {
        // The main window may already be gone: the test that closes it leaves AfxGetMainWnd
        // returning null.
        if (CWnd *main = AfxGetMainWnd())
            main->DestroyWindow();
        items_.clear();
        app_.reset();
        // Removes left-over messages without dispatching them, since their targets no longer
        // exist. This includes a WM_QUIT, which would otherwise stay in the thread's queue and
        // reach the next test's loop.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        // Frees the temporary wrappers made by calls such as CWnd::FromHandle; MFC normally does
        // this at idle time, which a test need not reach.
        CWnd::DeleteTempMap();
    }

    // The fixture owns the item and returns a plain pointer. Holding items through unique_ptr
    // keeps their addresses fixed when the vector grows, so pointers held by tests and open
    // documents stay valid.
    CNoteItem *Item(const wchar_t *name) {
        items_.push_back(std::make_unique<CNoteItem>(name));
        return items_.back().get();
    }

    // Returns null if the open fails. Without a template the note template is used; the cast needs
    // whichever template is passed to create CNoteDoc objects.
    CNoteDoc *Open(CNoteItem *item, BOOL visible = TRUE, CDocTemplate *docTemplate = nullptr) {
        if (docTemplate == nullptr)
            docTemplate = app_->noteTemplate;
        // The item's address travels in the path parameter. It is not text, so nothing on the way
        // may read it as a string.
        return static_cast<CNoteDoc *>(
            docTemplate->OpenDocumentFile(reinterpret_cast<LPCTSTR>(item), visible));
    }

    // Gives the views in the document's own order, which is also the order of updates. The
    // pointers are good until the frame holding the views closes.
    static std::vector<CNoteView *> ViewsOf(CNoteDoc *document) {
        std::vector<CNoteView *> views;
        POSITION pos = document->GetFirstViewPosition();
        while (pos != nullptr)
            views.push_back(static_cast<CNoteView *>(document->GetNextView(pos)));
        return views;
    }

    // Needs a document with at least one view. With several frames it returns the one around the
    // first view.
    static CNoteFrame *FrameOf(CNoteDoc *document) {
        return static_cast<CNoteFrame *>(document->FirstView()->GetParentFrame());
    }

    static CString TextOf(CWnd *window) {
        CString text;
        window->GetWindowText(text);
        return text;
    }

    // Counts the documents of the note template alone; a document opened through pairTemplate does
    // not show up here.
    int OpenDocuments() const {
        int count = 0;
        POSITION pos = app_->noteTemplate->GetFirstDocPosition();
        while (pos != nullptr) {
            app_->noteTemplate->GetNextDoc(pos);
            ++count;
        }
        return count;
    }

    // Sends the command as a menu would: the high word of wParam and the whole of lParam are zero.
    // The handler has finished on return, and the result is 1 if the command was carried out and 0
    // if not.
    LRESULT Command(UINT id) { return app_->mainFrame->SendMessage(WM_COMMAND, id); }

    // Declared before installed_, so it is destroyed after it and the driver outlives its
    // installation.
    RecordingUiDriver driver_;
    ScopedUiDriver installed_{&driver_};
    std::unique_ptr<CSampleApp> app_;
    std::vector<std::unique_ptr<CNoteItem>> items_;
};

TEST_F(SampleApplicationTest, OpeningMakesTheFrameAndViewsBeforeTheDocumentOpens) {
    CNoteItem *item = Item(L"Alpha");
    CNoteDoc *document = Open(item);
    ASSERT_NE(document, nullptr);
    // The views exist before the document opens, so the item can already update them during the
    // open: 256 is the hint 0x100. The path is set once the open has succeeded, and the initial
    // update with hint 0 comes last.
    EXPECT_EQ(SampleLog(),
              (Log{"doc created", "frame created", "view created", "open: views 1, frame yes",
                   "item run: document found, views 1", "view update 256", "set path",
                   "view initial update", "view update 0"}));
    // The path was the item, handed on unread.
    EXPECT_EQ(document->pathSeen, reinterpret_cast<LPCTSTR>(item));
    EXPECT_EQ(document->item, item);
    EXPECT_EQ(document->GetDocTemplate(), app_->noteTemplate);

    CNoteFrame *frame = FrameOf(document);
    CNoteView *view = ViewsOf(document).front();
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(app_->mainFrame->MDIGetActive(), frame);
    EXPECT_EQ(frame->GetActiveView(), view);
    EXPECT_EQ(CWnd::GetFocus(), view);
    EXPECT_EQ(view->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_EQ(TextOf(frame), CString(L"Alpha"));
    EXPECT_EQ(TextOf(app_->mainFrame), CString(L"Alpha - Sample"));
}

TEST_F(SampleApplicationTest, AnInvisibleOpenGivesTheViewsNoInitialUpdate) {
    CNoteDoc *document = Open(Item(L"Alpha"), FALSE);
    ASSERT_NE(document, nullptr);
    CNoteView *view = ViewsOf(document).front();
    EXPECT_EQ(view->initialUpdates, 0);
    // The one hint is the item's own, sent during the open. The 0 that a visible open adds through
    // the initial update is absent.
    EXPECT_EQ(view->hints, std::vector<LPARAM>{0x100});
    EXPECT_FALSE(FrameOf(document)->IsWindowVisible());
}

TEST_F(SampleApplicationTest, AFailedOpenDestroysTheNewFrameAndTheDocumentGoesWithIt) {
    CNoteItem *item = Item(L"Alpha");
    item->failOpen = TRUE;
    EXPECT_EQ(Open(item), nullptr);
    // The failure comes after the views exist and have been updated, so there is a frame to undo.
    // Destroying the view's window removes the document's last view, which deletes the document;
    // the view and frame objects follow.
    EXPECT_EQ(SampleLog(),
              (Log{"doc created", "frame created", "view created", "open: views 1, frame yes",
                   "item run: document found, views 1", "view update 256",
                   "view destroyed, document still there", "doc deleted", "item told to close",
                   "view deleted", "frame deleted"}));
    EXPECT_EQ(OpenDocuments(), 0);
    EXPECT_TRUE(item->closed);
}

TEST_F(SampleApplicationTest, CommandsGoFromTheViewToTheDocumentFrameAndApplication) {
    Open(Item(L"Alpha"));
    struct Case {
        UINT id;
        const char *handledBy;
    };
    // The cases follow the route from view to application. A single log line for each shows that
    // the first handler ends the route, and the id 3 above the first action shows that the range
    // handler works out its action number from the id.
    const Case cases[] = {
        {ID_NOTE_REVERTSKIP, "view revert/skip all"},
        {ID_NOTE_ACTION_FIRST + 3, "view action 3"},
        {ID_NOTE_SAVE, "doc save"},
        {ID_NOTE_FRAMECMD, "frame command"},
        {ID_APP_SAMPLECMD, "app command"},
    };
    for (const Case &c : cases) {
        SampleLog().clear();
        EXPECT_EQ(Command(c.id), 1) << c.id;
        EXPECT_EQ(SampleLog(), Log{c.handledBy}) << c.id;
    }
    SampleLog().clear();
    // No object on the route handles this id, so the send returns 0.
    EXPECT_EQ(Command(33999), 0);
    EXPECT_TRUE(SampleLog().empty());
}

TEST_F(SampleApplicationTest, TheActiveChildFrameGetsTheCommands) {
    CNoteDoc *alpha = Open(Item(L"Alpha"));
    CNoteDoc *beta = Open(Item(L"Beta"));
    // The label replaces "view" at the start of a view's log lines, which tells the two views
    // apart.
    ViewsOf(alpha).front()->label = "alpha";
    ViewsOf(beta).front()->label = "beta";
    EXPECT_EQ(app_->mainFrame->MDIGetActive(), FrameOf(beta));
    SampleLog().clear();
    Command(ID_NOTE_REVERTSKIP);
    // Activation moves the focus and the main title as well as the command route, so the same id
    // now ends at the other view.
    app_->mainFrame->MDIActivate(FrameOf(alpha));
    EXPECT_EQ(CWnd::GetFocus(), ViewsOf(alpha).front());
    EXPECT_EQ(TextOf(app_->mainFrame), CString(L"Alpha - Sample"));
    Command(ID_NOTE_REVERTSKIP);
    EXPECT_EQ(SampleLog(), (Log{"beta revert/skip all", "alpha revert/skip all"}));
}

TEST_F(SampleApplicationTest, TheMainFrameUpdatesAPopupThroughTheActiveView) {
    CNoteItem *item = Item(L"Alpha");
    CNoteDoc *document = Open(item);
    item->writable = FALSE;
    ViewsOf(document).front()->actionsEnabled = false;
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    const UINT ids[] = {ID_NOTE_SAVE, ID_NOTE_REVERTSKIP, 33999, ID_FILE_PRINT,
                        ID_NOTE_ACTION_FIRST};
    for (UINT id : ids)
        popup.AppendMenu(MF_STRING, id, L"item");
    // A high word of FALSE marks this as an ordinary popup; MFC skips the update loop for the
    // system menu.
    app_->mainFrame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu),
                                 MAKELPARAM(0, FALSE));
    // Matches ids by position. Save is grey because the item is not writable, 33999 because it has
    // no handler, and the first action because the view disables its actions; the other two stay
    // enabled.
    const bool grayed[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ((popup.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) != 0,
                  grayed[i])
            << ids[i];
    }
    CString text;
    // The item was appended with the text "item", so the new text comes from the command's update
    // handler.
    popup.GetMenuString(ID_FILE_PRINT, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L"&Print Note...\tCtrl+P"));

    // A menu command its update disables is not carried out.
    SampleLog().clear();
    EXPECT_EQ(Command(ID_NOTE_SAVE), 0);
    // The state is looked up again for each command, so the change counts at once, without the
    // menu being opened again.
    item->writable = TRUE;
    EXPECT_EQ(Command(ID_NOTE_SAVE), 1);
    EXPECT_EQ(SampleLog(), Log{"doc save"});
}

TEST_F(SampleApplicationTest, TheViewsContextMenuIsPickedByTheDriverThroughTheMainFrame) {
    CNoteDoc *document = Open(Item(L"Alpha"));
    CNoteView *view = ViewsOf(document).front();
    // An answer serves one popup and is then used up, which is why the next popup needs its own.
    driver_.popupMenuAnswers = {ID_NOTE_ACTION_FIRST};
    SampleLog().clear();
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(50, 60));
    // The pick is posted: it runs once the loop gets it.
    EXPECT_EQ(SampleLog(), Log{"view context menu"});
    ASSERT_EQ(driver_.popupMenus.size(), 1u);
    // The main frame owns the popup, so its update loop runs before the pick and its command route
    // carries the result.
    EXPECT_EQ(driver_.popupMenus[0].owner, app_->mainFrame->m_hWnd);
    EXPECT_EQ(driver_.popupMenus[0].point.x, 50);
    EXPECT_EQ(driver_.popupMenus[0].point.y, 60);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(SampleLog(), (Log{"view context menu", "view action 0"}));

    // The frame's update loop greys the actions the view disables, so the same pick does nothing.
    view->actionsEnabled = false;
    driver_.popupMenuAnswers = {ID_NOTE_ACTION_FIRST};
    SampleLog().clear();
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(5, 5));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(SampleLog(), Log{"view context menu"});
    EXPECT_EQ(driver_.popupMenus.size(), 2u);

    // Dismissed: nothing happens.
    SampleLog().clear();
    // No answer is left in the driver's list, which counts as the user dismissing the menu.
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(5, 5));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(SampleLog(), Log{"view context menu"});
}

TEST_F(SampleApplicationTest, RequestsAndNoticesTravelBetweenObjects) {
    CNoteItem *item = Item(L"Alpha");
    CNoteDoc *document = Open(item);
    // An item forwards what only the host knows to the application object.
    CString database;
    // The command route doubles as a request channel: the id names the request and the extra
    // pointer says where the answer goes.
    EXPECT_TRUE(item->OnCmdMsg(UM_GETDBNAME, 0, &database, nullptr));
    EXPECT_EQ(database, CString(L"NOTES"));
    CString untouched = L"unchanged";
    // The same id with another code is not answered: the result is FALSE and the string keeps its
    // value.
    EXPECT_FALSE(item->OnCmdMsg(UM_GETDBNAME, 1, &untouched, nullptr));
    EXPECT_EQ(untouched, CString(L"unchanged"));

    // A notice carries a value through the code and extra and is posted on.
    EXPECT_TRUE(item->OnCmdMsg(UM_RECORDCOUNT, 1, reinterpret_cast<void *>(42), nullptr));
    // The count 42 is carried in the pointer itself and must not be dereferenced. Because the
    // notice is posted, the main frame has nothing until the pump runs.
    EXPECT_TRUE(app_->mainFrame->recordCounts.empty());
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(app_->mainFrame->recordCounts.size(), 1u);
    EXPECT_EQ(app_->mainFrame->recordCounts[0], std::make_pair(WPARAM{1}, LPARAM{42}));

    // The frame answers both as a command target and as a window.
    CNoteFrame *frame = FrameOf(document);
    frame->requeryVeto = L"busy";
    frame->frameTab = 2;
    SampleLog().clear();
    // The document asks its frame for a veto while handling this and logs the text it got back, so
    // the one line covers both directions.
    EXPECT_TRUE(document->OnCmdMsg(ID_NOTE_REQUERY, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(SampleLog(), Log{"doc requery, veto 'busy'"});
    EXPECT_EQ(document->FirstView()->GetParentFrame()->SendMessage(UM_GETFRAMETAB), 2);

    // A thread message has no window, so it reaches the application object through the loop and
    // not through a window procedure.
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP_PING, 5, 0));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(app_->pings, std::vector<WPARAM>{5});
}

TEST_F(SampleApplicationTest, AnUpdateReachesEveryViewButTheSenderInTheirOrder) {
    CNoteDoc *document = Open(Item(L"Pair"), TRUE, app_->pairTemplate);
    ASSERT_NE(document, nullptr);
    std::vector<CNoteView *> views = ViewsOf(document);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_EQ(views[1]->GetDlgCtrlID(), AFX_IDW_PANE_FIRST + 1);
    views[0]->label = "first";
    views[1]->label = "second";
    SampleLog().clear();
    // The first view is named as the sender and is skipped, so only the second logs 0x40, as 64.
    // With a null sender both get 0x200, as 512, in order.
    document->UpdateAllViews(views[0], 0x40);
    document->UpdateAllViews(nullptr, 0x200);
    EXPECT_EQ(SampleLog(), (Log{"second update 64", "first update 512", "second update 512"}));
}

TEST_F(SampleApplicationTest, AFrameClosedFromInsideASendTakesItsDocumentAtOnceAndItsObjectsLater) {
    CNoteItem *item = Item(L"Alpha");
    CNoteDoc *document = Open(item);
    CNoteView *view = ViewsOf(document).front();
    // The handle is taken now because the frame object is deleted during the send, and a handle
    // can still be tested afterwards.
    HWND frameWindow = FrameOf(document)->m_hWnd;
    // Allocated with new and not deleted here, because the sheet deletes itself once its window is
    // gone.
    auto *sheet = new CFormSheet;
    ASSERT_TRUE(sheet->Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 50, 50), view, 1));
    SampleLog().clear();
    EXPECT_EQ(sheet->SendMessage(UM_SHEETDONE), 1);
    // Windows and document go while the view and sheet handlers are still running, but the view,
    // sheet and frame objects must survive until those handlers have returned; the last three
    // lines show this. No pump is needed: the deletions are done before the outer send returns.
    EXPECT_EQ(
        SampleLog(),
        (Log{"view: form done, closing the frame", "view destroyed, document still there",
             "doc deleted", "item told to close", "view: after closing, window gone, document gone",
             "sheet: report sent, window gone", "sheet deleted", "view deleted", "frame deleted"}));
    EXPECT_FALSE(IsWindow(frameWindow));
    EXPECT_EQ(OpenDocuments(), 0);
    EXPECT_EQ(app_->mainFrame->MDIGetActive(), nullptr);
}

TEST_F(SampleApplicationTest, AnItemThatGoesClosesItsDocuments) {
    CNoteItem *item = Item(L"Alpha");
    Open(item);
    // Opening the same item again makes a second document and does not reuse the first.
    Open(item);
    Open(Item(L"Other"));
    ASSERT_EQ(OpenDocuments(), 3);
    SampleLog().clear();
    // The first element is Alpha, and erasing it runs its destructor, which closes both of its
    // documents.
    items_.erase(items_.begin());
    // The steps for one document. It finishes completely before the next begins, so two documents
    // give the sequence twice.
    const Log closing = {"view revert/skip all", "view destroyed, document still there",
                         "doc deleted",          "item told to close",
                         "view deleted",         "frame deleted"};
    Log expected = closing;
    expected.insert(expected.end(), closing.begin(), closing.end());
    EXPECT_EQ(SampleLog(), expected);
    EXPECT_EQ(OpenDocuments(), 1);
}

TEST_F(SampleApplicationTest, ClosingTheLastFrameOfAModifiedDocumentAsksToSaveIt) {
    CNoteDoc *document = Open(Item(L"Alpha"));
    document->SetModifiedFlag(TRUE);
    HWND frame = FrameOf(document)->m_hWnd;
    // Cancel must leave both the frame and the document as they were; the No given later closes
    // them without saving.
    driver_.messageBoxAnswers = {IDCANCEL};
    ::SendMessageW(frame, WM_CLOSE, 0, 0);
    ASSERT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(driver_.messageBoxes[0].text, L"Save changes to Alpha?");
    EXPECT_EQ(driver_.messageBoxes[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
    EXPECT_EQ(driver_.messageBoxes[0].caption, L"Sample");
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_EQ(OpenDocuments(), 1);

    driver_.messageBoxAnswers = {IDNO};
    ::SendMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(OpenDocuments(), 0);
}

// A view's command opens a modal dialog owned by the main frame; the driver answers it.
TEST_F(SampleApplicationTest, AViewsCommandAsksThroughAModalDialog) {
    CNoteDoc *document = Open(Item(L"Alpha"));
    SampleLog().clear();
    HWND main = app_->mainFrame->m_hWnd;
    // Runs inside the dialog's modal loop while the Command call below is still waiting, so it
    // must end the dialog itself, here by clicking OK.
    driver_.dialogActions.push_back([&](const lumarc::mfc::DialogRequest &request) {
        EXPECT_EQ(request.templateId, IDD_RENAME);
        EXPECT_EQ(::GetParent(request.dialog), main);
        EXPECT_FALSE(::IsWindowEnabled(main));
        HWND edit = ::GetDlgItem(request.dialog, IDC_RENAME_NAME);
        EXPECT_EQ(TextOf(CWnd::FromHandle(edit)), L"Alpha");
        // The exchange's length check limits typing to it.
        lumarc::mfc::TypeText(edit, std::wstring(65, L'x'));
        EXPECT_EQ(::GetWindowTextLengthW(edit), 64);
        lumarc::mfc::TypeText(edit, L"Beta");
        lumarc::mfc::ClickButton(request.dialog, IDOK);
    });
    Command(ID_NOTE_RENAME);
    EXPECT_TRUE(::IsWindowEnabled(main));
    EXPECT_EQ(document->GetTitle(), L"Beta");
    EXPECT_TRUE(driver_.messageBoxes.empty());

    // The action above was used up by the first dialog, so this one is cancelled and the title
    // stays.
    Command(ID_NOTE_RENAME);
    EXPECT_EQ(document->GetTitle(), L"Beta");
    EXPECT_EQ(SampleLog(), (std::vector<std::string>{"view renamed", "view rename cancelled"}));
}

TEST_F(SampleApplicationTest, TitlesNameTheDocumentAndNumberItsFrames) {
    CNoteDoc *document = Open(Item(L"Alpha"));
    CNoteFrame *first = FrameOf(document);
    document->SetTitle(L"Beta");
    EXPECT_EQ(TextOf(first), CString(L"Beta"));
    EXPECT_EQ(TextOf(app_->mainFrame), CString(L"Beta - Sample"));

    // Passing the first frame lets the new one take over its view setup. InitialUpdateFrame must
    // follow, as it shows and activates the frame and renumbers the titles.
    CFrameWnd *second = app_->noteTemplate->CreateNewFrame(document, first);
    ASSERT_NE(second, nullptr);
    app_->noteTemplate->InitialUpdateFrame(second, document, TRUE);
    EXPECT_EQ(TextOf(first), CString(L"Beta:1"));
    EXPECT_EQ(TextOf(second), CString(L"Beta:2"));
    EXPECT_EQ(TextOf(app_->mainFrame), CString(L"Beta:2 - Sample"));

    // With another frame showing the document, a modified document closes a frame unasked.
    document->SetModifiedFlag(TRUE);
    second->SendMessage(WM_CLOSE);
    EXPECT_TRUE(driver_.messageBoxes.empty());
    EXPECT_EQ(OpenDocuments(), 1);
    // The number goes again as soon as a single frame is left.
    EXPECT_EQ(TextOf(first), CString(L"Beta"));
}

TEST_F(SampleApplicationTest, PostedNoticesWaitForThePumpAndDieWithTheirWindow) {
    CNoteItem *item = Item(L"Alpha");
    CNoteDoc *document = Open(item);
    CNoteView *view = ViewsOf(document).front();
    item->name = L"Renamed";
    item->PostTitleUpdates();
    EXPECT_EQ(view->titleUpdates, 0);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(view->titleUpdates, 1);
    EXPECT_EQ(document->GetTitle(), CString(L"Renamed"));

    item->PostTitleUpdates();
    // Windows discards the messages still queued for a destroyed window, so the pump finds nothing
    // to run. The document and view pointers are dead from here on.
    FrameOf(document)->DestroyWindow();
    EXPECT_EQ(lumarc::mfc::PumpMessages(), 0);
}

// Chooses the second page in the print dialog.
class SecondPageDriver : public RecordingUiDriver {
public:
    // The base call records the request as usual; its answer is ignored in favour of OK. Equal
    // first and last pages print exactly one page.
    int PrintDialog(lumarc::mfc::PrintDialogRequest &request) override {
        RecordingUiDriver::PrintDialog(request);
        request.fromPage = 2;
        request.toPage = 2;
        return IDOK;
    }
};

// Keeps page order and drops every drawing record other than TextOut.
std::vector<std::wstring> PrintedTexts(const lumarc::mfc::PrintJob &job) {
    std::vector<std::wstring> texts;
    for (const lumarc::mfc::PrintedPage &page : job.pages) {
        for (const lumarc::mfc::DrawRecord &record : page.records) {
            if (record.operation == "TextOut")
                texts.push_back(record.text);
        }
    }
    return texts;
}

TEST_F(SampleApplicationTest, PrintingGoesThroughThePrintDialogToTheRecordingPrinter) {
    Open(Item(L"Alpha"));
    // Taking the jobs also empties the recorder, so jobs left from earlier do not count below.
    lumarc::mfc::TakePrintJobs();
    // With no answer queued the print dialog is cancelled: the request is recorded but no job is
    // made.
    Command(ID_FILE_PRINT);
    ASSERT_EQ(driver_.printDialogs.size(), 1u);
    EXPECT_EQ(driver_.printDialogs[0].documentName, L"Alpha");
    EXPECT_EQ(driver_.printDialogs[0].maxPage, 2u);
    EXPECT_TRUE(lumarc::mfc::TakePrintJobs().empty());

    driver_.printDialogAnswers = {IDOK};
    Command(ID_FILE_PRINT);
    std::vector<lumarc::mfc::PrintJob> jobs = lumarc::mfc::TakePrintJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].documentName, L"Alpha");
    EXPECT_TRUE(jobs[0].completed);
    EXPECT_FALSE(jobs[0].preview);
    EXPECT_EQ(PrintedTexts(jobs[0]),
              (std::vector<std::wstring>{L"page 1 of Alpha", L"page 2 of Alpha"}));

    // Printing directly and previewing ask nothing.
    Command(ID_FILE_PRINT_DIRECT);
    Command(ID_FILE_PRINT_PREVIEW);
    // Still the two dialogs from before, the cancelled one and the accepted one.
    EXPECT_EQ(driver_.printDialogs.size(), 2u);
    jobs = lumarc::mfc::TakePrintJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_FALSE(jobs[0].preview);
    EXPECT_EQ(jobs[0].pages.size(), 2u);
    EXPECT_TRUE(jobs[1].preview);
    EXPECT_EQ(jobs[1].pages.size(), 2u);

    // Must be declared before its ScopedUiDriver so that it outlives it. While installed it stands
    // in for driver_, so the dialog is recorded here instead.
    SecondPageDriver chooser;
    ScopedUiDriver installed(&chooser);
    Command(ID_FILE_PRINT);
    jobs = lumarc::mfc::TakePrintJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(PrintedTexts(jobs[0]), std::vector<std::wstring>{L"page 2 of Alpha"});
}

TEST_F(SampleApplicationTest, TheHelpCommandReachesTheHelpContextOfTheFocusWindowsFrame) {
    Open(Item(L"Alpha"));
    Command(ID_HELP);
    ASSERT_EQ(driver_.helpCalls.size(), 1u);
    EXPECT_EQ(driver_.helpCalls[0].command, static_cast<UINT>(HELP_CONTEXT));
    // The context comes from the note frame's resource id, although the window passed to help is
    // the main frame.
    EXPECT_EQ(driver_.helpCalls[0].data, HID_BASE_RESOURCE + IDR_NOTE);
    EXPECT_EQ(driver_.helpCalls[0].window, app_->mainFrame->m_hWnd);
    EXPECT_EQ(driver_.helpCalls[0].file, std::wstring(app_->m_pszHelpFilePath));
}

TEST_F(SampleApplicationTest, StatusTextsGoToTheMainFrame) {
    ASSERT_FALSE(driver_.statusTexts.empty());
    EXPECT_EQ(driver_.statusTexts.back(), L"Ready");
    CNoteDoc *document = Open(Item(L"Alpha"));
    FrameOf(document)->SetMessageText(L"Working");
    // The id selects a string resource, whereas the call before passes the text itself. Both end
    // in the same list, so "Working" is next to last.
    app_->mainFrame->SetMessageText(ID_NOTE_SAVE);
    EXPECT_EQ(driver_.statusTexts[driver_.statusTexts.size() - 2], L"Working");
    EXPECT_EQ(driver_.statusTexts.back(), L"Save the note");
}

TEST_F(SampleApplicationTest, ClosingTheMainWindowClosesEveryDocumentAndEndsTheLoop) {
    // Only this document is modified, so one answer is enough; the second closes without a
    // question.
    Open(Item(L"Alpha"))->SetModifiedFlag(TRUE);
    Open(Item(L"Beta"));
    driver_.messageBoxAnswers = {IDNO};
    // Posted rather than sent, because Run must be the loop that receives it. Closing the main
    // window then ends that loop.
    app_->mainFrame->PostMessage(WM_CLOSE);
    SampleLog().clear();
    EXPECT_EQ(app_->Run(), 0);
    EXPECT_EQ(driver_.messageBoxes.size(), 1u);
    EXPECT_EQ(OpenDocuments(), 0);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_EQ(SampleLog().back(), "exit instance");
}

// A view larger than its window.
class CScrollNoteView : public CScrollView {
    // Run-time creation is needed because the frame builds its view from the class named in the
    // create context.
    DECLARE_DYNCREATE(CScrollNoteView)

protected:
    void OnDraw(CDC *pDC) override { pDC->TextOut(0, 0, CString(L"scrolled")); }
};

IMPLEMENT_DYNCREATE(CScrollNoteView, CScrollView)

TEST_F(SampleApplicationTest, AScrollViewShowsTheBarsItNeedsAndDrawsFromItsPosition) {
    CCreateContext context;
    // The other context fields stay null, so the view is created without a document.
    context.m_pNewViewClass = RUNTIME_CLASS(CScrollNoteView);
    // On the heap because a CFrameWnd deletes itself when its window is destroyed, which the last
    // line of the test brings about.
    auto *frame = new CFrameWnd;
    // 400 by 300 inside a sizing frame with a caption.
    ASSERT_TRUE(frame->Create(nullptr, L"Scroll", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              CRect(0, 0, 408, 327), nullptr, nullptr, 0, &context));
    auto *view = static_cast<CScrollNoteView *>(frame->GetDlgItem(AFX_IDW_PANE_FIRST));
    ASSERT_NE(view, nullptr);
    // The width of 1000 exceeds the 400 available, so a horizontal bar appears. The height of 250
    // still fits in the 300 - 16 = 284 that remain, so no vertical bar follows.
    view->SetScrollSizes(MM_TEXT, CSize(1000, 250));
    CRect client;
    view->GetClientRect(&client);
    // Only the width calls for a bar, which takes 16 off the height.
    EXPECT_EQ(client.Width(), 400);
    EXPECT_EQ(client.Height(), 284);
    EXPECT_TRUE(view->GetStyle() & WS_HSCROLL);
    EXPECT_FALSE(view->GetStyle() & WS_VSCROLL);

    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0));
    // No page size was given, so MFC uses a tenth of the total width: 1000 / 10 = 100.
    EXPECT_EQ(view->GetScrollPosition(), CPoint(100, 0));
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0));
    // The furthest position is the total width less the visible width: 1000 - 400 = 600.
    EXPECT_EQ(view->GetScrollPosition(), CPoint(600, 0));

    // Drops what was drawn while the window was created and scrolled, so the records below come
    // from the one repaint that UpdateWindow forces.
    lumarc::mfc::ClearWindowDrawing(view->m_hWnd);
    view->Invalidate();
    view->UpdateWindow();
    std::vector<lumarc::mfc::DrawRecord> drawing = lumarc::mfc::GetWindowDrawing(view->m_hWnd);
    bool originShifted = false;
    bool drawn = false;
    for (const lumarc::mfc::DrawRecord &record : drawing) {
        // The scroll position is applied as a negative origin, so OnDraw can keep drawing at 0, 0.
        // If several records match, the last one decides.
        if (record.operation == "SetViewportOrg")
            originShifted = record.arguments == std::vector<long>{-600, 0};
        if (record.operation == "TextOut")
            drawn = record.text == L"scrolled";
    }
    EXPECT_TRUE(originShifted);
    EXPECT_TRUE(drawn);
    frame->DestroyWindow();
}

} // namespace
