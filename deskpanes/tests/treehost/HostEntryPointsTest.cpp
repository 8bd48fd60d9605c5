// The tree as its host drives it: the "wksptree" window class and a tree made from a dialog's
// control, commands passed in, the states of the commands for each kind of entry, moving up,
// lookups by path, the modified mark by path and selection by path - also of items whose folders
// were never opened.
#include "TreeHostFixture.h"

#include "CPTreeNode.h"
#include "DeskpanesSeams.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <string>
#include <vector>

namespace treehost_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::DialogRequest;

// The dialog template with this id has to hold a "wksptree" control under the second id, because
// the dialog test finds the tree through that pair.
constexpr UINT kHostDialog = 30100;
constexpr int kHostTree = 30101;

// The name is first taken by a plain window class, so RegisterControlClass has to look at whose
// class it finds and not merely at whether one exists. With the foreign class gone the same call
// succeeds, and a repeat succeeds too without registering twice.
TEST_F(TreeHostTest, TheControlClassIsRegisteredOnceAndOnlyOursCounts) {
    // Window classes are kept per module instance, so the removal, the foreign registration and
    // the later lookup have to name the same instance to meet the same class.
    HINSTANCE instance = AfxGetModuleState()->m_hCurrentInstanceHandle;
    ::UnregisterClassW(L"wksptree", instance);
    // The value initialisation zeroes the fields not set below, which RegisterClassW reads as "no
    // icon, no cursor, no menu".
    WNDCLASSW foreign{};
    foreign.lpfnWndProc = &::DefWindowProcW;
    foreign.hInstance = instance;
    foreign.lpszClassName = L"wksptree";
    // RegisterClassW returns 0 when the name is already taken, so this also proves that no earlier
    // registration is left.
    ASSERT_NE(::RegisterClassW(&foreign), 0);
    EXPECT_EQ(CWkspTree::RegisterControlClass(), 0) << "a class of that name that is not ours";
    // The foreign class has to go before the next call, which would otherwise be refused again.
    ASSERT_TRUE(::UnregisterClassW(L"wksptree", instance));

    EXPECT_EQ(CWkspTree::RegisterControlClass(), 1);
    EXPECT_EQ(CWkspTree::RegisterControlClass(), 1) << "a second call finds it registered";
    WNDCLASSW registered{};
    ASSERT_TRUE(::GetClassInfoW(instance, L"wksptree", &registered));
    // The window procedure tells our class from another of the same name.
    EXPECT_EQ(registered.lpfnWndProc, &CWkspTreeExported::WndProcHook);
    WNDCLASSW tree{};
    // A null instance asks for the system's own classes. The tree view's procedure found there
    // must be the one kept in lpfnSuperEdit, to which messages can be passed on.
    ASSERT_TRUE(::GetClassInfoW(nullptr, WC_TREEVIEW, &tree));
    EXPECT_EQ(CWkspTreeExported::lpfnSuperEdit, tree.lpfnWndProc);
}

