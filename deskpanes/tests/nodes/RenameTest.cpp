// Rename in place and move, with their refusals (1602, 1603, 1525, 1541), and the owner change a
// move into another owner's folder implies: the whole subtree is given to the new owner, judged
// with the sqlite3 shell.
#include "NodesFixture.h"

#include "ItemTestTree.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/SampleInstallation.h"

#include <AdWorkspaceFunctions.h>

#include <string>

namespace nodes_test {
namespace {

// Sets up the name clashes the tests need: Reports holds Weekly and Other, while Archive beside it
// holds a Weekly and a Reports of its own. Moving Weekly or Reports into Archive therefore meets a
// taken name, and moving Other does not. Bob's folder with one query serves as the place alice may
// not write.
class RenameTest : public NodesTest {
protected:
    void SetUp() override {
        NodesTest::SetUp();
        long reports = Reports();
        long personal = Personal(Session());
        Query(Session(), reports, L"Other");
        long archive = Folder(Session(), personal, L"Archive");
        Query(Session(), archive, L"Weekly");
        Folder(Session(), archive, L"Reports");
        Query(bob_, Personal(bob_), L"Bob's");
        personal_ = GetPersonalFolderNameFromResource();
        // The items are stored before the folders are shown, because the tests look them up
        // through the tree by path.
        ASSERT_NE(Tree().ShowFolder(personal), nullptr);
        bobs_ = Tree().NodeOf(Tree().ShowFolder(Personal(bob_)));
        ASSERT_NE(bobs_, nullptr);
    }
    // An empty text gives the personal folder itself, with no trailing separator that would spoil
    // the lookup.
    CPTreeNode *At(const CString &below) {
        return Tree().NodeOf(
            Tree().FindEntry(below.IsEmpty() ? personal_ : personal_ + L"\\" + below));
    }
    // The stored name, owner and parent's name of the items named `name`, one line each.
    std::string Row(const std::string &name) {
        // The LEFT JOIN keeps an item without a parent, with an empty last column. Names stored
        // twice, such as Weekly, give two lines in id order, and a name not stored gives an empty
        // string.
        return Stored("SELECT b.name, b.owner_dbid, COALESCE(p.name, '') FROM buckets b LEFT JOIN "
                      "buckets p ON p.dbid = b.parent_dbid WHERE b.name = '" +
                      name + "' ORDER BY b.dbid;");
    }

    CString personal_;
    CPTreeNode *bobs_ = nullptr;
};

struct RenameCase {
    const char *what;
    const wchar_t *item; // below the personal folder; "" the folder itself
    const wchar_t *newName;
    int mastership;
    BOOL renamed;
    const wchar_t *trimmed;
    // For a refused case an empty text only skips the comparison of the words; one message box is
    // still required. FolderNameTaken and TopLevelFolder leave it empty because their messages
    // hold the personal folder's name, which is read at run time, and
    // RefusalsNameTheFoldersAndItemsConcerned compares them.
    const wchar_t *message; // "" when none
};

// Each case runs as a test of its own with its own SetUp, so the tree and the message boxes are
// not shared between cases.
class RenameInPlaceTest : public RenameTest, public ::testing::WithParamInterface<RenameCase> {};

// Rename gets a null target, which means rename in place, and the name as an in-out text. For
// "Trimmed", "  Monthly \t" goes in, TRUE and "Monthly" come back, and the row with the node's id
// must hold "Monthly".
TEST_P(RenameInPlaceTest, RenamesOrRefusesWithTheMessage) {
    const RenameCase &rename = GetParam();
    CPTreeNode *node = At(rename.item);
    ASSERT_NE(node, nullptr);
    node->SetMastership(rename.mastership);
    // Taken over all items, so a refused rename that changed some other item would show as well.
    std::string before = Stored("SELECT name FROM buckets ORDER BY dbid;");
    CString name = rename.newName;
    EXPECT_EQ(node->Rename(nullptr, &name), rename.renamed);
    EXPECT_EQ(name, CString(rename.trimmed)); // the caller sees the trimmed text
    if (rename.renamed) {
        // Asked by id as well as by name: in "ItsOwnName" the Weekly in Archive also has the name,
        // and counting by name alone would give 2.
        EXPECT_EQ(Stored("SELECT COUNT(*) FROM buckets WHERE dbid = " +
                         std::to_string(node->GetBucketID()) + " AND name = '" +
                         Utf8(rename.trimmed) + "';"),
                  "1\n");
        EXPECT_TRUE(m_driver.messageBoxes.empty());
    } else {
        EXPECT_EQ(Stored("SELECT name FROM buckets ORDER BY dbid;"), before);
        ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
        if (*rename.message != 0) {
            EXPECT_EQ(m_driver.messageBoxes[0].text, std::wstring(rename.message));
        }
        // The low four bits hold the button choice; icon and other flags lie above them and are
        // left out of the comparison.
        EXPECT_EQ(m_driver.messageBoxes[0].type & 0xF, static_cast<UINT>(MB_OK));
    }
}

// The first text of each case becomes part of the test's name, so it must be unique and made of
// letters and digits. "ItsOwnName" shows that the check for a taken name does not count the item
// itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenameInPlaceTest,
    ::testing::Values(
        RenameCase{"Trimmed", L"Reports\\Weekly", L"  Monthly \t", 1, TRUE, L"Monthly", L""},
        RenameCase{"ItsOwnName", L"Reports\\Weekly", L" Weekly ", 1, TRUE, L"Weekly", L""},
        RenameCase{"FolderRenamed", L"Reports", L"Old Reports", 1, TRUE, L"Old Reports", L""},
        RenameCase{"QueryNameTaken", L"Reports\\Weekly", L" Other ", 1, FALSE, L"Other",
                   L"The query 'Other' already exists in folder 'Reports'"},
        RenameCase{"FolderNameTaken", L"Reports", L"Archive", 1, FALSE, L"Archive", L""},
        RenameCase{"TopLevelFolder", L"", L"Mine", 1, FALSE, L"Mine", L""},
        RenameCase{"MasteredElsewhere", L"Reports\\Weekly", L"Monthly", 0, FALSE, L"Monthly",
                   L"The file (Weekly) is read only."},
        // The store refuses a name that cannot be part of a path: its own message is shown.
        RenameCase{"Blank", L"Reports\\Weekly", L"   ", 1, FALSE, L"", L""},
        RenameCase{"Separator", L"Reports\\Weekly", L"a/b", 1, FALSE, L"a/b", L""}),
    [](const ::testing::TestParamInfo<RenameCase> &info) { return std::string(info.param.what); });

TEST_F(RenameTest, RefusalsNameTheFoldersAndItemsConcerned) {
    // A folder name taken in the same folder, and the top folder that has no parent.
    CString name = L"Archive";
    EXPECT_FALSE(At(L"Reports")->Rename(nullptr, &name));
    name = L"Mine";
    EXPECT_FALSE(At(L"")->Rename(nullptr, &name));
    // Another owner's item is not editable here.
    CPTreeNode *bobsQuery = Tree().NodeOf(Tree().GetChildItem(bobs_->GetItem()));
    name = L"Mine";
    EXPECT_FALSE(bobsQuery->Rename(nullptr, &name));
    std::wstring folder = std::wstring(personal_);
    // The boxes are compared in the order of the three calls. A clash names the folder it happened
    // in, while a read-only refusal names the item itself.
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{
                           L"The folder 'Archive' already exists in folder '" + folder + L"'",
                           L"The file (" + folder + L") is read only.",
                           L"The file (Bob's) is read only.",
                       }));
}

