// Cut, Copy and Paste of workspace entries through the tree's context menu: moves and copies as
// the drag rules decide them, what the menu offers, and refusals that leave the store and the
// remembered entry as they were.
#include "TreeMovesFixture.h"

#include "CPTreeNode.h"
#include "DeskpanesStrings.h"

namespace treemoves_test {
namespace {

constexpr UINT kCopy = 57634;
constexpr UINT kCut = 57635;
constexpr UINT kPaste = 57637;
constexpr UINT kStartUp = 33174;

class ClipboardTest : public TreeMovesTest {
protected:
    void SetUp() override {
        TreeMovesTest::SetUp();
        if (HasFatalFailure())
            return;
        inner_ = StoreFolder(L"Inner", triage_);
        archive_ = StoreFolder(L"Archive");
        Refill();
    }

    bool IsCut(HTREEITEM entry) {
        return (Workspace().GetItemState(entry, TVIS_CUT) & TVIS_CUT) != 0;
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

    EXPECT_EQ(ParentOf(openBugs_), archive_);
    HTREEITEM moved = Workspace().GetSelectedItem();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Workspace().GetParentItem(moved), archive);
    EXPECT_FALSE(IsCut(moved));
    auto *item = reinterpret_cast<CPTreeNode *>(Workspace().GetItemData(moved));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItem(), moved);
    EXPECT_EQ(Personal(L"Triage\\Open bugs"), nullptr);
    // Nothing is remembered any more.
    EXPECT_FALSE(Offers(Personal(L"Triage"), kPaste));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ClipboardTest, CopyOfAStartUpQueryShowsThePlainPicture) {
    HTREEITEM source = Personal(L"Triage\\Open bugs");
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
    EXPECT_FALSE(Offers(triage, kPaste));
    EXPECT_FALSE(Offers(Personal(L"Triage\\Inner"), kPaste));
    EXPECT_TRUE(Offers(Personal(L"Archive"), kPaste));
    EXPECT_FALSE(Offers(Personal(L"Triage\\Open bugs"), kPaste)) << "a leaf takes nothing";
}

TEST_F(ClipboardTest, PasteAfterCutCopiesWhereADragWouldCopy) {
    const long shared = StoreFolder(L"Shared");
    const long eastView = StoreQuery(L"East view", shared);
    MasterElsewhere(eastView);
    const long publicTarget = StoreFolder(L"Team views", public_);
    Refill();

    // A folder holding an item mastered elsewhere, cut before it was ever opened.
    HTREEITEM sharedEntry = Personal(L"Shared");
    ASSERT_TRUE(Pick(sharedEntry, kCut));
    ASSERT_TRUE(Pick(Personal(L"Archive"), kPaste));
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
    EXPECT_FALSE(IsCut(Personal(L"Triage\\Open bugs")));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ClipboardTest, APasteIntoAFolderHoldingTheNameIsRefusedBeforeTheStoreAndKeepsTheEntry) {
    StoreQuery(L"Open bugs", archive_);
    Refill();
    const std::string before = Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;");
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
        EXPECT_EQ(IsCut(source), command == kCut);
        // The failed paste keeps the entry remembered: it is offered again.
        EXPECT_TRUE(Offers(Personal(L"Triage\\Inner"), kPaste));
    }
}

TEST_F(ClipboardTest, ACutEntryPastedIntoItsOwnFolderStaysCut) {
    HTREEITEM source = Personal(L"Triage\\Open bugs");
    ASSERT_TRUE(Pick(source, kCut));
    Pick(Personal(L"Triage"), kPaste);
    EXPECT_EQ(ParentOf(openBugs_), triage_);
    EXPECT_EQ(Personal(L"Triage\\Open bugs"), source);
    EXPECT_TRUE(IsCut(source)) << "still waiting to be pasted";
    EXPECT_TRUE(Offers(Personal(L"Archive"), kPaste));
}

} // namespace
} // namespace treemoves_test
