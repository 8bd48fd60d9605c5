// First saves that land in the personal folder: a Save As of an item, a query that never had an
// entry, and a save that replaced an item of the same name in place, whose entry then shows the
// saved item.
#include "TreeMovesFixture.h"

#include "CPQueryList.h"
#include "CPTreeQuery.h"
#include "CQuerySaveAs.h"
#include "CUtils.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

namespace treemoves_test {
namespace {

using lumarc::mfc::DialogRequest;

// The in-place save test picks this command to open the entry's window before the save.
constexpr UINT kRun = 33166;

class AddNodeTest : public TreeMovesTest {
protected:
    // The save dialog's answer: the name field as it opened, then `name` typed and OK pressed.
    void AnswerSaveDialog(const wchar_t *name, std::wstring *shown = nullptr) {
        // Nothing happens here yet: the action is queued and runs once the save dialog opens, so
        // this must be called before Save. The lambda copies the two pointers, not what they point
        // to, so the name and the shown string must live until the save returns. The callers pass
        // literals and a local of the same block.
        m_driver.dialogActions.push_back([name, shown](const DialogRequest &request) {
            EXPECT_EQ(request.templateId, static_cast<UINT>(IDD_QUERY_SAVE_AS));
            HWND field = ::GetDlgItem(request.dialog, IDC_SAVE_AS_NAME);
            if (shown != nullptr) {
                // The field is read before the typing below changes it. The buffer takes 255
                // characters and the terminating null; a longer text would be cut.
                wchar_t text[256] = {};
                ::GetWindowTextW(field, text, 256);
                *shown = text;
            }
            ASSERT_TRUE(lumarc::mfc::TypeText(field, name));
            ASSERT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDOK));
        });
    }

    // The tree keeps a pointer to the item as the entry's item data. A null entry gives null, so a
    // failed lookup by path ends in the caller's ASSERT_NE and not in a call on a missing entry.
    CPTreeNode *NodeAt(HTREEITEM entry) {
        return entry != nullptr ? reinterpret_cast<CPTreeNode *>(Workspace().GetItemData(entry))
                                : nullptr;
    }

    // Saves the item as its document's Save or Save As does.
    static BOOL Save(CPTreeNode *item, INT_PTR saveAs) {
        // The flag travels in the pointer-sized third argument: 1 asks for Save As, 0 for a plain
        // Save. The result tells whether the item was saved; a cancelled dialog gives FALSE.
        return item->OnCmdMsg(UM_SAVE, 0, reinterpret_cast<void *>(saveAs), nullptr);
    }
};

