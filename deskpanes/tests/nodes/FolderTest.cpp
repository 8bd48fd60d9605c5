// Folders: copy into another folder with its subtree, delete (refused, deferred while the entry
// has children, kept when the store fails), save (written back, or stored through the tree), the
// modified notice, and the copy constructor.
#include "NodesFixture.h"

#include "CPBuckets.h"
#include "CPTreeFolder.h"
#include "ItemTestTree.h"
#include "DeskpanesIds.h"

#include "lumarc/store/FaultInjection.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <string>

namespace nodes_test {
namespace {

class FolderTest : public NodesTest {
protected:
    void SetUp() override {
        NodesTest::SetUp();
        Reports();
        long personal = Personal(Session());
        Folder(Session(), Folder(Session(), personal, L"Archive"), L"Reports");
        Folder(Session(), personal, L"Empty");
        Folder(bob_, Personal(bob_), L"Bob's");
        personal_ = GetPersonalFolderNameFromResource();
        ASSERT_NE(Tree().ShowFolder(personal), nullptr);
        bobs_ = Tree().ShowFolder(Personal(bob_));
        ASSERT_NE(bobs_, nullptr);
    }
    CPTreeFolder *At(const CString &below) {
        CString path = below.IsEmpty() ? personal_ : personal_ + L"\\" + below;
        return static_cast<CPTreeFolder *>(Tree().NodeOf(Tree().FindEntry(path)));
    }
    std::string Count(const std::string &where) {
        return Stored("SELECT COUNT(*) FROM buckets WHERE " + where + ";");
    }

    CString personal_;
    HTREEITEM bobs_ = nullptr;
};

TEST_F(FolderTest, ACopyTakesTheSubtreeIntoTheTargetAndGivesANewNode) {
    CPTreeNode *copy = reinterpret_cast<CPTreeNode *>(0x1);
    ASSERT_TRUE(At(L"Reports")->Copy(At(L"Empty"), &copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), 4u);
    EXPECT_NE(copy->GetBucketID(), At(L"Reports")->GetBucketID());
    EXPECT_EQ(copy->GetItem(), nullptr); // the caller inserts it
    std::string id = std::to_string(copy->GetBucketID());
    EXPECT_EQ(Stored("SELECT p.name FROM buckets c JOIN buckets p ON p.dbid = c.parent_dbid "
                     "WHERE c.dbid = " +
                     id + ";"),
              "Empty\n");
    EXPECT_EQ(Count("name = 'Weekly' AND parent_dbid = " + id), "1\n");
    EXPECT_EQ(Count("name = 'Weekly'"), "2\n"); // the original stays
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    delete copy;
}

TEST_F(FolderTest, ACopyIsRefusedIntoAReadOnlyFolderOrOverAFolderOfTheSameName) {
    std::string before = Stored("SELECT dbid, name, parent_dbid FROM buckets ORDER BY dbid;");
    CPTreeNode *copy = reinterpret_cast<CPTreeNode *>(0x1);
    EXPECT_FALSE(At(L"Reports")->Copy(Tree().NodeOf(bobs_), &copy));
    EXPECT_EQ(copy, nullptr);
    copy = reinterpret_cast<CPTreeNode *>(0x1);
    EXPECT_FALSE(At(L"Reports")->Copy(At(L"Archive"), &copy));
    EXPECT_EQ(copy, nullptr);
    // A target that was never stored: nothing to copy into, no message.
    CPTreeFolder unstored;
    EXPECT_FALSE(At(L"Reports")->Copy(&unstored, &copy));
    std::wstring bobsFolder = std::wstring(GetPersonalFolderNameFromResource());
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{
                           L"The directory (" + bobsFolder + L") is read only.",
                           L"The folder 'Reports' already exists in folder 'Archive'",
                       }));
    EXPECT_EQ(Stored("SELECT dbid, name, parent_dbid FROM buckets ORDER BY dbid;"), before);
}

