// The workspace tree's commands as a person reaches them: the context menu of each kind of
// entry, running and opening, editing, saving, reverting, exporting, renaming by label edit,
// deleting, the keys, the selection, help, and the host's commands while the tree has the focus.
#include "TreeCommandsFixture.h"

#include "CPTreeNode.h"
#include "CPTreeQuery.h"
#include "CQueryDoc.h"
#include "DeskpanesIds.h"
#include "ItemDocuments.h"

#include <AdQueryDef.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace treecommands_test {
namespace {

// Tests act through the tree, the menus or the keys, then compare what the tree shows, which
// messages the main window received and what the store holds. A change made straight in the store
// needs another ShowStored before the tree is asked about it.
class CommandsTest : public TreeCommandsTest {
protected:
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here; otherwise ShowStored would run on a half-built fixture.
    void SetUp() override {
        TreeCommandsTest::SetUp();
        if (HasFatalFailure())
            return;
        ShowStored();
    }

    // Changes the query's definition and marks the item modified, as its document does when the
    // person changes the query there.
    void ChangedInItsDocument(HTREEITEM entry, const wchar_t *sql = L"SELECT 4242") {
        // An entry whose node is not a CPTreeQuery skips the definition and just gets the mark.
        CPTreeNode *node = NodeAt(entry);
        ASSERT_NE(node, nullptr);
        if (auto *query = DYNAMIC_DOWNCAST(CPTreeQuery, node))
            query->GetQueryDef()->SetDeclaredSQL(sql);
        // The third argument carries the number 1 cast to a pointer, not an address.
        ASSERT_TRUE(node->OnCmdMsg(UM_SETMODIFIED, 0, reinterpret_cast<void *>(1), nullptr));
    }