// DoModal does not return until the dialog closes, so the tree is examined in a callback that runs
// while the dialog is up. The findings go into locals, which are checked after the window has
// gone.
TEST_F(TreeHostTest, AWksptreeControlOfADialogIsAFilledTreeThatGoesWithItsWindow) {
    Start();
    // The class must be known before the dialog is created, since Windows looks it up by name when
    // it builds the template's controls.
    ASSERT_EQ(CWkspTree::RegisterControlClass(), 1);
    HWND control = nullptr;
    std::vector<std::wstring> topLabels;
    bool exported = false;
    bool treeStyles = false;
    // Capturing by reference is sound here because the callback runs inside DoModal, while these
    // locals still exist.
    m_driver.dialogActions.push_back([&](const DialogRequest &request) {
        control = ::GetDlgItem(request.dialog, kHostTree);
        // FromHandlePermanent returns just the objects really attached to a window and makes no
        // temporary wrapper, so a successful cast proves that creating the control also created a
        // CWkspTreeExported.
        auto *tree = dynamic_cast<CWkspTreeExported *>(CWnd::FromHandlePermanent(control));
        exported = tree != nullptr;
        if (tree != nullptr) {
            // The top folders are the root entry's children, taken in display order, so the later
            // comparison checks their order as well as their names.
            for (HTREEITEM top = tree->GetChildItem(tree->GetRootEntry()); top != nullptr;
                 top = tree->GetNextSiblingItem(top))
                topLabels.emplace_back(tree->GetItemText(top));
            // The tree-view class's own procedure still serves it.
            HTREEITEM added = tree->InsertItem(L"probe", tree->GetRootEntry());
            treeStyles = added != nullptr && tree->GetItemText(added) == CString(L"probe");
            tree->DeleteItem(added);
        }
        // Closing the dialog from here is what lets DoModal return; without it the test would wait
        // for a user.
        EXPECT_TRUE(ClickButton(request.dialog, IDCANCEL));
    });
    CDialog dialog(kHostDialog, &Frame());
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    lumarc::mfc::PumpMessages();
    EXPECT_TRUE(exported);
    EXPECT_TRUE(treeStyles);
    EXPECT_EQ(topLabels, (std::vector<std::wstring>{PersonalLabel(), PublicLabel()}));
    // The window has gone and its object with it (the leak check of the sanitizer build sees a
    // tree left behind).
    EXPECT_FALSE(::IsWindow(control));
    // The handle serves as a mere key here: no entry in the permanent map means that no tree
    // object is still attached to it.
    EXPECT_EQ(CWnd::FromHandlePermanent(control), nullptr);
}

TEST_F(TreeHostTest, PreCreateWindowAddsTheTreeStylesToWhatTheCreatorAsked) {
    Start();
    const LONG style = ::GetWindowLongW(TreeWindow(), GWL_STYLE);
    // Each style is compared on its own, so a failure prints the hexadecimal value of the one that
    // is missing.
    for (LONG wanted : {LONG(WS_VISIBLE), LONG(TVS_HASBUTTONS), LONG(TVS_HASLINES),
                        LONG(TVS_LINESATROOT), LONG(TVS_EDITLABELS)})
        EXPECT_EQ(style & wanted, wanted) << std::hex << wanted;
}

TEST_F(TreeHostTest, ACommandPassedInReachesTheTreesHandlers) {
    Start();
    ASSERT_NE(Select(InPersonal(L"Mine")), nullptr);
    int sheets = 0;
    // For the life of this object the hook replaces the chart properties sheet, so no modal window
    // opens and the calls can be counted.
    deskpanes::ScopedSeam<deskpanes::ChartPropertiesSeam> sheet(
        deskpanes::ChartPropertiesHook(),
        [&](AdSessionPtr, AdQueryDefPtr, AdQueryDefPtr, int &runQuery) -> INT_PTR {
            ++sheets;
            // Both answers are given, the run flag through the reference and the button through
            // the result, so the handler sees a cancelled sheet that asks for no run.
            runQuery = 0;
            return IDCANCEL;
        });
    // The result tells whether a handler took the command, and the count tells that it was the
    // expected one: 33414 must open the sheet exactly once.
    EXPECT_NE(Command(33414), 0);
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(Command(40999), 0) << "a command the tree does not handle";
}

// The command states the host asks for, entry by entry.
struct StateCase {
    // Names the row in the failure output through SCOPED_TRACE.
    const char *what;
    std::wstring login;
    int entry;         // 0 root, 1 personal folder, 2 public folder, 3 a path below
    std::wstring path; // below the public or personal folder ("~" the personal one)
    // Expected results, 0 or 1. The edit value also stands for cut and delete, so the row for
    // Shared\Eastern, with edit 0 and copy 1, expects editing, cutting and deleting to be refused
    // but copying to be allowed.
    int goUp, run, edit, bucketEditable, copy, paste, mastership;
};