TEST_F(RenameTest, AMoveWithinOneOwnersFoldersChangesOnlyTheParent) {
    CPTreeNode *other = At(L"Reports\\Other");
    CPTreeNode *archive = At(L"Archive");
    std::string alice = std::to_string(Session()->GetSessionUserId());
    // A null name means a move that keeps the name.
    EXPECT_TRUE(other->Rename(archive, nullptr));
    EXPECT_EQ(Row("Other"), "Other|" + alice + "|Archive\n");
    // The tree inserts the entry again under the new folder.
    EXPECT_EQ(other->GetItem(), nullptr);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(RenameTest, MovesAreRefusedIntoAReadOnlyFolderForAReadOnlyItemOrOverAName) {
    std::string before = Stored("SELECT dbid, owner_dbid, parent_dbid FROM buckets ORDER BY dbid;");
    CPTreeNode *weekly = At(L"Reports\\Weekly");
    CPTreeNode *bobsQuery = Tree().NodeOf(Tree().GetChildItem(bobs_->GetItem()));
    HTREEITEM shownAt = weekly->GetItem();
    // Each of the four calls meets a different refusal, and their order is the order of the
    // expected boxes. A target that cannot be written is reported as a directory, an item that
    // cannot be edited as a file.
    EXPECT_FALSE(weekly->Rename(bobs_, nullptr)); // bob's folder is not alice's to write
    EXPECT_FALSE(bobsQuery->Rename(At(L"Archive"), nullptr)); // bob's query is not editable here
    EXPECT_FALSE(weekly->Rename(At(L"Archive"), nullptr));    // Archive holds a "Weekly"
    EXPECT_FALSE(At(L"Reports")->Rename(At(L"Archive"), nullptr)); // and a "Reports" folder
    // Bob's top folder is labelled with the same resource text as alice's, so the message shows
    // that text and not his name.
    std::wstring bobsFolder = std::wstring(GetPersonalFolderNameFromResource());
    EXPECT_EQ(Boxes(), (std::vector<std::wstring>{
                           L"The directory (" + bobsFolder + L") is read only.",
                           L"The file (Bob's) is read only.",
                           L"The query 'Weekly' already exists in folder 'Archive'",
                           L"The folder 'Reports' already exists in folder 'Archive'",
                       }));
    EXPECT_EQ(Stored("SELECT dbid, owner_dbid, parent_dbid FROM buckets ORDER BY dbid;"), before);
    // A successful move leaves GetItem null, so an unchanged handle shows that the refusals did
    // not detach the entry.
    EXPECT_EQ(weekly->GetItem(), shownAt); // still shown where it was
}

TEST_F(RenameTest, AFailedWriteIsShownAndLeavesTheItemWhereItWas) {
    CPTreeNode *other = At(L"Reports\\Other");
    HTREEITEM shownAt = other->GetItem();
    std::string before = Row("Other");
    lumarc::store::FailOnCall("UpdateBucket", 1);
    EXPECT_FALSE(other->Rename(At(L"Archive"), nullptr));
    EXPECT_EQ(other->GetItem(), shownAt);
    // Armed again because the failed move has used up the first fault; without it the rename would
    // go through. Each failure adds one box, which makes the two counted below.
    lumarc::store::FailOnCall("UpdateBucket", 1);
    CString name = L"Renamed";
    EXPECT_FALSE(other->Rename(nullptr, &name));
    EXPECT_EQ(m_driver.messageBoxes.size(), 2u);
    EXPECT_EQ(Row("Other"), before);
    EXPECT_EQ(Row("Renamed"), "");
}

TEST_F(RenameTest, MovingAFolderIntoThePublicTreeGivesItsWholeSubtreeToThePublicOwner) {
    long reports = At(L"Reports")->GetBucketID();
    // Q1 and Deep put items two and three levels under the public folder, so a change of owner
    // that stopped at the direct children would fail the checks.
    long quarter = Folder(Session(), reports, L"Q1");
    Query(Session(), quarter, L"Deep");
    long publicTop = GetPublicTopFolder(Session())->GetDbId();
    ASSERT_NE(Tree().ShowFolder(publicTop), nullptr);
    CPTreeNode *publicNode = Tree().NodeOf(Tree().FindEntry(GetPublicFolderNameFromResource()));

    EXPECT_TRUE(At(L"Reports")->Rename(publicNode, nullptr));
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    std::string publicName = Utf8(GetPublicFolderNameFromResource());
    // Two items are named Reports. The moved one was stored first and so comes first in id order;
    // only its line, up to and including the line break, is compared. The public owner's id is 0.
    EXPECT_EQ(Row("Reports").substr(0, Row("Reports").find('\n') + 1),
              "Reports|0|" + publicName + "\n");
    EXPECT_EQ(Row("Q1"), "Q1|0|Reports\n");
    EXPECT_EQ(Row("Deep"), "Deep|0|Q1\n");
    EXPECT_EQ(Row("Other"), "Other|0|Reports\n");
    // Covers the items not looked up by name, such as Weekly: across the whole store no item may
    // have another owner than its parent.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM buckets b JOIN buckets p ON p.dbid = b.parent_dbid "
                     "WHERE b.owner_dbid <> p.owner_dbid;"),
              "0\n");
}