    // Each row read comes back with a line end, so the name Bugs reads as "Bugs\n", while a
    // deleted item has no row and gives an empty string. Tests use that difference to tell a kept
    // item from a deleted one.
    std::string StoredName(long id) {
        return Stored("SELECT name FROM buckets WHERE dbid = " + std::to_string(id) + ";");
    }
};

// --- The context menu ----------------------------------------------------------------------

TEST_F(CommandsTest, ContextMenuOffersTheCommandsOfEachKindOfEntry) {
    // The sample database is replicated, so every entry below the top offers Mastership.
    const std::wstring folderNew =
        L"New Folder|New Query|New Chart|New Report|New Report Format|-|Mastership|-|Import Query";
    // Ends with a separator so that "Run at Startup" can follow directly. The report format has no
    // such command, so its row cuts off that last character and goes on with its own.
    const std::wstring leafEnd = L"-|Cut|Copy|-|Delete|Rename|-|Add to Query menu|";
    const struct {
        std::wstring path;
        std::wstring menu;
    } cases[] = {
        // The sample database keeps folder permissions in force.
        {PersonalLabel(), folderNew + L"|-|Copy|Permissions"},
        {WorkPath(), folderNew + L"|-|Cut|Copy|-|Delete|Rename|Permissions"},
        {WorkPath(L"Bugs"), L"Run|Edit...|" + leafEnd +
                                L"Run at Startup|-|Mastership|-|Export Query|-|View Query As "
                                L"Chart|Save ResultSet To File"},
        {WorkPath(L"Trend"),
         L"Run|Edit...|" + leafEnd + L"Run at Startup|-|Mastership|-|Export Query"},
        {WorkPath(L"Weekly"),
         L"Run|Edit...|" + leafEnd + L"Run at Startup|-|Mastership|-|Export Report"},
        // A report format neither runs nor runs at start-up.
        {WorkPath(L"Layout"), L"Edit...|" + leafEnd.substr(0, leafEnd.size() - 1) +
                                  L"|-|Mastership|-|Export Report Format"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        HTREEITEM entry = OpenEntry(c.path);
        ASSERT_NE(entry, nullptr);
        // The whole menu is compared as one string, so an additional, missing or moved command
        // fails the row; "-" stands for a separator line.
        EXPECT_EQ(ContextMenu(entry), c.menu);
        EXPECT_EQ(Workspace().GetSelectedItem(), entry) << "the right click selects the entry";
    }
    // The root has a menu of its own and is reached through GetRootEntry, so it stands outside the
    // table of paths.
    EXPECT_EQ(ContextMenu(Workspace().GetRootEntry()), L"Save All");
}

// The flag is switched between two menus of the same folder, so the second one proves that the
// answer is asked for anew and not remembered from the first.
TEST_F(CommandsTest, NewReportFormatIsGreyWhenTheMainWindowSaysNoneMayBeMade) {
    Frame().m_noReportFormats = 1;
    std::wstring menu = ContextMenu(Work());
    EXPECT_NE(menu.find(L"New Report Format (grey)"), std::wstring::npos) << menu;
    EXPECT_FALSE(Frame().Received(UM_NOREPORTFORMATS).empty());
    Frame().m_noReportFormats = 0;
    menu = ContextMenu(Work());
    EXPECT_EQ(menu.find(L"(grey)"), std::wstring::npos) << menu;
}

// Compared with the menu of an item mastered here, Cut, Delete, Rename and Add to Query menu are
// gone, while Copy, Run at Startup and the commands that read the item stay.
TEST_F(CommandsTest, AnItemMasteredAtAnotherSiteOffersNeitherChangesNorTheFavourite) {
    MasterAtOtherSite(m_items.bugs);
    ShowStored();
    EXPECT_EQ(ContextMenu(Work(L"Bugs")),
              L"Run|Edit...|-|Copy|-|Run at Startup|-|Mastership|-|Export Query|-|View Query As "
              L"Chart|Save ResultSet To File");
}

TEST_F(CommandsTest, ARightClickBesideEveryEntryShowsNoMenu) {
    HTREEITEM bugs = Work(L"Bugs");
    ASSERT_TRUE(Click(bugs));
    bool shown = false;
    // The handler is there to notice a menu, not to choose from it: it sets the flag and returns
    // 0, which picks no command.
    m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &) {
        shown = true;
        return 0u;
    });
    // The point two pixels inside the lower right corner has to lie clear of every entry, so the
    // sample tree must not fill the window down to there.
    CRect client;
    Workspace().GetClientRect(&client);
    ::SendMessageW(TreeWindow(), WM_RBUTTONDOWN, MK_RBUTTON,
                   MAKELPARAM(client.right - 2, client.bottom - 2));
    ::SendMessageW(TreeWindow(), WM_LBUTTONDOWN, MK_LBUTTON,
                   MAKELPARAM(client.right - 2, client.bottom - 2));
    lumarc::mfc::PumpMessages();
    // When no menu came up the handler is still queued. It refers to the local flag, so it must
    // not be left for a later menu to call.
    m_driver.popupMenuChoices.clear();
    EXPECT_FALSE(shown);
    EXPECT_EQ(Workspace().GetSelectedItem(), bugs) << "a press on empty space keeps the selection";
}

// The menu and the command's update handler decide separately whether Paste is possible. Each row
// checks both against the same expected value, so they cannot drift apart unnoticed.
TEST_F(CommandsTest, ContextMenuOffersPasteExactlyWhereThePasteCommandIsEnabled) {
    // Records what the command's update handler decides.
    struct EnableProbe : CCmdUI {
        // Replaces the base method, which would look for a menu item or control to change; the
        // probe has neither and just keeps the answer.
        void Enable(BOOL on) override { enabled = on != FALSE; }
        bool enabled = false;
    };
    // A cut entry goes back into no folder it is in; a copy may.
    const struct {
        std::wstring command;
        std::wstring target;
        bool offered;
    } cases[] = {
        {L"Cut", WorkPath(), false},
        {L"Cut", PersonalLabel(), true},
        {L"Copy", WorkPath(), true},
        {L"Copy", WorkPath(L"Trend"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command + L" then the menu of " + c.target);
        // Every row cuts or copies afresh, so no row depends on what the one before left to be
        // pasted.
        ASSERT_TRUE(Pick(Work(L"Bugs"), c.command));
        HTREEITEM target = OpenEntry(c.target);
        ASSERT_NE(target, nullptr);
        const std::wstring menu = ContextMenu(target);
        EXPECT_EQ(menu.find(L"Paste") != std::wstring::npos, c.offered) << menu;
        EnableProbe probe;
        probe.m_nID = 57637;
        // Asks the way the framework does when it updates a command: the id, the update code and
        // the CCmdUI object as the extra argument. A true result means that a handler took the
        // question; the decision itself is in the probe.
        ASSERT_TRUE(Workspace().OnCmdMsg(57637, CN_UPDATE_COMMAND_UI, &probe, nullptr));
        EXPECT_EQ(probe.enabled, c.offered);
    }
}

// --- Run, open, edit ---------------------------------------------------------------------------

TEST_F(CommandsTest, RunOnAFolderSendsKindFourAndOnlyOpensTheFolder) {
    HTREEITEM work = Work();
    ASSERT_NE(work, nullptr);
    // Collapsed first, so that the expanded state and the open picture checked below can come from
    // the command alone.
    Workspace().Expand(work, TVE_COLLAPSE);
    ASSERT_TRUE(Click(work));
    FocusTree();
    HostCommand(33166);
    const auto opened = Frame().TreeMessages(UM_OPENSELECTED);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].wParam, 0u);
    EXPECT_EQ(opened[0].lParam, ITEMKIND_FOLDER);
    EXPECT_TRUE(Expanded(work));
    EXPECT_EQ(EntryImage(work), CWkspTree::IMAGE_OPEN_FOLDER);
    EXPECT_EQ(ChildLabels(work),
              (std::vector<std::wstring>{L"Bugs", L"Layout", L"Trend", L"Weekly"}));
    // A folder has no document of its own, so the command must not have created one.
    EXPECT_TRUE(Documents(m_app->m_pGridTemplate).empty());
}