// The same nine questions are put for each row after a real click on its entry. Rows with the same
// login stand together, so the table needs a single change of user, from alice to bob.
TEST_F(TreeHostTest, CommandStatesFollowTheSelection) {
    const std::vector<StateCase> cases = {
        {"root", L"alice", 0, L"", 0, 0, 0, 0, 0, 0, 0},
        {"personal folder", L"alice", 1, L"", 1, 0, 1, 1, 1, 1, 1},
        {"public folder as a public-folder administrator", L"alice", 2, L"", 1, 0, 1, 1, 1, 1, 1},
        {"own grid query", L"alice", 3, L"~Mine", 1, 1, 1, 1, 1, 0, 1},
        {"own subfolder", L"alice", 3, L"~Reports", 1, 0, 1, 1, 1, 1, 1},
        {"public item mastered at the other site", L"alice", 3, L"Shared\\Eastern", 1, 1, 0, 0, 1,
         0, 0},
        {"public folder for bob", L"bob", 2, L"", 1, 0, 0, 0, 1, 0, 1},
        {"public subfolder for bob", L"bob", 3, L"Shared", 1, 0, 0, 0, 1, 0, 1},
        {"public query for bob", L"bob", 3, L"Shared\\All defects", 1, 1, 0, 0, 1, 0, 1},
        {"bob's own personal folder", L"bob", 1, L"", 1, 0, 1, 1, 1, 1, 1},
    };
    std::wstring loggedOn;
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Holds for the first row, where loggedOn is still empty, and at the first bob row. The
        // rows between keep the session and the tree as they are.
        if (c.login != loggedOn) {
            if (!loggedOn.empty())
                m_app->LogOff();
            // Start creates the sample items and so runs once. A later login just logs on, because
            // a second Start would create every item again.
            if (loggedOn.empty())
                Start(c.login);
            else
                ASSERT_TRUE(LogOn(c.login));
            loggedOn = c.login;
        }
        HTREEITEM entry = nullptr;
        switch (c.entry) {
        case 0:
            entry = Tree().GetRootEntry();
            break;
        case 1:
            entry = Tree().GetPersonalFolderEntry();
            break;
        case 2:
            entry = Tree().GetPublicFolderEntry();
            break;
        default:
            // The first character chooses the folder and is then cut off: "~Mine" becomes "Mine"
            // below the personal folder, while "Shared" is used whole below the public one.
            entry = c.path[0] == L'~' ? OpenEntry(InPersonal(c.path.substr(1)))
                                      : OpenEntry(InPublic(c.path));
        }
        ASSERT_NE(entry, nullptr);
        // The entry is scrolled into view first, since a mouse click needs a place on the screen.
        Tree().EnsureVisible(entry);
        ASSERT_TRUE(lumarc::mfc::ClickTreeItem(TreeWindow(), entry));
        lumarc::mfc::PumpMessages();
        // The states below describe the selected entry, so a click that missed must end the test
        // here and not show up as wrong states.
        ASSERT_EQ(Tree().GetSelectedItem(), entry);
        EXPECT_EQ(Tree().CanGoUpOneLevel(), c.goUp);
        EXPECT_EQ(Tree().CanRunSelectedItem(), c.run);
        EXPECT_EQ(Tree().CanEditSelectedItem(), c.edit);
        // Cut and delete have no columns of their own; they must agree with edit in every row.
        EXPECT_EQ(Tree().CanCutSelectedItem(), c.edit);
        EXPECT_EQ(Tree().CanDeleteSelectedItem(), c.edit);
        EXPECT_EQ(Tree().OnBucketEditable(), c.bucketEditable);
        EXPECT_EQ(Tree().CanCopySelectedItem(), c.copy);
        EXPECT_EQ(Tree().CanPasteSelectedItem(), c.paste);
        EXPECT_EQ(Tree().CanChangeMastership(), c.mastership);
    }
}

