// Dragging entries of the workspace tree as a person drags them: what moves, what is copied
// instead, which drops are refused, and the drag's end however it comes.
#include "TreeMovesFixture.h"

#include "CPTreeNode.h"

#include <lumarc/mfc/image_list.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace treemoves_test {
namespace {

using lumarc::mfc::GetDragImageState;

class DragTest : public TreeMovesTest {
protected:
    void SetUp() override {
        TreeMovesTest::SetUp();
        if (HasFatalFailure())
            return;
        archive_ = StoreFolder(L"Archive");
        // A second leaf in Triage: it is what remains when Open bugs is dragged away, and it
        // serves as an entry that takes no drop.
        StoreQuery(L"Severity chart", triage_, true);
        Refill();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT between pressing and releasing a key would leave it
        // held, and the drags of the next test would copy instead of move.
        lumarc::mfc::SetKeyState(VK_CONTROL, false);
        lumarc::mfc::SetKeyState(VK_SHIFT, false);
        TreeMovesTest::TearDown();
    }

    // After every drag: nothing is dragged any more, nothing is highlighted, the mouse is free.
    void ExpectDragOver() {
        CWkspTree &tree = Workspace();
        EXPECT_FALSE(GetDragImageState().dragging);
        EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
        // The tree holds the mouse capture during a drag. If it kept it afterwards, mouse input
        // meant for other windows would still go to the tree.
        EXPECT_NE(::GetCapture(), tree.GetSafeHwnd());
    }

    long archive_ = 0;
};

TEST_F(DragTest, AQueryDraggedOntoAnotherPersonalFolderMovesThere) {
    HTREEITEM source = Personal(L"Triage\\Open bugs");
    HTREEITEM archive = Personal(L"Archive");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(archive, nullptr);

    Drag(source, {archive});

    // The id is unchanged and only its parent differs, which tells a move from a copy; the count
    // of 0 shows that nothing of that name was left behind.
    EXPECT_EQ(ParentOf(openBugs_), archive_);
    EXPECT_EQ(CountNamed(triage_, L"Open bugs"), 0);
    CWkspTree &tree = Workspace();
    EXPECT_EQ(ChildLabels(Personal(L"Triage")), std::vector<std::wstring>{L"Severity chart"});
    HTREEITEM moved = tree.GetSelectedItem();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(tree.GetParentItem(moved), archive);
    EXPECT_EQ(tree.GetItemText(moved), CString(L"Open bugs"));
    // The entry holds the item, and the item knows its entry.
    auto *item = reinterpret_cast<CPTreeNode *>(tree.GetItemData(moved));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetBucketID(), openBugs_);
    EXPECT_EQ(item->GetItem(), moved);
    // A refused drop beeps, so no beep means that the drop was accepted.
    EXPECT_TRUE(m_driver.beeps.empty());
    EXPECT_TRUE(Boxes().empty());
    ExpectDragOver();
}

TEST_F(DragTest, ADraggedFolderMovesWithWhatItHolds) {
    HTREEITEM triage = Personal(L"Triage");
    HTREEITEM archive = Personal(L"Archive");
    Drag(triage, {archive});
    EXPECT_EQ(ParentOf(triage_), archive_);
    // Only the dragged folder gets a new parent. What it holds still refers to triage_ by id and
    // so comes along without being changed itself.
    EXPECT_EQ(ParentOf(openBugs_), triage_);
    HTREEITEM moved = Personal(L"Archive\\Triage\\Open bugs");
    ASSERT_NE(moved, nullptr);
    auto *item = reinterpret_cast<CPTreeNode *>(Workspace().GetItemData(moved));
    ASSERT_NE(item, nullptr);
    // The entries below the moved folder are new as well, so the link from item to entry is
    // checked one level down and not just on the folder.
    EXPECT_EQ(item->GetItem(), moved);
    EXPECT_EQ(ChildLabels(Personal(L"")), std::vector<std::wstring>{L"Archive"});
}