TEST_F(CommandsTest, RunOpensTheLeafsDocumentWithItsPathAndKind) {
    const struct {
        const wchar_t *name;
        ITEMKIND kind;
    } cases[] = {{L"Bugs", ITEMKIND_GRID_QUERY}, {L"Trend", ITEMKIND_CHART}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The frame keeps collecting messages, so the list is emptied for each row; otherwise the
        // second row would find the first row's message as well.
        Frame().m_treeMessages.clear();
        HTREEITEM entry = Work(c.name);
        ASSERT_TRUE(Pick(entry, L"Run"));
        const auto opened = Frame().TreeMessages(UM_OPENSELECTED);
        ASSERT_EQ(opened.size(), 1u);
        // The message carries the full path of the entry, not just its label, so items of the same
        // name in different folders can be told apart.
        EXPECT_EQ(std::wstring(opened[0].first), WorkPath(c.name));
        EXPECT_EQ(opened[0].lParam, c.kind);
    }
    // The chart has no chart part installed, so only the grid query gets its document.
    EXPECT_NE(deskpanes::FindItemDocument(m_app->m_pGridTemplate, NodeAt(Work(L"Bugs"))), nullptr);
}

TEST_F(CommandsTest, DoubleClickOnALeafOpensItWithOrWithoutCtrl) {
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl ? "Ctrl" : "plain");
        HTREEITEM bugs = Work(L"Bugs");
        ASSERT_TRUE(Click(bugs));
        // Counted after the single click, so notices from the click or from opening the folder are
        // not credited to the double click.
        const size_t notices = m_app->Requests(UM_BEFOREDBACCESS).size();
        lumarc::mfc::SetKeyState(VK_CONTROL, ctrl);
        EXPECT_TRUE(DoubleClick(bugs));
        // Released before the checks below, since a failed ASSERT leaves the test at once and
        // would otherwise leave Ctrl held down for whatever runs next.
        lumarc::mfc::SetKeyState(VK_CONTROL, false);
        EXPECT_GT(m_app->Requests(UM_BEFOREDBACCESS).size(), notices);
        CQueryDoc *document = deskpanes::FindItemDocument(m_app->m_pGridTemplate, NodeAt(bugs));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(Documents(m_app->m_pGridTemplate).size(), 1u) << "one document per item";
        EXPECT_FALSE(Expanded(bugs));
        // The document is closed between rounds, so the second round has to open one itself
        // instead of finding the first round's.
        document->OnCloseDocument();
        lumarc::mfc::PumpMessages();
    }
}

TEST_F(CommandsTest, EditSendsTheEditRequestAndOpensTheItemForEditing) {
    HTREEITEM bugs = Work(L"Bugs");
    ASSERT_TRUE(Pick(bugs, L"Edit..."));
    const auto edits = Frame().TreeMessages(UM_EDITSELECTED);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(std::wstring(edits[0].first), WorkPath(L"Bugs"));
    EXPECT_EQ(edits[0].lParam, ITEMKIND_GRID_QUERY);
    EXPECT_NE(deskpanes::FindItemDocument(m_app->m_pGridTemplate, NodeAt(bugs)), nullptr);
    // This message must stay away here because Bugs is already in the store.
    EXPECT_TRUE(Frame().Received(UM_EDITQUERYDEF).empty()) << "a stored item is not new";
}

