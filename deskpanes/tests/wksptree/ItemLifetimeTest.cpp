// The item objects behind the tree's entries: an item whose document is open keeps its object
// (and so its document) when its folder is read again or its entry is replaced under a new name,
// an item opened before its folder was read is taken into the tree rather than made twice, and
// every item is freed once when its entry goes or the tree is emptied.
#include "WkspTreeFixture.h"

#include "CPTreeQuery.h"
#include "ItemDocuments.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/SampleInstallation.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

namespace wksptree_test {
namespace {

class ItemLifetimeTest : public WkspTreeTest {
protected:
    CDocTemplate &Grids() { return *m_app->m_pGridTemplate; }
    bool AnyGridOpen() { return Grids().GetFirstDocPosition() != nullptr; }
    // Runs the item into a result window as its entry's open command does.
    void RunItem(CPTreeNode *item) {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->Run(0, 0, nullptr));
        lumarc::mfc::PumpMessages();
    }
    // Another client of the same user changes the store.
    AdSessionPtr Other() {
        if (!other_)
            other_ = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
        return other_;
    }
    AdSessionPtr other_;
};

TEST_F(ItemLifetimeTest, AnOpenItemKeepsItsObjectAcrossRereadsAndARenameElsewhere) {
    const long id = Query(PersonalId(), L"watched");
    Query(PersonalId(), L"quiet");
    Refill();
    const std::wstring folder = PersonalLabel();
    CPTreeNode *item = Tree().NodeOf(Shown(folder + L"\\watched"));
    RunItem(item);
    CQueryDoc *document = deskpanes::FindItemDocument(&Grids(), item);
    ASSERT_NE(document, nullptr);

    Reopen(Shown(folder));
    EXPECT_EQ(Tree().NodeOf(Shown(folder + L"\\watched")), item);

    AdBucketPtr stored = GetBucket(Other(), id);
    stored->SetName(L"seen");
    stored->Update();
    Reopen(Shown(folder));
    EXPECT_EQ(ChildLabels(Shown(folder)), (Labels{L"quiet", L"seen"}));
    EXPECT_EQ(Tree().NodeOf(Shown(folder + L"\\seen")), item);
    EXPECT_EQ(item->GetItem(), Shown(folder + L"\\seen"));
    EXPECT_EQ(deskpanes::FindItemDocument(&Grids(), item), document);

    // Deleted elsewhere: the entry goes and the item with it, closing its document.
    UnbuildBucket(Other(), GetBucket(Other(), id));
    Reopen(Shown(folder));
    EXPECT_EQ(ChildLabels(Shown(folder)), (Labels{L"quiet"}));
    EXPECT_FALSE(AnyGridOpen());
    for (const std::wstring &box : Boxes())
        ADD_FAILURE() << lumarc::text::ToUtf8(box);
}

TEST_F(ItemLifetimeTest, AnOpenItemInAFolderRenamedElsewhereKeepsItsObjectAndItsChanges) {
    const long sub = Folder(PersonalId(), L"drafts");
    Query(sub, L"watched");
    Query(sub, L"quiet");
    Refill();
    const std::wstring folder = PersonalLabel();
    CPTreeNode *item = Tree().NodeOf(OpenEntry(folder + L"\\drafts\\watched"));
    RunItem(item);
    CQueryDoc *document = deskpanes::FindItemDocument(&Grids(), item);
    ASSERT_NE(document, nullptr);
    item->SetModified(1);

    AdBucketPtr stored = GetBucket(Other(), sub);
    stored->SetName(L"final");
    stored->Update();
    Reopen(Shown(folder));
    EXPECT_EQ(ChildLabels(Shown(folder)), (Labels{L"final"}));
    // The item left its entry with the old folder but lives on with its window and its changes;
    // opening the folder under its new name gives it its entry back.
    EXPECT_EQ(deskpanes::FindItemDocument(&Grids(), item), document);
    EXPECT_EQ(item->IsModified(), 1);
    HTREEITEM entry = OpenEntry(folder + L"\\final\\watched");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Tree().NodeOf(entry), item);
    EXPECT_EQ(item->GetItem(), entry);
    EXPECT_EQ(std::wstring(Tree().GetItemText(entry)), L"watched *");
    for (const std::wstring &box : Boxes())
        ADD_FAILURE() << lumarc::text::ToUtf8(box);
}

TEST_F(ItemLifetimeTest, AnItemOpenedBeforeItsFolderWasReadIsTakenIntoTheTreeOnce) {
    const long sub = Folder(PersonalId(), L"sub");
    const long id = Query(sub, L"early");
    Refill();
    // Opened without an entry (as a favourite from the query menu is).
    auto *early = new CPTreeQuery(id, AD_BUCKET_TYPE_QUERY);
    RunItem(early);
    ASSERT_NE(deskpanes::FindItemDocument(&Grids(), early), nullptr);

    HTREEITEM entry = OpenEntry(PersonalLabel() + L"\\sub\\early");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Tree().NodeOf(entry), early);
    EXPECT_EQ(early->GetItem(), entry);
    Reopen(Shown(PersonalLabel() + L"\\sub"));
    EXPECT_EQ(ChildNodes(Shown(PersonalLabel() + L"\\sub")), (std::vector<CPTreeNode *>{early}));

    // The tree owns it now: logging off frees it once and closes its document.
    m_app->LogOff();
    EXPECT_FALSE(AnyGridOpen());
    EXPECT_EQ(Tree().GetRootItem(), nullptr);
}

TEST_F(ItemLifetimeTest, LoggingOnAgainShowsOneFreshTree) {
    Query(PersonalId(), L"q");
    Refill();
    RunItem(Tree().NodeOf(Shown(PersonalLabel() + L"\\q")));
    ASSERT_TRUE(AnyGridOpen());
    ASSERT_TRUE(LogOn(L"alice"));
    EXPECT_FALSE(AnyGridOpen());
    EXPECT_EQ(ChildLabels(Tree().GetRootEntry()), (Labels{PersonalLabel(), PublicLabel()}));
    EXPECT_EQ(Tree().GetNextSiblingItem(Tree().GetRootEntry()), nullptr);
    EXPECT_EQ(ChildLabels(Shown(PersonalLabel())), (Labels{L"q"}));
}

} // namespace
} // namespace wksptree_test