TEST_F(AddNodeTest, SaveAsPutsTheCopyInThePersonalFolderUnderTheNameGiven) {
    CPTreeNode *source = NodeAt(Personal(L"Triage\\Open bugs"));
    ASSERT_NE(source, nullptr);
    AnswerSaveDialog(L"Bugs to read");
    EXPECT_TRUE(Save(source, 1));
    lumarc::mfc::PumpMessages();

    // An id of 0 means that no item of that name was found. A new id together with the unchanged
    // parent of openBugs_ shows that a copy was stored, not the original renamed or moved.
    const long saved = IdNamed(personal_, L"Bugs to read");
    ASSERT_NE(saved, 0);
    EXPECT_NE(saved, openBugs_);
    EXPECT_EQ(ParentOf(openBugs_), triage_);
    HTREEITEM entry = Workspace().GetSelectedItem();
    ASSERT_NE(entry, nullptr);
    // The source lies in Triage, but the copy belongs directly in the personal folder, so the
    // parent is not the source's own folder.
    EXPECT_EQ(Workspace().GetParentItem(entry), Personal(L""));
    EXPECT_EQ(std::wstring(Workspace().GetItemText(entry)), L"Bugs to read");
    CPTreeNode *item = NodeAt(entry);
    ASSERT_NE(item, nullptr);
    // The link is checked both ways: the entry's data leads to the item, and the item's GetItem
    // leads back to the entry.
    EXPECT_EQ(item->GetBucketID(), saved);
    EXPECT_EQ(item->GetItem(), entry);
    EXPECT_EQ(ImageOf(entry), 3);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(AddNodeTest, ASaveThatReplacedAnItemInPlaceLeavesItsEntryShowingTheSavedItem) {
    const long existing = StoreQuery(L"Existing");
    Refill();
    HTREEITEM entry = Personal(L"Existing");
    ASSERT_NE(entry, nullptr);
    // Its window is open: it must follow the item that replaces the old one.
    ASSERT_TRUE(Pick(entry, kRun));
    CPTreeNode *old = NodeAt(entry);
    ASSERT_NE(old, nullptr);
    // The count alone would not prove a replacement in place, since a delete and an insert also
    // leave it equal. The check below that the name still has the id `existing` completes it.
    const std::string countBefore = Stored("SELECT count(*) FROM buckets;");

    CPTreeNode *source = NodeAt(Personal(L"Triage\\Open bugs"));
    ASSERT_NE(source, nullptr);
    // Both answers must wait in their queues before Save: the dialog takes the name, and the name
    // being taken then raises the question answered with IDYES.
    AnswerSaveDialog(L"Existing");
    m_driver.messageBoxAnswers.push_back(IDYES); // replace it
    EXPECT_TRUE(Save(source, 1));
    lumarc::mfc::PumpMessages();

    EXPECT_EQ(Stored("SELECT count(*) FROM buckets;"), countBefore) << "no item was added";
    EXPECT_EQ(IdNamed(personal_, L"Existing"), existing);
    EXPECT_EQ(Personal(L"Existing"), entry) << "the entry keeps its place";
    CPTreeNode *adopted = NodeAt(entry);
    ASSERT_NE(adopted, nullptr);
    // The entry ends up with an item that is neither the one saved from nor the one it held
    // before. From here on `old` serves only for comparing addresses and is not dereferenced.
    EXPECT_NE(adopted, source);
    EXPECT_NE(adopted, old) << "the saved item took the old one's place";
    EXPECT_EQ(adopted->GetBucketID(), existing);
    EXPECT_EQ(adopted->GetItem(), entry);
    EXPECT_FALSE(adopted->IsModified());
    EXPECT_EQ(std::wstring(Workspace().GetItemText(entry)), L"Existing");
    // One open item of that id is left, and it is the entry's.
    EXPECT_EQ(CUtils::GetLeafList().FindLeaf(existing), adopted);
    // Closing the client closes the window through the item it now belongs to.
    CloseClient();
}

TEST_F(AddNodeTest, AQueryWithoutAnEntryIsOfferedItsOwnNameWhenThatIsFree) {
    struct Case {
        const char *why;
        bool nameTaken;
        const wchar_t *typed;
    };
    // Both rounds save into the same store, so the typed names differ; the same name twice would
    // meet the item of the first round.
    const Case cases[] = {
        {"its own name is free", false, L"Ad hoc saved"},
        {"its own name is taken", true, L"Ad hoc again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        AdEntityDef *defects = GetEntityDef(Session(), L"Defect");
        AdQueryDefPtr query = BuildQueryDef(Session(), defects, 0);
        query->BuildField(defects->GetFieldPath(L"headline", 0));
        // Running the query opens it without storing it, so it has no entry to look up. It is
        // found through the list of open items instead, and its id of 0 confirms that it was never
        // saved.
        CUtils(Session()).RunQuery(query, L"Ad hoc", TRUE);
        lumarc::mfc::PumpMessages();
        CPTreeQuery *item = CUtils::GetLeafList().FindQuery(query);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->GetBucketID(), 0);
        // The name is taken from the item and copied, so the comparison does not depend on how
        // RunQuery forms it or on the item after the save.
        const std::wstring ownName = static_cast<const wchar_t *>(item->GetName());
        if (c.nameTaken)
            StoreQuery(ownName.c_str());

        std::wstring shown;
        AnswerSaveDialog(c.typed, &shown);
        // Even a plain Save, flag 0, opens the dialog here, because the item has no stored id to
        // save to.
        EXPECT_TRUE(Save(item, 0));
        lumarc::mfc::PumpMessages();
        // One check covers both rounds: with nameTaken false the field must equal ownName, with
        // nameTaken true it must differ.
        EXPECT_EQ(shown == ownName, !c.nameTaken)
            << "the field opened with " << lumarc::text::ToUtf8(shown);
        const long saved = IdNamed(personal_, c.typed);
        ASSERT_NE(saved, 0);
        HTREEITEM entry = Workspace().GetSelectedItem();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Workspace().GetParentItem(entry), Personal(L""));
        EXPECT_EQ(std::wstring(Workspace().GetItemText(entry)), c.typed);
        CPTreeNode *stored = NodeAt(entry);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->GetBucketID(), saved);
        EXPECT_EQ(stored->GetItem(), entry);
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(AddNodeTest, ACancelledSaveDialogStoresNothing) {
    CPTreeNode *source = NodeAt(Personal(L"Triage\\Open bugs"));
    ASSERT_NE(source, nullptr);
    // Ordering by dbid makes the two texts comparable: they are equal only if the same rows have
    // the same parents and names.
    const std::string before = Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;");
    m_driver.dialogActions.push_back([](const DialogRequest &request) {
        ASSERT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDCANCEL));
    });
    EXPECT_FALSE(Save(source, 1));
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;"), before);
    EXPECT_EQ(ChildLabels(Personal(L"")), std::vector<std::wstring>{L"Triage"});
}

} // namespace
} // namespace treemoves_test