// --- Save, save all, revert, export ------------------------------------------------------------

TEST_F(CommandsTest, SaveStoresTheChangedDefinitionAndClearsTheMark) {
    // The item is changed by the helper after Edit, then its stored data is read before and after
    // Save. Label, message and data are checked together, because a cleared mark alone would not
    // show that anything was written.
    HTREEITEM bugs = Work(L"Bugs");
    ASSERT_TRUE(Pick(bugs, L"Edit..."));
    ChangedInItsDocument(bugs);
    EXPECT_EQ(Label(bugs), L"Bugs *");
    EXPECT_NE(ContextMenu(bugs).find(L"Save"), std::wstring::npos) << "a modified item saves";
    const std::string before =
        Stored("SELECT hex(data) FROM buckets WHERE dbid = " + std::to_string(m_items.bugs) + ";");

    ASSERT_TRUE(Pick(bugs, L"Save"));
    const auto saves = Frame().TreeMessages(UM_SAVESELECTED);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(std::wstring(saves[0].first), WorkPath(L"Bugs"));
    EXPECT_EQ(Label(bugs), L"Bugs");
    const std::string after =
        Stored("SELECT hex(data) FROM buckets WHERE dbid = " + std::to_string(m_items.bugs) + ";");
    EXPECT_NE(after, before) << "the changed definition was written";
    // The mark belongs to the label the tree shows; the stored name must not have picked up the "
    // *".
    EXPECT_EQ(StoredName(m_items.bugs), "Bugs\n");
}

TEST_F(CommandsTest, SaveAllFromTheRootSavesEveryModifiedItem) {
    // Two items of different kinds are modified, so a save that handled just the selected entry or
    // just queries would leave one label marked.
    for (const wchar_t *name : {L"Bugs", L"Trend"}) {
        HTREEITEM entry = Work(name);
        ASSERT_TRUE(Pick(entry, L"Edit..."));
        ChangedInItsDocument(entry);
    }
    ASSERT_TRUE(Pick(Workspace().GetRootEntry(), L"Save All"));
    EXPECT_EQ(Frame().TreeMessages(UM_SAVEALL).size(), 1u);
    EXPECT_EQ(Label(Work(L"Bugs")), L"Bugs");
    EXPECT_EQ(Label(Work(L"Trend")), L"Trend");
}

TEST_F(CommandsTest, RevertThroughTheHostRereadsTheStoredItem) {
    HTREEITEM bugs = Work(L"Bugs");
    ASSERT_TRUE(Pick(bugs, L"Edit..."));
    ChangedInItsDocument(bugs);
    ASSERT_EQ(Label(bugs), L"Bugs *");
    ASSERT_TRUE(Click(bugs));
    // The host offers its commands to the tree while the tree has the focus, so clicking the entry
    // is not enough.
    FocusTree();
    HostCommand(33165);
    EXPECT_EQ(Label(bugs), L"Bugs");
    // The node is looked up again after the revert, so the test does not rely on an earlier
    // pointer outliving the reread.
    auto *query = DYNAMIC_DOWNCAST(CPTreeQuery, NodeAt(bugs));
    ASSERT_NE(query, nullptr);
    // The helper had set the text "SELECT 4242", so an empty text shows that the definition in
    // memory was replaced and not merely unmarked.
    EXPECT_TRUE(query->GetQueryDef()->GetDeclaredSQL().IsEmpty()) << "the stored definition";
}

TEST_F(CommandsTest, ExportWritesTheChosenItemFile) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "treecommands-export.qry";
    // A file left by an earlier run would satisfy the checks below even if nothing were exported.
    std::filesystem::remove(file);
    // The answer has to be queued before the command, because the file dialog is modal and Pick
    // does not return until it has been answered.
    m_driver.fileDialogAnswers.push_back(file.wstring());
    ASSERT_TRUE(Pick(Work(L"Bugs"), L"Export Query"));
    ASSERT_EQ(m_driver.fileDialogs.size(), 1u);
    EXPECT_FALSE(m_driver.fileDialogs[0].open);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    std::filesystem::remove(file);
}