// A superuser moves a folder of alice's into bob's folder: bob owns the whole subtree after.
class AdminRenameTest : public RenameTest {
protected:
    std::wstring Login() const override { return L"admin"; }
    void SetUp() override {
        // Calls NodesTest::SetUp and passes over the one of RenameTest, so personal_ and bobs_
        // stay unset and At() is of no use here. Without Archive, the names Reports and Weekly are
        // also not stored a second time by the set-up, which the queries by name rely on.
        NodesTest::SetUp();
        // Alice's items are written with her own session, while the client itself is logged on as
        // admin and does the move.
        alice_ = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
        long personal = Personal(alice_);
        long reports = Folder(alice_, personal, L"Reports");
        Query(alice_, reports, L"Weekly");
        Query(alice_, Folder(alice_, reports, L"Q1"), L"Deep");
        bobsFolder_ = Personal(bob_);
        aliceEntry_ = Tree().ShowFolder(personal);
        bobsEntry_ = Tree().ShowFolder(bobsFolder_);
        ASSERT_NE(aliceEntry_, nullptr);
        ASSERT_NE(bobsEntry_, nullptr);
    }
    AdSessionPtr alice_;
    long bobsFolder_ = 0;
    HTREEITEM aliceEntry_ = nullptr;
    HTREEITEM bobsEntry_ = nullptr;
};

TEST_F(AdminRenameTest, MovingAFolderToAnotherOwnerReownsEveryItemBelowIt) {
    CPTreeNode *reports = Tree().NodeOf(Tree().GetChildItem(aliceEntry_));
    ASSERT_NE(reports, nullptr);
    EXPECT_TRUE(reports->Rename(Tree().NodeOf(bobsEntry_), nullptr));
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    std::string bob = std::to_string(bob_->GetSessionUserId());
    // Exactly four lines are expected, sorted by name, all with bob's id. An item left with alice
    // or a duplicate name would change the text.
    EXPECT_EQ(Stored("SELECT name, owner_dbid FROM buckets WHERE name IN "
                     "('Reports', 'Weekly', 'Q1', 'Deep') ORDER BY name;"),
              "Deep|" + bob + "\nQ1|" + bob + "\nReports|" + bob + "\nWeekly|" + bob + "\n");
    // The parent is compared by id, since a personal folder's label does not tell whose it is.
    EXPECT_EQ(Stored("SELECT parent_dbid FROM buckets WHERE name = 'Reports';"),
              std::to_string(bobsFolder_) + "\n");
}

} // namespace
} // namespace nodes_test
