// Cut, Copy and Paste of workspace entries through the tree's context menu: moves and copies as
// the drag rules decide them, what the menu offers, and refusals that leave the store and the
// remembered entry as they were.
#include "TreeMovesFixture.h"

#include "CPTreeNode.h"
#include "DeskpanesStrings.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/SampleInstallation.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

#include <functional>

namespace treemoves_test {
namespace {

// The values for Copy, Cut and Paste are those of MFC's standard ID_EDIT_COPY, ID_EDIT_CUT and
// ID_EDIT_PASTE.
constexpr UINT kCopy = 57634;
constexpr UINT kCut = 57635;
constexpr UINT kPaste = 57637;
constexpr UINT kStartUp = 33174;
constexpr UINT kDelete = 33138;

class ClipboardTest : public TreeMovesTest {
protected:
    void SetUp() override {
        TreeMovesTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the folders would be stored under a triage_ that may never have been set.
        if (HasFatalFailure())
            return;
        inner_ = StoreFolder(L"Inner", triage_);
        archive_ = StoreFolder(L"Archive");
        // The tree does not know of folders written straight to the store, so it is filled again
        // once both are there.
        Refill();
    }

    bool IsCut(HTREEITEM entry) {
        return (Workspace().GetItemState(entry, TVIS_CUT) & TVIS_CUT) != 0;
    }

    // Whether any entry of the tree shows the cut mark.
    bool AnyCut(HTREEITEM entry) {
        // Walks the entry and its later siblings and recurses into the children of each; a null
        // child ends the recursion because the loop does not run. Started at the root item, it
        // therefore covers every top-level folder and the entries loaded below them.
        for (; entry != nullptr; entry = Workspace().GetNextSiblingItem(entry))
            if (IsCut(entry) || AnyCut(Workspace().GetChildItem(entry)))
                return true;
        return false;
    }

    long inner_ = 0;
    long archive_ = 0;
};

TEST_F(ClipboardTest, CutAndPasteMovesTheEntryAndForgetsIt) {
    HTREEITEM source = Personal(L"Triage\\Open bugs");
    ASSERT_TRUE(Pick(source, kCut));
    EXPECT_TRUE(IsCut(source));
    HTREEITEM archive = Personal(L"Archive");
    ASSERT_TRUE(Pick(archive, kPaste));

    // The same id now has another parent, so the stored item was moved and not copied and deleted.
    EXPECT_EQ(ParentOf(openBugs_), archive_);
    HTREEITEM moved = Workspace().GetSelectedItem();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Workspace().GetParentItem(moved), archive);
    EXPECT_FALSE(IsCut(moved));
    auto *item = reinterpret_cast<CPTreeNode *>(Workspace().GetItemData(moved));
    ASSERT_NE(item, nullptr);
    // A tree control cannot give an entry a new parent, so the move makes a new entry, and the
    // item has to point to that one.
    EXPECT_EQ(item->GetItem(), moved);
    EXPECT_EQ(Personal(L"Triage\\Open bugs"), nullptr);
    // Nothing is remembered any more.
    EXPECT_FALSE(Offers(Personal(L"Triage"), kPaste));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ClipboardTest, CopyOfAStartUpQueryShowsThePlainPicture) {
    HTREEITEM source = Personal(L"Triage\\Open bugs");
    // The source becomes a start-up query first, so that its picture is 6. A copy that simply took
    // over the source's picture would then show 6 instead of the plain 3.
    ASSERT_TRUE(Pick(source, kStartUp));
    ASSERT_EQ(ImageOf(source), 6) << "the start-up grid query's picture";
    ASSERT_TRUE(Pick(source, kCopy));
    ASSERT_TRUE(Pick(Personal(L"Archive"), kPaste));

    const long copyId = IdNamed(archive_, L"Open bugs");
    ASSERT_NE(copyId, 0);
    EXPECT_NE(copyId, openBugs_);
    EXPECT_EQ(ParentOf(openBugs_), triage_);
    HTREEITEM copy = Workspace().GetSelectedItem();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ImageOf(copy), 3);
    EXPECT_EQ(ImageOf(Personal(L"Triage\\Open bugs")), 6);
    auto *item = reinterpret_cast<CPTreeNode *>(Workspace().GetItemData(copy));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetBucketID(), copyId);
    EXPECT_EQ(item->GetItem(), copy);
}