TEST_F(TreeHostTest, WithoutASelectionOnlyRunGoUpAndCopyAreAllowed) {
    Start();
    // A null item clears the selection, a state that clicking an entry would not produce.
    Tree().SelectItem(nullptr);
    ASSERT_EQ(Tree().GetSelectedItem(), nullptr);
    // This answer is more generous than the action itself: GoUpOneLevel still returns 0 and beeps
    // when nothing is selected.
    EXPECT_EQ(Tree().CanGoUpOneLevel(), 1);
    EXPECT_EQ(Tree().CanRunSelectedItem(), 1);
    EXPECT_EQ(Tree().CanCopySelectedItem(), 1);
    EXPECT_EQ(Tree().CanEditSelectedItem(), 0);
    EXPECT_EQ(Tree().CanPasteSelectedItem(), 0);
    EXPECT_EQ(Tree().CanChangeMastership(), 0);
    EXPECT_EQ(Tree().GetSelectedItemFullPathName(), CString());
    // There is no separate kind for "nothing selected"; callers get the folder kind and have to
    // tell the two apart by other means.
    EXPECT_EQ(Tree().GetSelectedItemKind(), ITEMKIND_FOLDER);
}

// The answer depends on the point passed in as well as on the selection. The same top entry gives
// 0 at the middle of its label and 1 beside it, while an entry further down gives 1 even at the
// middle.
TEST_F(TreeHostTest, RenameIsRefusedOnlyInsideTheLabelOfATopEntry) {
    Start();
    HTREEITEM personal = Tree().GetPersonalFolderEntry();
    ASSERT_NE(Select(PersonalLabel()), nullptr);
    CRect label;
    // TRUE asks for the rectangle of the text alone; FALSE would give the whole row, and a point
    // beside the label would then still lie inside.
    ASSERT_TRUE(Tree().GetItemRect(personal, &label, TRUE));
    const CPoint inside = label.CenterPoint();
    EXPECT_EQ(Tree().CanRenameSelectedItem(inside), 0);
    EXPECT_EQ(Tree().CanRenameSelectedItem(CPoint(label.right + 5, inside.y)), 1)
        << "beside the label";
    // The left edge counts as outside the label, which differs from CRect::PtInRect, where the
    // left and top edges belong to the rectangle.
    EXPECT_EQ(Tree().CanRenameSelectedItem(CPoint(label.left, inside.y)), 1)
        << "on the label's edge";

    HTREEITEM mine = Select(InPersonal(L"Mine"));
    ASSERT_NE(mine, nullptr);
    ASSERT_TRUE(Tree().GetItemRect(mine, &label, TRUE));
    EXPECT_EQ(Tree().CanRenameSelectedItem(label.CenterPoint()), 1) << "an item below the top";
}

