// What the workspace pane's tree shows after logon and as folders are opened: the root with the
// personal folder above the public one (the personal folder made when missing), folders read
// only when a person opens them and compared with the store when opened again, the order of
// entries and the pictures of the items.
#include "WkspTreeFixture.h"

#include "CPBuckets.h"
#include "CPTreeFolder.h"
#include "CPTreeQuery.h"
#include "WorkspaceImages.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/text.h>

namespace wksptree_test {
namespace {

class LoadingTest : public WkspTreeTest {
protected:
    std::wstring Login() const override { return L""; }
};

TEST_F(LoadingTest, LogonShowsTheRootThePersonalFolderMadeWhenMissingAboveThePublicOne) {
    const std::string topFolders =
        "SELECT owner_dbid, name FROM buckets WHERE type = 4 AND parent_dbid = 0 "
        "ORDER BY owner_dbid;";
    ASSERT_EQ(Stored(topFolders), "");
    // bob may not make the public folder, which the sample database lacks: he is told so and
    // sees his own folder, made for him.
    ASSERT_TRUE(LogOn(L"bob"));
    const long bob = Session()->GetSessionUserId();
    const std::string personal = Utf8(GetPersonalFolderNameFromResource());
    EXPECT_EQ(Stored(topFolders), std::to_string(bob) + "|" + personal + "\n");
    EXPECT_EQ(Boxes(), (Labels{L"You may not place, change or remove items at the top level of "
                               L"this workspace."}));
    HTREEITEM root = Tree().GetRootEntry();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Tree().GetRootItem(), root);
    EXPECT_EQ(Label(root), L"Workspace: Queries, Charts, Reports");
    EXPECT_EQ(Image(root), CWkspTree::IMAGE_OPEN_FOLDER);
    EXPECT_EQ(ChildLabels(root), (Labels{PersonalLabel()}));
    EXPECT_EQ(Tree().GetPublicFolderEntry(), nullptr);

    // alice may: the public folder is made at her logon, beside her own.
    ASSERT_TRUE(LogOn(L"alice"));
    const long alice = Session()->GetSessionUserId();
    const std::string publicName = Utf8(GetPublicFolderNameFromResource());
    EXPECT_EQ(Stored(topFolders), "0|" + publicName + "\n" + std::to_string(std::min(alice, bob)) +
                                      "|" + personal + "\n" + std::to_string(std::max(alice, bob)) +
                                      "|" + personal + "\n");
    EXPECT_EQ(ChildLabels(Tree().GetRootEntry()), (Labels{PersonalLabel(), PublicLabel()}));

    // bob's next logon finds both and makes nothing more.
    ASSERT_TRUE(LogOn(L"bob"));
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE type = 4 AND parent_dbid = 0;"), "3\n");
    EXPECT_EQ(ChildLabels(Tree().GetRootEntry()), (Labels{PersonalLabel(), PublicLabel()}));
    EXPECT_EQ(Tree().GetPersonalFolderEntry(), Shown(PersonalLabel()));
    EXPECT_EQ(Tree().GetPublicFolderEntry(), Shown(PublicLabel()));
    EXPECT_EQ(Boxes().size(), 1U);
}

TEST_F(LoadingTest, AnEmptyPersonalFolderOpensThePublicOneAtStartElseThePersonalOne) {
    ASSERT_TRUE(LogOn(L"alice"));
    Query(PublicId(), L"shared");
    Refill();
    EXPECT_FALSE(Expanded(Shown(PersonalLabel())));
    EXPECT_TRUE(Expanded(Shown(PublicLabel())));
    EXPECT_EQ(Image(Shown(PublicLabel())), CWkspTree::IMAGE_OPEN_FOLDER);
    EXPECT_EQ(Tree().GetSelectedItem(), Shown(PublicLabel()));
    EXPECT_EQ(ChildLabels(Shown(PublicLabel())), (Labels{L"shared"}));

    Query(PersonalId(), L"mine");
    Refill();
    HTREEITEM personal = Shown(PersonalLabel());
    EXPECT_TRUE(Expanded(personal));
    EXPECT_EQ(Image(personal), CWkspTree::IMAGE_OPEN_FOLDER);
    EXPECT_EQ(Tree().GetSelectedItem(), personal);
    EXPECT_EQ(ChildLabels(personal), (Labels{L"mine"}));
    EXPECT_FALSE(Expanded(Shown(PublicLabel())));
}

class FolderReadTest : public WkspTreeTest {};

TEST_F(FolderReadTest, AFolderIsReadWhenOpenedAndComparedWithTheStoreWhenOpenedAgain) {
    const long reports = Folder(PersonalId(), L"Reports");
    const long kept = Query(reports, L"kept");
    const long gone = Query(reports, L"gone");
    const long renamed = Query(reports, L"old name");
    const long recased = Query(reports, L"lower");
    Folder(reports, L"inner");
    Refill();
    // Opening the personal folder reads only it: its subfolder shows the placeholder.
    HTREEITEM folder = OpenEntry(PersonalLabel() + L"\\Reports");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(ChildLabels(folder), (Labels{L"Child Node"}));
    EXPECT_EQ(Tree().NodeOf(Tree().GetChildItem(folder)), nullptr);

    Toggle(folder);
    EXPECT_EQ(ChildLabels(folder), (Labels{L"inner", L"gone", L"kept", L"lower", L"old name"}));
    EXPECT_EQ(ChildLabels(Shown(PersonalLabel() + L"\\Reports\\inner")), (Labels{L"Child Node"}));
    auto *node = DYNAMIC_DOWNCAST(CPTreeFolder, Tree().NodeOf(folder));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->AreChildrenLoaded());
    HTREEITEM keptEntry = Shown(PersonalLabel() + L"\\Reports\\kept");
    CPTreeNode *keptNode = Tree().NodeOf(keptEntry);
    HTREEITEM recasedEntry = Shown(PersonalLabel() + L"\\Reports\\lower");

