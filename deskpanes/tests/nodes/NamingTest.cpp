// Names, paths, writable and editable as the tree shows the items: the modified mark is cut
// only from a modified item's label, paths run from the top-level folder down, and the writable
// and editable answers follow the store's folder rule and the mastership on the folders of alice
// (logged on), bob and the public tree.
#include "NodesFixture.h"

#include "CPTreeQuery.h"
#include "ItemTestTree.h"
#include "DeskpanesIds.h"

#include <AdWorkspaceFunctions.h>

namespace nodes_test {
namespace {

class NamingTest : public NodesTest {
protected:
    void SetUp() override {
        NodesTest::SetUp();
        Reports();
        long personal = Personal(Session());
        long bobs = Personal(bob_);
        Query(bob_, bobs, L"Bob's");
        long publicTop = GetPublicTopFolder(Session())->GetDbId();
        Query(Session(), publicTop, L"Shared");
        personal_ = GetPersonalFolderNameFromResource();
        ASSERT_NE(Tree().ShowFolder(personal), nullptr);
        ASSERT_NE(Tree().ShowFolder(publicTop), nullptr);
        bobsEntry_ = Tree().ShowFolder(bobs);
        ASSERT_NE(bobsEntry_, nullptr);
    }
    CString Path(const CString &below) { return personal_ + L"\\" + below; }
    CPTreeNode *At(const CString &below) { return Tree().NodeOf(Tree().FindEntry(Path(below))); }

    CString personal_;
    HTREEITEM bobsEntry_ = nullptr;
};

struct MarkCase {
    const wchar_t *label;
    int modified;
    const wchar_t *name;
};

TEST_F(NamingTest, TheModifiedMarkIsCutOnlyFromAModifiedItemsLabel) {
    CPTreeNode *item = At(L"Reports\\Weekly");
    ASSERT_NE(item, nullptr);
    const MarkCase cases[] = {
        {L"Weekly", 0, L"Weekly"}, {L"Weekly *", 1, L"Weekly"},
        {L"Fix *", 0, L"Fix *"}, // a name may end in " *"
        {L"Fix * *", 1, L"Fix *"}, {L"Urgent*", 0, L"Urgent*"},
        {L"*", 1, L"*"},           {L"Flagged", 1, L"Flagged"}, // no mark shown yet
    };
    for (const MarkCase &mark : cases) {
        SCOPED_TRACE(std::wstring(mark.label));
        // The flag first: the label as the tree then shows it is what is named.
        item->SetModified(mark.modified);
        Tree().SetItemText(item->GetItem(), mark.label);
        EXPECT_EQ(item->GetName(), CString(mark.name));
        EXPECT_EQ(item->MakeFullPathName(), Path(CString(L"Reports\\") + mark.name));
        // Documents see the label exactly as shown, and the path without the mark.
        CString shown, path;
        EXPECT_TRUE(item->OnCmdMsg(UM_GETDISPLAYNAME, 0, &shown, nullptr));
        EXPECT_EQ(shown, CString(mark.label));
        EXPECT_TRUE(item->OnCmdMsg(UM_GETFULLPATHNAME, 0, &path, nullptr));
        EXPECT_EQ(path, item->MakeFullPathName());
    }
}

TEST_F(NamingTest, AnItemOutsideTheTreeIsNamedByItsStoredItemOrItsOwnName) {
    CPTreeNode *shown = At(L"Reports\\Weekly");
    CPTreeQuery stored(shown->GetBucketID(), 1);
    EXPECT_EQ(stored.GetName(), CString(L"Weekly"));
    EXPECT_EQ(stored.MakeFullPathName(), CString(L"Weekly"));
    // The stored path runs from the root of the stored parents.
    EXPECT_EQ(stored.GetFullPathNameFromBucket(), Path(L"Reports\\Weekly"));

    CPTreeQuery unsaved(AdQueryDefPtr(), L"Scratch", 0, 1);
    // The name it was made with (made unique among the open items).
    EXPECT_EQ(unsaved.GetName().Left(7), CString(L"Scratch"));
    EXPECT_EQ(unsaved.MakeFullPathName(), unsaved.GetName());
    EXPECT_EQ(unsaved.GetFullPathNameFromBucket(), CString());
    // A removed stored item gives no stored path.
    CPTreeQuery gone(987654321L, 1);
    EXPECT_EQ(gone.GetFullPathNameFromBucket(), CString());
}

TEST_F(NamingTest, WritableAndEditableFollowTheFolderRuleAndTheMastership) {
    CString publicName = GetPublicFolderNameFromResource();
    struct Case {
        const char *what;
        CPTreeNode *node;
        BOOL writable;
        BOOL editable;
    };
    CPTreeNode *bobsQuery = Tree().NodeOf(Tree().GetChildItem(bobsEntry_));
    const Case cases[] = {
        // A top-level folder has no parent entry: never editable.
        {"alice's top folder", Tree().NodeOf(Tree().FindEntry(personal_)), TRUE, FALSE},
        {"alice's folder", At(L"Reports"), TRUE, TRUE},
        {"alice's query", At(L"Reports\\Weekly"), TRUE, TRUE},
        {"bob's top folder", Tree().NodeOf(bobsEntry_), FALSE, FALSE},
        {"bob's query", bobsQuery, FALSE, FALSE},
        // alice administers the public folders.
        {"public query", Tree().NodeOf(Tree().FindEntry(publicName + L"\\Shared")), TRUE, TRUE},
    };
    for (const Case &access : cases) {
        SCOPED_TRACE(access.what);
        ASSERT_NE(access.node, nullptr);
        EXPECT_EQ(access.node->IsWritable(), access.writable);
        EXPECT_EQ(access.node->IsEditable(), access.editable);
    }

    // Mastered at another site: still in a writable folder, but neither editable nor writable
    // for its documents (a logical AND: exactly 0 or 1).
    CPTreeNode *weekly = At(L"Reports\\Weekly");
    EXPECT_EQ(weekly->OnCmdMsg(UM_ISWRITABLE, 0, nullptr, nullptr), 1);
    weekly->SetMastership(0);
    EXPECT_TRUE(weekly->IsWritable());
    EXPECT_FALSE(weekly->IsEditable());
    EXPECT_EQ(weekly->OnCmdMsg(UM_ISWRITABLE, 0, nullptr, nullptr), 0);
    weekly->SetMastership(2); // any non-zero mastership counts as mastered
    EXPECT_EQ(weekly->OnCmdMsg(UM_ISWRITABLE, 0, nullptr, nullptr), 1);
    EXPECT_EQ(bobsQuery->OnCmdMsg(UM_ISWRITABLE, 0, nullptr, nullptr), 0);

    // Outside the tree there is no folder to ask.
    CPTreeQuery loose(weekly->GetBucketID(), 1);
    EXPECT_FALSE(loose.IsWritable());
    EXPECT_FALSE(loose.IsEditable());
}

} // namespace
} // namespace nodes_test