// The beeps recorded by the driver add up over the test: none after the successful step, one after
// the root, two after the empty selection.
TEST_F(TreeHostTest, GoUpOneLevelSelectsTheParentAndBeepsAtTheTop) {
    Start();
    HTREEITEM open = Select(InPersonal(L"Reports\\Open defects"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(Tree().GoUpOneLevel(), 1);
    EXPECT_EQ(Tree().GetSelectedItem(), Tree().GetParentItem(open));
    // Moving up also has to leave the keyboard focus in the tree.
    EXPECT_EQ(::GetFocus(), TreeWindow());
    EXPECT_TRUE(m_driver.beeps.empty());

    // The root entry has no parent, so the move fails and the selection must stay where it is.
    Tree().SelectItem(Tree().GetRootEntry());
    EXPECT_EQ(Tree().GoUpOneLevel(), 0);
    EXPECT_EQ(Tree().GetSelectedItem(), Tree().GetRootEntry());
    EXPECT_EQ(m_driver.beeps.size(), 1u);

    Tree().SelectItem(nullptr);
    EXPECT_EQ(Tree().GoUpOneLevel(), 0);
    EXPECT_EQ(Tree().GetSelectedItem(), nullptr);
    EXPECT_EQ(m_driver.beeps.size(), 2u);
}

// The lookup gives an entry back only if the whole path matches and ends at an entry that has no
// children in the tree. The setup therefore opens what is needed, reads the empty folder and marks
// one query as modified before the table is run.
TEST_F(TreeHostTest, PathsFindOnlyWholePathsEndingAtAnEntryWithoutChildren) {
    Start();
    HTREEITEM open = OpenEntry(InPersonal(L"Reports\\Open defects"));
    HTREEITEM empty = OpenEntry(InPersonal(L"Empty"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(empty, nullptr);
    // Pressing the button makes the tree read the folder. The lookup can return "Empty" once it is
    // known to have no children, in contrast to "Deep", which stays unread and gives null.
    ASSERT_TRUE(lumarc::mfc::ClickTreeButton(TreeWindow(), empty));
    lumarc::mfc::PumpMessages();
    ASSERT_EQ(Tree().GetChildItem(empty), nullptr) << "the empty folder has been read";
    HTREEITEM mine = OpenEntry(InPersonal(L"Mine"));
    // The mark changes the visible label to "Open defects *", so the table can check that the path
    // is found both with and without it.
    ASSERT_EQ(Tree().SetItemModified(CString(InPersonal(L"Reports\\Open defects").c_str()), 1), 1);
    EXPECT_EQ(std::wstring(Tree().GetItemText(open)), L"Open defects *");

    struct Case {
        const char *what;
        std::wstring path;
        HTREEITEM expected;
    };
    // The expected handles were taken before the lookups, so a match means the very same entry and
    // not another with an equal label. Names are compared with regard to case.
    const std::vector<Case> cases = {
        {"a modified leaf without its mark", InPersonal(L"Reports\\Open defects"), open},
        {"a leaf", InPersonal(L"Mine"), mine},
        {"an empty folder", InPersonal(L"Empty"), empty},
        {"a folder with entries", InPersonal(L"Reports"), nullptr},
        {"a folder not read yet", InPersonal(L"Deep"), nullptr},
        {"a top-level folder", PersonalLabel(), nullptr},
        {"the mark written out", InPersonal(L"Reports\\Open defects *"), open},
        {"another case", InPersonal(L"reports\\open defects"), nullptr},
        {"a longer path through a leaf", InPersonal(L"Mine\\More"), nullptr},
        {"a path ending in a separator", InPersonal(L"Mine\\"), nullptr},
        {"a path beginning with a separator", L"\\" + InPersonal(L"Mine"), nullptr},
        {"an unknown name", InPersonal(L"Nothing"), nullptr},
        {"an empty path", L"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The search begins below the given start, so from the root entry a path has to begin with
        // the label of a top folder.
        EXPECT_EQ(Tree().PathName2HTREEITEM(CString(c.path.c_str()), Tree().GetRootEntry()),
                  c.expected);
    }
    // A start without children is not the answer for a name below it.
    EXPECT_EQ(Tree().PathName2HTREEITEM(L"Anything", empty), nullptr);
    // The start's own name is not part of the path: from "Reports", the single name "Open defects"
    // is enough.
    EXPECT_EQ(Tree().PathName2HTREEITEM(L"Open defects", Tree().GetParentItem(open)), open);
}

TEST_F(TreeHostTest, ModifiedAndModifiableByPathForAnItemThatMayNotBeChanged) {
    Start(L"bob");
    // The lookups by path work on entries the tree already holds, so the folders down to the item
    // are opened first.
    ASSERT_NE(OpenEntry(InPublic(L"Shared\\All defects")), nullptr);
    const CString shared(InPublic(L"Shared\\All defects").c_str());
    EXPECT_EQ(Tree().IsItemModifiable(shared), 0) << "bob may not change public items";
    EXPECT_EQ(Tree().IsItemModifiable(CString(InPublic(L"Shared").c_str())), 0);
    // The item is asked, and keeps no mark it may not have.
    EXPECT_EQ(Tree().SetItemModified(shared, 1), 1);
    // The 1 returned by SetItemModified means that an item was found at the path, not that the
    // mark was set. Callers who need to know have to ask IsItemModified.
    EXPECT_EQ(Tree().IsItemModified(shared), 0);

    const CString missing(InPersonal(L"Nothing").c_str());
    EXPECT_EQ(Tree().IsItemModified(missing), 0);
    // With no entry at the path there is nothing to ask, and the result is 0, unlike the 1 for an
    // item that is found but refuses the mark.
    EXPECT_EQ(Tree().SetItemModified(missing, 1), 0);
    EXPECT_EQ(Tree().IsItemModifiable(missing), 0);
}

TEST_F(TreeHostTest, ModifiedAndModifiableByPathForAnOwnItem) {
    Start();
    HTREEITEM open = OpenEntry(InPersonal(L"Reports\\Open defects"));
    ASSERT_NE(open, nullptr);
    const CString path(InPersonal(L"Reports\\Open defects").c_str());
    EXPECT_EQ(Tree().IsItemModifiable(path), 1);
    EXPECT_EQ(Tree().IsItemModified(path), 0);
    EXPECT_EQ(Tree().SetItemModified(path, 1), 1);
    EXPECT_EQ(Tree().IsItemModified(path), 1);
    EXPECT_EQ(std::wstring(Tree().GetItemText(open)), L"Open defects *");
    // Taking the mark away reports 1 as well, since the result does not reflect the new state. The
    // label must lose its " *" along with the flag.
    EXPECT_EQ(Tree().SetItemModified(path, 0), 1);
    EXPECT_EQ(Tree().IsItemModified(path), 0);
    EXPECT_EQ(std::wstring(Tree().GetItemText(open)), L"Open defects");

    HTREEITEM empty = OpenEntry(InPersonal(L"Empty"));
    // The folder is read first, so that it is known to be without children and can be found by its
    // path.
    ASSERT_TRUE(lumarc::mfc::ClickTreeButton(TreeWindow(), empty));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Tree().IsItemModifiable(CString(InPersonal(L"Empty").c_str())), 1);
}

// The second argument of WkspSelectItem decides what happens to a path that is not in the tree
// yet: with 0 the tree is left alone, with 1 the item is looked up and its folders are opened. The
// steps build on each other, each checking the selection left by the one before.
TEST_F(TreeHostTest, SelectingByPathShowsAnItemAtItsRealPlace) {
    Start();
    HTREEITEM mine = OpenEntry(InPersonal(L"Mine"));
    ASSERT_NE(mine, nullptr);
    // The blanks around the path must be ignored; the full path read back below has none.
    EXPECT_EQ(Tree().WkspSelectItem(CString((L"  " + InPersonal(L"Mine") + L" ").c_str()), 0), 1);
    EXPECT_EQ(Tree().GetSelectedItem(), mine);
    EXPECT_EQ(Tree().GetSelectedItemFullPathName(), CString(InPersonal(L"Mine").c_str()));

    // Not in the tree and not to be added: the selection stays.
    EXPECT_EQ(Tree().WkspSelectItem(CString(InPersonal(L"Deep\\Inner\\Buried").c_str()), 0), 1);
    // The call above returned 1 although nothing was selected, so with 0 as the second argument
    // the result cannot be used to tell whether the selection moved.
    EXPECT_EQ(Tree().GetSelectedItem(), mine);

    // An item in folders never opened: they are read and opened down to it.
    EXPECT_EQ(Tree().WkspSelectItem(CString(InPersonal(L"Deep\\Inner\\Buried").c_str()), 1), 1);
    HTREEITEM buried = Tree().GetSelectedItem();
    ASSERT_NE(Tree().NodeOf(buried), nullptr);
    EXPECT_EQ(Tree().NodeOf(buried)->GetBucketID(), m_buried);
    EXPECT_EQ(Tree().GetSelectedItemFullPathName(),
              CString(InPersonal(L"Deep\\Inner\\Buried").c_str()));
    // Reading the folders on the way down and adding the item must not both produce an entry; a
    // count of 2 would show a duplicate.
    EXPECT_EQ(EntriesWithId(m_buried), 1);
    EXPECT_EQ(Tree().GetItemState(Tree().GetParentItem(buried), TVIS_EXPANDED) & TVIS_EXPANDED,
              UINT(TVIS_EXPANDED));

    // A public item mastered at the other site: in the public folder, with its mastership.
    EXPECT_EQ(Tree().WkspSelectItem(CString(InPublic(L"Shared\\Eastern").c_str()), 1), 1);
    HTREEITEM eastern = Tree().GetSelectedItem();
    ASSERT_NE(Tree().NodeOf(eastern), nullptr);
    EXPECT_EQ(Tree().NodeOf(eastern)->GetBucketID(), m_eastern);
    EXPECT_EQ(Tree().NodeOf(eastern)->HasMastership(), 0);
    EXPECT_EQ(EntryImage(eastern), 11);
    EXPECT_EQ(EntriesWithId(m_eastern), 1);
    // Two steps up from "Eastern" lead over "Shared" to the public folder, which proves that the
    // item was not hung directly under a top entry.
    EXPECT_EQ(Tree().GetParentItem(Tree().GetParentItem(eastern)), Tree().GetPublicFolderEntry());

    // Even when adding is allowed, a name that exists nowhere gives 0, and the earlier selection
    // is kept.
    EXPECT_EQ(Tree().WkspSelectItem(CString(InPersonal(L"No such item").c_str()), 1), 0);
    EXPECT_EQ(Tree().GetSelectedItem(), eastern);
}

TEST_F(TreeHostTest, TheSelectedKindIsNamedForEachKindOfEntry) {
    Start();
    struct Case {
        std::wstring path;
        ITEMKIND kind;
    };
    // A top folder and a folder further down share one kind, while the leaves are told apart by
    // the type of their item.
    const std::vector<Case> cases = {
        {InPersonal(L"Mine"), ITEMKIND_GRID_QUERY}, {InPersonal(L"Trend"), ITEMKIND_CHART},
        {InPersonal(L"Summary"), ITEMKIND_REPORT},  {InPersonal(L"Layout"), ITEMKIND_REPORT_FORMAT},
        {InPersonal(L"Reports"), ITEMKIND_FOLDER},  {PublicLabel(), ITEMKIND_FOLDER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.path));
        ASSERT_NE(Select(c.path), nullptr);
        EXPECT_EQ(Tree().GetSelectedItemKind(), c.kind);
    }
    // The root entry is selected directly, as it has no path that Select could open; the empty
    // full path below shows the same.
    Tree().SelectItem(Tree().GetRootEntry());
    EXPECT_EQ(Tree().GetSelectedItemKind(), ITEMKIND_FOLDER);
    EXPECT_EQ(Tree().GetSelectedItemFullPathName(), CString());
}

TEST_F(TreeHostTest, PublicItemsAreToldFromPersonalOnes) {
    Start();
    // The question is put for the stored item itself, fetched by its id, so none of the folders
    // has to be opened in the tree.
    EXPECT_EQ(Tree().IsPublicBucket(GetBucket(Session(), m_allDefects)), 1);
    EXPECT_EQ(Tree().IsPublicBucket(GetBucket(Session(), m_mine)), 0);
}

} // namespace
} // namespace treehost_test