TEST_F(DragTest, CopiesInsteadOfMovingWhereItMustOrIsAskedTo) {
    const long publicTarget = StoreFolder(L"Team views", public_);
    const long shared = StoreFolder(L"Shared");
    const long eastView = StoreQuery(L"East view", shared);
    MasterElsewhere(eastView);
    // Each key gets a query of its own, because both copies land in Archive and a second item of
    // the same name there would be a clash.
    const long ctrlSource = StoreQuery(L"With Ctrl", triage_);
    const long shiftSource = StoreQuery(L"With Shift", triage_);
    Refill();

    struct Case {
        const char *why;
        long source;
        long sourceFolder;
        std::wstring sourcePath;
        std::wstring name;
        long target;
        int key; // held during the drop, 0 for none
    };
    const Case cases[] = {
        {"Ctrl held", ctrlSource, triage_, L"Triage\\With Ctrl", L"With Ctrl", archive_,
         VK_CONTROL},
        {"Shift held", shiftSource, triage_, L"Triage\\With Shift", L"With Shift", archive_,
         VK_SHIFT},
        {"into the public folder", openBugs_, triage_, L"Triage\\Open bugs", L"Open bugs",
         publicTarget, 0},
        // The folder is dragged unopened: what it holds is read before the choice.
        {"a folder holding an item mastered elsewhere", shared, personal_, L"Shared", L"Shared",
         archive_, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        HTREEITEM source = Personal(c.sourcePath);
        // There are only two targets, so the stored id is enough to choose the entry. It is looked
        // up in each round, next to the source.
        HTREEITEM target = c.target == publicTarget ? Public(L"Team views") : Personal(L"Archive");
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        if (c.key != 0)
            lumarc::mfc::SetKeyState(c.key, true);
        Drag(source, {target});
        // The key is released before the next round. Held any longer, it would make the later
        // cases copy because of the key and hide whether their own reason works.
        if (c.key != 0)
            lumarc::mfc::SetKeyState(c.key, false);

        // For the folder case, for example, `shared` must still lie in personal_ while Archive
        // holds one item named Shared.
        EXPECT_EQ(ParentOf(c.source), c.sourceFolder) << "the original stays";
        EXPECT_EQ(CountNamed(c.target, c.name), 1);
        HTREEITEM copy = Workspace().GetSelectedItem();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Workspace().GetParentItem(copy), target);
        EXPECT_EQ(std::wstring(Workspace().GetItemText(copy)), c.name);
        auto *item = reinterpret_cast<CPTreeNode *>(Workspace().GetItemData(copy));
        ASSERT_NE(item, nullptr);
        // The expected id is looked up in the target folder, so the new entry must hold the copy
        // and not the original item.
        EXPECT_EQ(item->GetBucketID(), IdNamed(c.target, c.name));
        EXPECT_NE(Personal(c.sourcePath), nullptr) << "the original's entry stays";
        ExpectDragOver();
    }
    // The copied folder is read when opened, with the copy of what it held.
    EXPECT_NE(Personal(L"Archive\\Shared\\East view"), nullptr);
    EXPECT_TRUE(m_driver.beeps.empty());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DragTest, RefusedDropsBeepAndChangeNothing) {
    // Inner exists for the last case, which needs a folder below the dragged one.
    StoreFolder(L"Inner", triage_);
    Refill();
    struct Case {
        const char *why;
        std::wstring source;
        std::wstring target;
    };
    const Case cases[] = {
        {"onto its own folder", L"Triage\\Open bugs", L"Triage"},
        {"onto itself", L"Triage", L"Triage"},
        {"into its own subtree", L"Triage", L"Triage\\Inner"},
    };
    const std::string before = Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;");
    // The driver's list of beeps is not cleared between the rounds, so the expected total grows by
    // one with each refusal: 1, 2 and 3.
    size_t beeps = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        HTREEITEM source = Personal(c.source);
        HTREEITEM target = Personal(c.target);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        // The drag starts with the mouse on the entry, so the entry has to be scrolled into view
        // first.
        Workspace().EnsureVisible(source);
        ASSERT_TRUE(lumarc::mfc::DragTreeItem(Workspace().GetSafeHwnd(), source));
        MoveOver(target);
        // The folder is highlighted even though the drop will fail: these refusals are decided at
        // the release, not while the mouse moves over the target.
        EXPECT_EQ(Workspace().GetDropHilightItem(), target) << "the folder is highlighted";
        EXPECT_TRUE(GetDragImageState().shown);
        Release();
        EXPECT_EQ(m_driver.beeps.size(), ++beeps);
        ExpectDragOver();
        // The same handle shows that the entry was not removed and inserted again.
        EXPECT_EQ(Personal(c.source), source) << "the entry stays as it was";
    }
    EXPECT_EQ(Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;"), before);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DragTest, ADropAfterLeavingAcceptedEntriesGoesToTheLastHighlightedFolder) {
    HTREEITEM source = Personal(L"Triage\\Open bugs");
    HTREEITEM archive = Personal(L"Archive");
    HTREEITEM chart = Personal(L"Triage\\Severity chart");
    Workspace().EnsureVisible(source);
    ASSERT_TRUE(lumarc::mfc::DragTreeItem(Workspace().GetSafeHwnd(), source));
    MoveOver(archive);
    MoveOver(chart); // a leaf is no drop target
    EXPECT_EQ(Workspace().GetDropHilightItem(), archive);
    // The mouse is over the chart at this moment, yet the drop goes to the folder that is still
    // highlighted, Archive.
    Release();
    EXPECT_EQ(ParentOf(openBugs_), archive_);
    EXPECT_TRUE(m_driver.beeps.empty());
    ExpectDragOver();
}

