// The list of open items: unique names, finding items, the save prompt before the host closes,
// save-all, and the items' lifetime - items leaving the list in every order, the list destroying
// what is left, and an item closed by its document. (Documents that close while their item is
// being destroyed are played with real documents in the host, in the nodes tests.)
#include "CPQueryList.h"
#include "DeskpanesFixture.h"
#include "DeskpanesIds.h"
#include "ItemDoubles.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using deskpanes::ScopedSeam;
using deskpanes_test::DeskpanesTest;
using deskpanes_test::ItemCalls;
using deskpanes_test::RecordingQueryItem;

// An item whose flag its own SetModified changes, as that of an item in a writable folder does
// (an item made in memory has no folder, so it keeps its flag): the list's prompt is what the
// tests of it judge.
class WritableItem : public RecordingQueryItem {
public:
    using RecordingQueryItem::RecordingQueryItem;
    void SetModified(int modified) override { m_modified = modified; }
};

class QueryListTest : public DeskpanesTest {
protected:
    CPQueryList &List() { return CUtils::GetLeafList(); }
    AdQueryDefPtr Query() { return BuildQueryDef(alice_, GetEntityDef(alice_, L"Defect"), 0); }
    // A query item made in memory (not temporary, so unsaved), owned by the list.
    RecordingQueryItem *Item(const wchar_t *base) {
        return new RecordingQueryItem(Query(), base, 0, 1);
    }
    int Count() { return static_cast<int>(List().GetCount()); }
};

// A node that is no leaf (a folder's kind).
class NotALeaf : public CPTreeNode {
public:
    unsigned long GetType() override { return 4; }
};

TEST_F(QueryListTest, NewNamesCarryTheFirstNumberNoOpenItemHas) {
    EXPECT_EQ(List().MakeUniqueName(L"New Query"), CString(L"New Query 1"));
    RecordingQueryItem *first = Item(L"New Query");
    RecordingQueryItem *second = Item(L"New Query");
    EXPECT_EQ(first->GetName(), CString(L"New Query 1"));
    EXPECT_EQ(second->GetName(), CString(L"New Query 2"));
    EXPECT_EQ(List().MakeUniqueName(L"New Query"), CString(L"New Query 3"));
    // A free number below the highest is found again; case makes names differ.
    delete first;
    EXPECT_EQ(List().MakeUniqueName(L"New Query"), CString(L"New Query 1"));
    EXPECT_EQ(Item(L"new query")->GetName(), CString(L"new query 1"));
    EXPECT_EQ(List().MakeUniqueName(L"New Query"), CString(L"New Query 1"));
}

TEST_F(QueryListTest, ItemsAreFoundByTheirVeryQueryTheirIdAndTheirPath) {
    AdQueryDefPtr query = Query();
    auto *item = new RecordingQueryItem(query, L"Open", 0, 1);
    auto *stored = new RecordingQueryItem(4711L, 1);
    EXPECT_EQ(List().FindQuery(query), item);
    // An equal copy is another definition.
    EXPECT_EQ(List().FindQuery(CopyQueryDef(alice_, query)), nullptr);
    EXPECT_EQ(List().FindQuery(AdQueryDefPtr()), nullptr) << "the stored item holds none yet";
    EXPECT_EQ(List().FindLeaf(4711), stored);
    EXPECT_EQ(List().FindLeaf(4712), nullptr);
    EXPECT_EQ(List().FindName(L"Open 1"), item);
    EXPECT_EQ(List().FindName(L"open 1"), nullptr); // paths compare with case

    NotALeaf folder;
    List().AddLeaf(reinterpret_cast<CPTreeLeaf *>(&folder));
    EXPECT_EQ(Count(), 2);
}

TEST_F(QueryListTest, SavePromptAsksOnlyWhenSomethingIsModifiedAndHonoursCancel) {
    int dialogs = 0;
    INT_PTR answer = IDCANCEL;
    ScopedSeam<deskpanes::SaveDialogSeam> dialog(
        deskpanes::SaveDialogHook(), [&](CPQueryList &items, CWnd *parent) {
            ++dialogs;
            EXPECT_EQ(&items, &CUtils::GetLeafList());
            EXPECT_EQ(parent, &Frame()); // the main window when the list was made
            return answer;
        });
    RecordingQueryItem *item = new WritableItem(Query(), L"Q", 0, 1);
    item->SetModified(0);
    EXPECT_EQ(List().QuerySaveAll(), 1);
    EXPECT_EQ(dialogs, 0);

    item->SetModified(1);
    Frame().m_formMayClose = 1; // an editing record form may close without asking
    EXPECT_EQ(List().QuerySaveAll(), 1);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(Frame().Received(UM_FORMMSG).back().wParam, kFormMsgMayClose);

    Frame().m_formMayClose = 0;
    EXPECT_EQ(List().QuerySaveAll(), 0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(item->IsModified()); // cancelled: nothing changes

    answer = IDOK;
    EXPECT_EQ(List().QuerySaveAll(), 1);
    EXPECT_FALSE(item->IsModified()); // closing does not ask again
}

TEST_F(QueryListTest, TheLibrarysSaveDialogAsksAndWithoutOneTheHostDoesNotClose) {
    RecordingQueryItem *item = Item(L"Q");
    // The library's own save dialog asks; a person who leaves it without an answer cancels.
    EXPECT_EQ(List().QuerySaveAll(), 0);
    ASSERT_EQ(driver_.dialogs.size(), 1u);
    EXPECT_EQ(driver_.dialogs[0].templateId, 161u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(item->IsModified());

    // A host whose installation lacks the dialog is told and does not close over unsaved work.
    ScopedSeam<deskpanes::SaveDialogSeam> none(deskpanes::SaveDialogHook(),
                                               deskpanes::SaveDialogSeam());
    EXPECT_EQ(List().QuerySaveAll(), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], L"The save dialog is not part of this installation.");
    EXPECT_TRUE(item->IsModified());
}

TEST_F(QueryListTest, SaveAllStopsAtTheFirstItemThatRefuses) {
    Item(L"A");
    RecordingQueryItem *refusing = Item(L"B");
    Item(L"C");
    refusing->saveAnswer = FALSE;
    ItemCalls().clear();
    List().SaveAll();
    EXPECT_EQ(ItemCalls(), (std::vector<std::string>{"save 0", "save 0"}));
}

TEST_F(QueryListTest, ItemsLeaveInEveryOrderAndTheListDestroysTheRest) {
    std::array<int, 3> order{0, 1, 2};
    do {
        std::array<RecordingQueryItem *, 3> items{Item(L"A"), Item(L"B"), Item(L"C")};
        for (int index : order) {
            delete items[index];
            EXPECT_EQ(List().Find(items[index]), nullptr);
        }
        EXPECT_EQ(Count(), 0);
    } while (std::next_permutation(order.begin(), order.end()));

    // Terminate destroys what is left (the sanitizers see a leak or a second delete).
    Item(L"A");
    Item(L"B");
    CUtils::Terminate();
    EXPECT_TRUE(CUtils::IsLeafListEmpty());
    CUtils::Initialize();
}

TEST_F(QueryListTest, AnUnsavedTemporaryItemGoesWithItsDocument) {
    auto *temporary = new RecordingQueryItem(Query(), L"Temp", 1, 1);
    auto *stored = new RecordingQueryItem(42L, 1);
    stored->SetQueryDef(Query());
    EXPECT_TRUE(temporary->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr));
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(stored->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr));
    EXPECT_EQ(Count(), 1);                             // a stored item stays
    EXPECT_FALSE(static_cast<AdQueryDefPtr>(*stored)); // without its definition
}

} // namespace