TEST_F(FolderTest, DeleteRemovesAnEmptyFolderAndWaitsForAFolderWithEntriesBelow) {
    CPTreeFolder *empty = At(L"Empty");
    HTREEITEM entry = empty->GetItem();
    std::string id = std::to_string(empty->GetBucketID());
    EXPECT_TRUE(empty->Delete()); // the node is gone now
    Tree().RemoveEntry(entry);
    EXPECT_EQ(Count("dbid = " + id), "0\n");

    // Entries below: answered TRUE, nothing deleted (the tree deletes the children first).
    CPTreeFolder *reports = At(L"Reports");
    EXPECT_TRUE(reports->Delete());
    EXPECT_EQ(Count("name = 'Reports'"), "2\n");
    EXPECT_EQ(At(L"Reports"), reports);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(FolderTest, DeleteIsRefusedForTopAndForeignFoldersAndKeepsTheNodeWhenTheStoreFails) {
    std::string before = Count("1");
    EXPECT_FALSE(At(L"")->Delete());
    CPTreeFolder *bobs = static_cast<CPTreeFolder *>(Tree().NodeOf(Tree().GetChildItem(bobs_)));
    EXPECT_FALSE(bobs->Delete());
    std::wstring personal = std::wstring(personal_);
    EXPECT_EQ(Boxes(),
              (std::vector<std::wstring>{L"The directory (" + personal + L") is read only.",
                                         L"The directory (Bob's) is read only."}));
    // Mastered elsewhere: refused the same way.
    CPTreeFolder *empty = At(L"Empty");
    empty->SetMastership(0);
    EXPECT_FALSE(empty->Delete());
    EXPECT_EQ(m_driver.messageBoxes.size(), 3u);
    empty->SetMastership(1);

    // The store fails: the failure is shown, and the folder and its node stay.
    lumarc::store::FailOnCall("DeleteBucket", 1);
    EXPECT_FALSE(empty->Delete());
    EXPECT_EQ(m_driver.messageBoxes.size(), 4u);
    EXPECT_EQ(At(L"Empty"), empty);
    EXPECT_NE(empty->GetBucketID(), 0);
    EXPECT_EQ(Count("1"), before);
}

TEST_F(FolderTest, SaveWritesAStoredFolderBackAndClearsItsModifiedFlag) {
    CPTreeFolder *reports = At(L"Reports");
    reports->SetModified(1);
    EXPECT_TRUE(reports->Save(0));
    EXPECT_EQ(reports->IsModified(), 0);
    EXPECT_TRUE(Tree().m_addNodes.empty());

    // A failed write is shown and leaves the folder modified.
    reports->SetModified(1);
    lumarc::store::FailOnCall("UpdateBucket", 1);
    EXPECT_FALSE(reports->Save(0));
    EXPECT_EQ(reports->IsModified(), 1);
    EXPECT_EQ(m_driver.messageBoxes.size(), 1u);
}

TEST_F(FolderTest, ANeverStoredFolderIsStoredByTheTreeUnderTheNameThePersonGives) {
    auto *made = new CPTreeFolder;
    // The person cancels the save dialog.
    EXPECT_FALSE(made->Save(0));
    ASSERT_EQ(Tree().m_addNodes.size(), 1u);
    EXPECT_EQ(Tree().m_addNodes[0].item, made);
    EXPECT_EQ(Tree().m_addNodes[0].source, nullptr);
    EXPECT_EQ(made->GetBucketID(), 0);

    Tree().m_saveName = L"Drafts";
    EXPECT_TRUE(made->Save(0)); // the tree owns it from here
    EXPECT_NE(made->GetBucketID(), 0);
    EXPECT_EQ(Tree().FindEntry(personal_ + L"\\Drafts"), made->GetItem());
    EXPECT_EQ(Stored("SELECT p.name FROM buckets c JOIN buckets p ON p.dbid = c.parent_dbid "
                     "WHERE c.name = 'Drafts';"),
              Utf8(personal_) + "\n");
}

// A leaf that builds its stored item as a grid query of defects.
class StorableLeaf : public CPTreeLeaf {
public:
    unsigned long GetType() override { return 1; }
    AdBucketPtr BuildBucket(CPTreeFolder *folder, CString &name) override {
        AdSessionPtr session = GetSession();
        return CPBuckets(session).BuildQueryBucket(
            folder->GetBucketID(), name, 0,
            BuildQueryDef(session, GetEntityDef(session, L"Defect")));
    }
};

TEST_F(FolderTest, TheTreeStoresALeafItIsHandedThroughTheLeafsOwnBuild) {
    auto *source = static_cast<CPTreeNode *>(At(L"Reports"));
    auto *leaf = new StorableLeaf;
    Tree().m_saveName = L"Weekly";
    // Saved as a copy of another item: the tree hears both, stores the leaf and shows it.
    EXPECT_EQ(Tree().SendMessage(UM_ADDNODE, reinterpret_cast<WPARAM>(source),
                                 reinterpret_cast<LPARAM>(leaf)),
              1);
    ASSERT_EQ(Tree().m_addNodes.size(), 1u);
    EXPECT_EQ(Tree().m_addNodes[0].source, source);
    EXPECT_NE(leaf->GetBucketID(), 0);
    // The name is made unique in the personal folder by the store helper.
    EXPECT_EQ(Stored("SELECT name, type FROM buckets WHERE dbid = " +
                     std::to_string(leaf->GetBucketID()) + ";"),
              "Weekly|1\n");
    EXPECT_EQ(Tree().NodeOf(Tree().FindEntry(personal_ + L"\\Weekly")), leaf);
}

TEST_F(FolderTest, AChangedFlagOfAWritableFolderIsToldToTheTree) {
    CPTreeFolder *reports = At(L"Reports");
    reports->SetModified(1);
    reports->SetModified(1); // no change, no notice
    reports->SetModified(0);
    CPTreeFolder *bobs = static_cast<CPTreeFolder *>(Tree().NodeOf(Tree().GetChildItem(bobs_)));
    bobs->SetModified(1); // not writable: nothing happens
    EXPECT_EQ(bobs->IsModified(), 0);
    EXPECT_EQ(Tree().m_modifiedPaths,
              (std::vector<CString>{personal_ + L"\\Reports", personal_ + L"\\Reports"}));
    EXPECT_EQ(Tree().GetItemText(reports->GetItem()), CString(L"Reports")); // no mark
}

TEST_F(FolderTest, ACopyOfANodeTakesItsStateAndTheWritableAnswerOfItsSource) {
    CPTreeFolder *reports = At(L"Reports");
    reports->SetModified(1);
    reports->SetChildrenLoaded(1);
    reports->SetMastership(0);
    CPTreeFolder copy(*reports);
    EXPECT_EQ(copy.GetBucketID(), reports->GetBucketID());
    EXPECT_EQ(copy.GetItem(), reports->GetItem());
    EXPECT_EQ(copy.IsModified(), 1);
    EXPECT_EQ(copy.AreChildrenLoaded(), 1);
    EXPECT_EQ(copy.HasMastership(), 1);

    CPTreeFolder *bobs = static_cast<CPTreeFolder *>(Tree().NodeOf(Tree().GetChildItem(bobs_)));
    CPTreeFolder assigned;
    assigned = *bobs;
    EXPECT_EQ(assigned.GetBucketID(), bobs->GetBucketID());
    EXPECT_EQ(assigned.AreChildrenLoaded(), 1);
}

} // namespace
} // namespace nodes_test