// --- Renaming by label edit ----------------------------------------------------------------------

TEST_F(CommandsTest, LabelEditsRenameTheStoredItemTrimmedOrChangeNothing) {
    // The rows build on one another. The first renames Bugs to Sales, with the blanks trimmed; the
    // other four start from Sales and must leave both the label and the stored name as they are.
    const struct {
        std::wstring typed;
        bool accept;
        std::wstring label;
        std::string stored;
        size_t renamedMessages;
    } cases[] = {
        {L"  Sales  ", true, L"Sales", "Sales\n", 1},
        {L"   ", true, L"Sales", "Sales\n", 0},    // blanks only keep the name
        {L"Other", false, L"Sales", "Sales\n", 0}, // Escape cancels
        {L"Trend", true, L"Sales", "Sales\n", 0},  // a name the folder holds is refused
        {L"a/b", true, L"Sales", "Sales\n", 0},    // a separator is refused (1764)
    };
    HTREEITEM bugs = Work(L"Bugs");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        Frame().m_treeMessages.clear();
        EXPECT_TRUE(EditLabel(bugs, c.typed, c.accept));
        EXPECT_EQ(Label(bugs), c.label);
        EXPECT_EQ(StoredName(m_items.bugs), c.stored);
        EXPECT_EQ(Frame().TreeMessages(UM_ITEMRENAMED).size(), c.renamedMessages);
    }
    const std::vector<UINT> boxes = BoxIds();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), 1764u), boxes.end());
    // The total covers all five rows: "Trend" and "a/b" bring one box each, while the blank name
    // and the cancelled edit bring none.
    EXPECT_EQ(m_driver.messageBoxes.size(), 2u) << "one refusal each for the name and the slash";
}

TEST_F(CommandsTest, LabelEditsWithControlCharactersAreRefusedWithTheStoresMessage) {
    // A hex escape takes in every hex digit that follows it, so "\x01es" would swallow the e. Two
    // of the literals are split for that reason; "\x1Fq" needs no split because q is not a hex
    // digit.
    const std::wstring typed[] = {
        std::wstring(L"bell") + L'\a',
        L"Sal\x01"
        L"es",
        L"Sales\x1Fq",
        L"del\x7F"
        L"ete",
        L"tab\tin the middle",
        L"two\nlines",
    };
    HTREEITEM bugs = Work(L"Bugs");
    const std::string stored = StoredName(m_items.bugs);
    for (const std::wstring &name : typed) {
        SCOPED_TRACE(Utf8(CString(name.c_str())));
        // Boxes and messages are emptied for each name, so every round has to bring exactly one
        // refusal of its own.
        m_driver.messageBoxes.clear();
        Frame().m_treeMessages.clear();
        EXPECT_TRUE(EditLabel(bugs, name));
        EXPECT_EQ(Label(bugs), L"Bugs");
        EXPECT_EQ(StoredName(m_items.bugs), stored);
        EXPECT_TRUE(Frame().TreeMessages(UM_ITEMRENAMED).empty());
        const std::vector<std::wstring> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(L"must not hold a control character"), std::wstring::npos)
            << Utf8(CString(boxes[0].c_str()));
    }
}