TEST_F(ClipboardTest, PasteIsNotOfferedIntoTheCutEntryOrItsSubtree) {
    HTREEITEM triage = Personal(L"Triage");
    ASSERT_TRUE(Pick(triage, kCut));
    // Moving Triage into itself or into Inner would make the folder its own ancestor, so both are
    // ruled out in the menu, while Archive, outside the subtree, stays open to it.
    EXPECT_FALSE(Offers(triage, kPaste));
    EXPECT_FALSE(Offers(Personal(L"Triage\\Inner"), kPaste));
    EXPECT_TRUE(Offers(Personal(L"Archive"), kPaste));
    EXPECT_FALSE(Offers(Personal(L"Triage\\Open bugs"), kPaste)) << "a leaf takes nothing";
}

TEST_F(ClipboardTest, PasteAfterCutCopiesWhereADragWouldCopy) {
    const long shared = StoreFolder(L"Shared");
    const long eastView = StoreQuery(L"East view", shared);
    // The item is marked before Refill, so the tree reads it in that state.
    MasterElsewhere(eastView);
    const long publicTarget = StoreFolder(L"Team views", public_);
    Refill();

    // A folder holding an item mastered elsewhere, cut before it was ever opened.
    HTREEITEM sharedEntry = Personal(L"Shared");
    ASSERT_TRUE(Pick(sharedEntry, kCut));
    ASSERT_TRUE(Pick(Personal(L"Archive"), kPaste));
    // Though it was cut, Shared keeps its parent and a second Shared appears in Archive: one item
    // mastered elsewhere inside the folder turns the whole move into a copy.
    EXPECT_EQ(ParentOf(shared), personal_);
    EXPECT_EQ(ParentOf(eastView), shared);
    EXPECT_EQ(CountNamed(archive_, L"Shared"), 1);
    EXPECT_FALSE(IsCut(Personal(L"Shared"))) << "the cut is over";

    // Into the other top-level folder.
    HTREEITEM source = Personal(L"Triage\\Open bugs");
    ASSERT_TRUE(Pick(source, kCut));
    ASSERT_TRUE(Pick(Public(L"Team views"), kPaste));
    EXPECT_EQ(ParentOf(openBugs_), triage_);
    EXPECT_EQ(CountNamed(publicTarget, L"Open bugs"), 1);
    // The original stays in place after the copy, so its cut mark has to be removed explicitly; it
    // does not vanish with the entry as in a move.
    EXPECT_FALSE(IsCut(Personal(L"Triage\\Open bugs")));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ClipboardTest, APasteIntoAFolderHoldingTheNameIsRefusedBeforeTheStoreAndKeepsTheEntry) {
    StoreQuery(L"Open bugs", archive_);
    Refill();
    const std::string before = Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;");
    // Both rounds can use the same entry and target because a refused paste changes nothing. The
    // second round also replaces the remembered copy with a cut.
    for (UINT command : {kCopy, kCut}) {
        SCOPED_TRACE(command == kCopy ? "after Copy" : "after Cut");
        m_driver.messageBoxes.clear();
        HTREEITEM source = Personal(L"Triage\\Open bugs");
        ASSERT_TRUE(Pick(source, command));
        HTREEITEM archive = Personal(L"Archive");
        ASSERT_TRUE(Pick(archive, kPaste));
        EXPECT_EQ(Boxes(),
                  std::vector<std::wstring>{Text(IDS_QUERY_EXISTS, L"Open bugs", L"Archive")});
        EXPECT_EQ(Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;"), before);
        EXPECT_EQ(Personal(L"Triage\\Open bugs"), source);
        // The mark is expected only in the Cut round: Copy never sets it, and the refused paste
        // must not clear it.
        EXPECT_EQ(IsCut(source), command == kCut);
        // The failed paste keeps the entry remembered: it is offered again.
        EXPECT_TRUE(Offers(Personal(L"Triage\\Inner"), kPaste));
    }
}

TEST_F(ClipboardTest, ACutEntryPastedIntoItsOwnFolderStaysCut) {
    HTREEITEM source = Personal(L"Triage\\Open bugs");
    ASSERT_TRUE(Pick(source, kCut));
    // The result of Pick is left unchecked on purpose: whether or not the menu offers Paste here,
    // the entry must stay where it is and remain cut.
    Pick(Personal(L"Triage"), kPaste);
    EXPECT_EQ(ParentOf(openBugs_), triage_);
    EXPECT_EQ(Personal(L"Triage\\Open bugs"), source);
    EXPECT_TRUE(IsCut(source)) << "still waiting to be pasted";
    EXPECT_TRUE(Offers(Personal(L"Archive"), kPaste));
}

TEST_F(ClipboardTest, ACutIsCancelledWhenItsEntryLeavesTheTree) {
    // The lambdas capture by reference and read openBugs_ only when called, so a later case works
    // with the ids that the end of the loop has stored anew.
    const struct {
        const char *how;
        std::function<void()> remove;
    } cases[] = {
        {"the Delete command on the entry",
         [&] {
             m_driver.messageBoxAnswers.push_back(IDYES);
             ASSERT_TRUE(Pick(Personal(L"Triage\\Open bugs"), kDelete));
         }},
        {"deleted by another client, then its folder read again",
         [&] {
             // The second session deletes the item behind the tree's back. The entry goes only
             // when the folder is read again, which the two clicks on its button bring about by
             // toggling it twice.
             AdSessionPtr other = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
             UnbuildBucket(other, GetBucket(other, openBugs_));
             HTREEITEM triage = Personal(L"Triage");
             for (int click = 0; click < 2; ++click) {
                 ASSERT_TRUE(lumarc::mfc::ClickTreeButton(Workspace().GetSafeHwnd(), triage));
                 lumarc::mfc::PumpMessages();
             }
         }},
        {"the Delete command on its folder",
         [&] {
             m_driver.messageBoxAnswers.push_back(IDYES);
             ASSERT_TRUE(Pick(Personal(L"Triage"), kDelete));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        Refill();
        HTREEITEM source = Personal(L"Triage\\Open bugs");
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(Pick(source, kCut));
        c.remove();
        ASSERT_EQ(Personal(L"Triage\\Open bugs"), nullptr) << "the entry is gone";

        // The whole tree is searched because the cut entry itself no longer exists to be asked.
        EXPECT_FALSE(AnyCut(Workspace().GetRootItem()));
        HTREEITEM archive = Personal(L"Archive");
        EXPECT_FALSE(Offers(archive, kPaste));
        // A Paste that comes anyway finds nothing to paste.
        m_driver.messageBoxes.clear();
        const std::string before =
            Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;");
        HostCommand(archive, kPaste);
        EXPECT_EQ(Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;"), before);
        EXPECT_TRUE(Boxes().empty());

        // Put back what the case removed for the next one.
        if (CountNamed(personal_, L"Triage") == 0)
            triage_ = StoreFolder(L"Triage");
        // This comes after the folder check because it needs a valid triage_. After the last case
        // both are gone: Triage is stored under a new id, has no Open bugs yet, and gets one here.
        if (CountNamed(triage_, L"Open bugs") == 0)
            openBugs_ = StoreQuery(L"Open bugs", triage_);
    }
}

} // namespace
} // namespace treemoves_test