TEST_F(DragTest, AFolderThatMayNotBeWrittenIsNoDropTarget) {
    // bob may not write the public folder.
    LogOnAs(L"bob");
    // Stored after the logon, so the query lies in bob's own personal folder, which personal_ now
    // stands for.
    const long bobs = StoreQuery(L"Bob's list");
    Refill();
    HTREEITEM source = Personal(L"Bob's list");
    HTREEITEM publicFolder = Public(L"");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(publicFolder, nullptr);
    Drag(source, {publicFolder});
    EXPECT_EQ(m_driver.beeps.size(), 1u);
    EXPECT_EQ(ParentOf(bobs), personal_);
    // A drop into the public folder would copy, leaving the original's parent as it was. The
    // parent check alone would therefore prove nothing; the count of 0 rules out the copy.
    EXPECT_EQ(CountNamed(public_, L"Bob's list"), 0);
    ExpectDragOver();
}

TEST_F(DragTest, EscapeEndsTheDragWithABeepAndNothingDropped) {
    HTREEITEM source = Personal(L"Triage\\Open bugs");
    HTREEITEM archive = Personal(L"Archive");
    Workspace().EnsureVisible(source);
    ASSERT_TRUE(lumarc::mfc::DragTreeItem(Workspace().GetSafeHwnd(), source));
    // Confirms that a drag is really under way; otherwise the checks after Escape would also pass
    // if none had ever begun.
    EXPECT_TRUE(GetDragImageState().dragging);
    EXPECT_EQ(::GetCapture(), Workspace().GetSafeHwnd());
    MoveOver(archive);
    lumarc::mfc::PressKey(Workspace().GetSafeHwnd(), VK_ESCAPE);
    EXPECT_EQ(m_driver.beeps.size(), 1u);
    ExpectDragOver();
    // The release that follows is an ordinary one.
    Release();
    // The mouse is still over Archive at the release, so a drag that had survived Escape would
    // have moved the query there. The beep count staying at 1 shows that the release was not
    // treated as a refused drop either.
    EXPECT_EQ(ParentOf(openBugs_), triage_);
    EXPECT_EQ(m_driver.beeps.size(), 1u);
}

} // namespace
} // namespace treemoves_test