TEST_F(CommandsTest, RenamingAModifiedItemKeepsItsMarkAndTellsBothPaths) {
    HTREEITEM bugs = Work(L"Bugs");
    // Marks the item without opening a document, so the rename is tested on the mark alone.
    ChangedInItsDocument(bugs);
    ASSERT_EQ(Label(bugs), L"Bugs *");
    bool offeredWithoutMark = false;
    // The edit field shows the name without the mark and takes at most 64 characters.
    ASSERT_TRUE(Click(bugs));
    // Starts the edit with the tree view's own message, which returns the edit field, because the
    // field's text and length limit have to be looked at before the edit ends.
    auto edit = reinterpret_cast<HWND>(
        ::SendMessageW(TreeWindow(), TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(bugs)));
    ASSERT_NE(edit, nullptr);
    // At 128 characters the buffer is longer than the 70 typed below, so the 64 read back come
    // from the field's limit and not from the buffer.
    wchar_t shown[128] = {};
    ::GetWindowTextW(edit, shown, 128);
    offeredWithoutMark = std::wstring(shown) == L"Bugs";
    EXPECT_TRUE(offeredWithoutMark) << std::wstring(shown).size();
    lumarc::mfc::TypeText(edit, std::wstring(70, L'x'));
    ::GetWindowTextW(edit, shown, 128);
    EXPECT_EQ(std::wstring(shown).size(), 64u);
    // The new text takes the place of the 64 letters typed before, as the label checked after
    // Enter shows.
    lumarc::mfc::TypeText(edit, L"Sales");
    lumarc::mfc::PressKey(edit, VK_RETURN);
    lumarc::mfc::PumpMessages();

    EXPECT_EQ(Label(bugs), L"Sales *");
    EXPECT_EQ(StoredName(m_items.bugs), "Sales\n");
    const auto renamed = Frame().TreeMessages(UM_ITEMRENAMED);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(std::wstring(renamed[0].first), WorkPath(L"Bugs"));
    // The new path is built from the label the tree shows, so for a modified item it ends in
    // "Sales *" although the store holds "Sales". The old path, taken from the first text, carries
    // no mark.
    EXPECT_EQ(std::wstring(renamed[0].second), WorkPath(L"Sales *"));
    EXPECT_EQ(::GetFocus(), Workspace().GetParent()->GetSafeHwnd())
        << "Enter moves the focus to the pane";
}

TEST_F(CommandsTest, TopLevelFoldersAndOtherSitesItemsRefuseTheLabelEdit) {
    // The site is changed in the store first and the tree is shown again afterwards, so that its
    // nodes know of the change.
    MasterAtOtherSite(m_items.trend);
    ShowStored();
    EXPECT_FALSE(EditLabel(OpenEntry(PersonalLabel()), L"Mine"));
    EXPECT_FALSE(EditLabel(Work(L"Trend"), L"Mine"));
    EXPECT_EQ(StoredName(m_items.trend), "Trend\n");
    // The Rename command starts the edit where it is allowed.
    ASSERT_TRUE(Pick(Work(L"Bugs"), L"Rename"));
    EXPECT_NE(Workspace().GetEditControl(), nullptr);
    // The keyboard focus is in the edit field at this point, yet the tree still counts as having
    // it.
    EXPECT_EQ(Workspace().HasFocus(), 1) << "a label is being edited";
    Press(VK_ESCAPE);
    EXPECT_EQ(Workspace().GetEditControl(), nullptr);
}

// --- Deleting ------------------------------------------------------------------------------------