    // Another client changes the folder meanwhile.
    AdBucketPtr item = GetBucket(Session(), gone);
    UnbuildBucket(Session(), item);
    item = GetBucket(Session(), renamed);
    item->SetName(L"new name");
    item->Update();
    item = GetBucket(Session(), recased);
    item->SetName(L"LOWER");
    item->Update();
    Query(reports, L"added");

    Reopen(folder);
    EXPECT_EQ(ChildLabels(folder), (Labels{L"inner", L"added", L"kept", L"lower", L"new name"}));
    // Untouched and case-only renamed entries stay as they were, item objects included.
    EXPECT_EQ(Shown(PersonalLabel() + L"\\Reports\\kept"), keptEntry);
    EXPECT_EQ(Tree().NodeOf(keptEntry), keptNode);
    EXPECT_EQ(keptNode->GetBucketID(), kept);
    EXPECT_EQ(Shown(PersonalLabel() + L"\\Reports\\lower"), recasedEntry);
    EXPECT_EQ(Tree().NodeOf(Shown(PersonalLabel() + L"\\Reports\\new name"))->GetBucketID(),
              renamed);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FolderReadTest, NamesEndingInAStarAreNotTakenForTheModifiedMarkWhenOpenedAgain) {
    const long folderId = Folder(PersonalId(), L"Starred");
    const Labels names = {L"a*", L"plan *", L"sales*"};
    for (const std::wstring &name : names)
        Query(folderId, name.c_str());
    Refill();
    HTREEITEM folder = OpenEntry(PersonalLabel() + L"\\Starred");
    ASSERT_NE(folder, nullptr);
    Toggle(folder);
    ASSERT_EQ(ChildLabels(folder), names);
    std::vector<HTREEITEM> entries;
    for (const std::wstring &name : names)
        entries.push_back(Shown(PersonalLabel() + L"\\Starred\\" + name));
    const std::vector<CPTreeNode *> nodes = ChildNodes(folder);

    // The store still holds every name as shown: each entry stays, item object included.
    Reopen(folder);
    EXPECT_EQ(ChildLabels(folder), names);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(lumarc::text::ToUtf8(names[i]));
        EXPECT_EQ(Shown(PersonalLabel() + L"\\Starred\\" + names[i]), entries[i]);
        EXPECT_EQ(Tree().NodeOf(entries[i]), nodes[i]);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FolderReadTest, AFolderDeletedMeanwhileDisappearsWhenOpenedWithoutAWord) {
    const long doomed = Folder(PersonalId(), L"doomed");
    const long inside = Query(doomed, L"inside");
    Query(PersonalId(), L"stays");
    Refill();
    HTREEITEM folder = OpenEntry(PersonalLabel() + L"\\doomed");
    ASSERT_NE(folder, nullptr);
    UnbuildBucket(Session(), GetBucket(Session(), inside));
    UnbuildBucket(Session(), GetBucket(Session(), doomed));

    Toggle(folder);
    EXPECT_EQ(ChildLabels(Shown(PersonalLabel())), (Labels{L"stays"}));
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
} // namespace wksptree_test