TEST_F(CommandsTest, DeleteAsksWithThePathAndNoKeepsEverything) {
    HTREEITEM bugs = Work(L"Bugs");
    // Answers are queued before the command, since the question is modal and Pick waits for it.
    m_driver.messageBoxAnswers.push_back(IDNO);
    ASSERT_TRUE(Pick(bugs, L"Delete"));
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_EQ(m_driver.messageBoxes[0].text, L"Delete \"" + WorkPath(L"Bugs") + L"\"");
    // The type also carries bits for the icon and the default button; the mask leaves just the
    // choice of buttons.
    EXPECT_EQ(m_driver.messageBoxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(StoredName(m_items.bugs), "Bugs\n");
    // The same tree handle is expected, so the entry was not removed and inserted again.
    EXPECT_EQ(Work(L"Bugs"), bugs);
    EXPECT_TRUE(Frame().TreeMessages(UM_ITEMDELETED).empty());
}

TEST_F(CommandsTest, DeleteKeyRemovesTheLeafFromStoreAndTree) {
    ASSERT_TRUE(Click(Work(L"Bugs")));
    m_driver.messageBoxAnswers.push_back(IDYES);
    Press(VK_DELETE);
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    // An empty result means that the row itself is gone, not that the name is blank.
    EXPECT_EQ(StoredName(m_items.bugs), "");
    EXPECT_EQ(ChildLabels(Work()), (std::vector<std::wstring>{L"Layout", L"Trend", L"Weekly"}));
    const auto deleted = Frame().TreeMessages(UM_ITEMDELETED);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(std::wstring(deleted[0].second), WorkPath(L"Bugs"));
}

// Old holds Here, East and the folder Sub, which holds Below. East alone is mastered elsewhere.
// Here and Below can go, which empties Sub so that it can go too, but East keeps Old from becoming
// empty.
TEST_F(CommandsTest, DeletingAFolderAsksForItemsMasteredHereAndKeepsTheOthers) {
    const long old = Folder(PersonalId(), L"Old");
    const long here = Query(old, L"Here");
    const long east = Query(old, L"East");
    const long sub = Folder(old, L"Sub");
    const long below = Query(sub, L"Below");
    // East has to be moved before ShowStored, so the tree is built from the changed store.
    MasterAtOtherSite(east);
    ShowStored();
    const std::wstring path = PersonalLabel() + L"\\Old";
    m_driver.messageBoxAnswers.push_back(IDYES);
    ASSERT_TRUE(Pick(OpenEntry(path), L"Delete"));
    // The question comes first (what stays may be named after it).
    ASSERT_FALSE(m_driver.messageBoxes.empty());
    EXPECT_EQ(m_driver.messageBoxes[0].text,
              L"Delete all items mastered by you under \"" + path + L"\"?");
    // The folder had never been opened: what it holds is judged entry by entry all the same.
    for (long gone : {here, sub, below})
        EXPECT_EQ(StoredName(gone), "") << gone;

    EXPECT_EQ(StoredName(east), "East\n");
    EXPECT_EQ(StoredName(old), "Old\n") << "a folder that is not empty stays";
    // The tree is compared as well as the store: the folder must still open and show just the
    // entry that stayed.
    EXPECT_EQ(ChildLabels(OpenEntry(path)), (std::vector<std::wstring>{L"East"}));
}

// The stored name is compared too, because a missing question could also mean a folder deleted
// without asking.
TEST_F(CommandsTest, DeleteKeyOnATopLevelFolderAsksNothing) {
    ASSERT_TRUE(Click(OpenEntry(PersonalLabel())));
    Press(VK_DELETE);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    EXPECT_EQ(StoredName(PersonalId()), Utf8(PersonalLabel().c_str()) + "\n");
}

// --- Selection, help, the host's routing -----------------------------------------------------

TEST_F(CommandsTest, SelectingAnItemTellsItsPath) {
    // Clicking may open folders on the way and report several selections, so earlier messages are
    // dropped and the last one is the one that counts.
    Frame().m_treeMessages.clear();
    ASSERT_TRUE(Click(Work(L"Trend")));
    const auto changes = Frame().TreeMessages(UM_SELCHANGED);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(std::wstring(changes.back().second), WorkPath(L"Trend"));
    EXPECT_EQ(changes.back().wParam, 0u);
}

TEST_F(CommandsTest, HelpShowsTheTreeTopicOnF1AndTheContextOnTheHelpCommand) {
    ASSERT_TRUE(Click(Work(L"Bugs")));
    Press(VK_F1);
    ASSERT_EQ(m_driver.helpCalls.size(), 1u);
    EXPECT_EQ(m_driver.helpCalls[0].file, L"lm_native_client/default_topic.htm");
    // F1 goes to the tree as a key press, while this command comes through the host, which needs
    // the tree focused. The first call is told by its topic file, the second by its context
    // number.
    FocusTree();
    HostCommand(57670);
    ASSERT_EQ(m_driver.helpCalls.size(), 2u);
    EXPECT_EQ(m_driver.helpCalls[1].data, 131202u);
    EXPECT_EQ(m_driver.helpCalls[1].command, static_cast<UINT>(HELP_CONTEXT));
}

TEST_F(CommandsTest, TheHostOffersItsCommandsToTheTreeOnlyWhileItHasTheFocus) {
    // The click selects a folder, so the command has something to act on; the first attempt fails
    // for want of focus and not of a selection.
    ASSERT_TRUE(Click(Work()));
    HostCommand(33166);
    EXPECT_TRUE(Frame().TreeMessages(UM_OPENSELECTED).empty()) << "the tree was not activated";
    FocusTree();
    EXPECT_EQ(Workspace().HasFocus(), 1);
    HostCommand(33166);
    EXPECT_EQ(Frame().TreeMessages(UM_OPENSELECTED).size(), 1u);
    ::SendMessageW(TreeWindow(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(Workspace().HasFocus(), 0);
    HostCommand(33166);
    // The count stays at the one message from the focused attempt, so the command after the loss
    // of focus reached nothing.
    EXPECT_EQ(Frame().TreeMessages(UM_OPENSELECTED).size(), 1u);
}

} // namespace
} // namespace treecommands_test
