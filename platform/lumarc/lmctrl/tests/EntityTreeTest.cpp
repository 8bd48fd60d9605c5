// The field tree on the sample's Defect record type, used as a person would: the fields listed,
// a reference opened to its target's fields, the selection's path, a field activated by double
// click or Enter asking the associated window first, and a record type that refers to itself
// opening no deeper than the bound.
#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdSchema.h>
#include <CPQBDEntityTree.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include <string>
#include <vector>

namespace lumarc::userdata::testing {
namespace {

constexpr UINT kTreeId = 5264;

// The associated window: records what the tree asks and tells, answering "may I add?" as told.
class FieldTarget : public CWnd {
public:
    // Equality covers both the message and the path, so comparing a whole `heard` vector checks
    // the order of the messages and that no extra one arrived.
    struct Heard {
        UINT message;
        std::wstring path;
        bool operator==(const Heard &other) const {
            return message == other.message && path == other.path;
        }
    };
    std::vector<Heard> heard;
    // Returned for UM_FIELDTREE_CANADD only, where 0 refuses the field; UM_FIELDTREE_ADD is
    // answered with 1 whatever this holds.
    LRESULT mayAdd = 1;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == UM_FIELDTREE_CANADD || message == UM_FIELDTREE_ADD) {
            // wParam carries the path pointer itself. Its name is copied into the record at once,
            // so `heard` stays readable without the path, and a null pointer is recorded as
            // "(none)" instead of being followed.
            auto *path = reinterpret_cast<AdFieldPath *>(wParam);
            heard.push_back({message, path != nullptr ? path->GetName().GetString() : L"(none)"});
            return message == UM_FIELDTREE_CANADD ? mayAdd : 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldTarget; a failed comparison then prints the message number and path instead of raw bytes.
void PrintTo(const FieldTarget::Heard &heard, std::ostream *out) {
    *out << heard.message << ":" << text::ToUtf8(heard.path);
}

class EntityTreeTest : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        ASSERT_TRUE(host_.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 600,
                                   nullptr, nullptr));
        ASSERT_TRUE(
            target_.CreateEx(0, nullptr, L"target", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    }
    void TearDown() override {
        // The tree is a child window of host_, so its object goes first, while its parent still
        // exists. The IsWindow checks cover a SetUp that stopped before a window was created.
        tree_.reset();
        if (::IsWindow(host_.m_hWnd))
            host_.DestroyWindow();
        if (::IsWindow(target_.m_hWnd))
            target_.DestroyWindow();
    }

    CPQBDEntityTree &Make(AdSessionPtr session, const wchar_t *type,
                          AdQueryDefPtr query = AdQueryDefPtr()) {
        // The steps run in the order a dialog would use: construct with the session and optional
        // query, create the window, name the window to notify, then fill from the record type.
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a reference.
        tree_ = std::make_unique<CPQBDEntityTree>(session, query);
        EXPECT_TRUE(tree_->Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT |
                                      TVS_SHOWSELALWAYS,
                                  CRect(0, 0, 300, 600), &host_, kTreeId));
        tree_->AssociateWnd(&target_);
        EXPECT_TRUE(tree_->Initialize(GetEntityDef(session, type)));
        return *tree_;
    }

    std::vector<std::wstring> Texts(HTREEITEM parent) const {
        // Lists only the items already inserted directly under `parent`, in display order;
        // TVI_ROOT stands for the top level. It opens nothing, so a reference not yet opened gives
        // an empty list.
        std::vector<std::wstring> texts;
        for (HTREEITEM item = tree_->GetChildItem(parent); item != nullptr;
             item = tree_->GetNextSiblingItem(item))
            texts.emplace_back(tree_->GetItemText(item).GetString());
        return texts;
    }

    HTREEITEM Item(HTREEITEM parent, const wchar_t *text) const {
        // Searches one level only and gives the first item whose text matches exactly, or null;
        // callers walk deeper by passing the item found as the next parent.
        for (HTREEITEM item = tree_->GetChildItem(parent); item != nullptr;
             item = tree_->GetNextSiblingItem(item))
            if (tree_->GetItemText(item) == text)
                return item;
        return nullptr;
    }

    // Opens `item` by its button, as a person does.
    bool Open(HTREEITEM item) {
        // The item is brought into view first because the click needs a button on screen. The
        // expanded bit is read back afterwards, so a click that did not leave the item open counts
        // as failure.
        return tree_->EnsureVisible(item) && lumarc::mfc::ClickTreeButton(tree_->m_hWnd, item) &&
               (tree_->GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    }

    std::wstring Selected() {
        AdFieldPath *path = tree_->CurrentSelection();
        return path != nullptr ? path->GetName().GetString() : L"(none)";
    }

    CWnd host_;
    FieldTarget target_;
    std::unique_ptr<CPQBDEntityTree> tree_;
};

TEST_F(EntityTreeTest, ListsTheFieldsAndOpensAReferenceToItsTargetsFields) {
    CPQBDEntityTree &tree = Make(alice_, L"Defect");
    const std::vector<std::wstring> own = Texts(TVI_ROOT);
    // Each name is looked up separately, so further fields in the record type do not fail the
    // test.
    for (const wchar_t *name :
         {L"headline", L"severity", L"priority", L"owner", L"customer", L"related", L"due_date"})
        EXPECT_NE(std::find(own.begin(), own.end(), name), own.end()) << text::ToUtf8(name);
    // Comparing the two iterators compares positions in the list: headline has to stand before
    // owner.
    EXPECT_LT(std::find(own.begin(), own.end(), L"headline"),
              std::find(own.begin(), own.end(), L"owner"))
        << "in the record type's order";

    // Only a single reference leads on: a reference list is a field of its own, not a way.
    HTREEITEM owner = Item(TVI_ROOT, L"owner");
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(tree.ItemHasChildren(owner));
    EXPECT_FALSE(tree.ItemHasChildren(Item(TVI_ROOT, L"related")));
    EXPECT_FALSE(tree.ItemHasChildren(Item(TVI_ROOT, L"headline")));
    // The button comes from the item's has-children flag, not from inserted items, which is why
    // ItemHasChildren is true while GetChildItem still gives null.
    EXPECT_EQ(tree.GetChildItem(owner), nullptr) << "read only when opened";

    ASSERT_TRUE(Open(owner));
    const std::vector<std::wstring> users = Texts(owner);
    for (const wchar_t *name : {L"login", L"full_name", L"email"})
        EXPECT_NE(std::find(users.begin(), users.end(), name), users.end()) << text::ToUtf8(name);
    // Closing and opening again reads nothing twice.
    ASSERT_TRUE(lumarc::mfc::ClickTreeButton(tree.m_hWnd, owner));
    ASSERT_TRUE(Open(owner));
    // The click above closed the item and Open clicked it again; had the fields been read a second
    // time and appended, this list would be longer than `users`.
    EXPECT_EQ(Texts(owner), users);

    HTREEITEM login = Item(owner, L"login");
    ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree.m_hWnd, login));
    EXPECT_EQ(Selected(), L"owner.login");
    AdFieldPath *path = tree.CurrentSelection();
    ASSERT_NE(path, nullptr);
    // The two ends of the path differ: the field is the last step, login, while the entity is the
    // record type the path starts from, Defect, and not the type that owner refers to.
    EXPECT_EQ(path->GetFieldDef()->GetName(), CString(L"login"));
    EXPECT_EQ(path->GetEntityDef()->GetName(), CString(L"Defect"));
    // Pointers are compared here, not names: asking the record type for "owner.login" has to give
    // the very same object that the tree handed out.
    EXPECT_EQ(path, GetEntityDef(alice_, L"Defect")->GetFieldPath(L"owner.login"))
        << "the session's path of that name";

    ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree.m_hWnd, Item(TVI_ROOT, L"priority")));
    EXPECT_EQ(Selected(), L"priority");
    EXPECT_TRUE(target_.heard.empty()) << "a click only selects";
}

TEST_F(EntityTreeTest, NoFieldSelectedGivesNoPath) {
    CPQBDEntityTree &tree = Make(alice_, L"Defect");
    EXPECT_EQ(Selected(), L"(none)");
    // An item the tree did not make is no field.
    HTREEITEM other = tree.InsertItem(L"other");
    ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree.m_hWnd, other));
    EXPECT_EQ(Selected(), L"(none)");
    // Enter on the foreign item must send not even the question, since there is no path to ask
    // about.
    lumarc::mfc::PressKey(tree.m_hWnd, VK_RETURN);
    EXPECT_TRUE(target_.heard.empty());
    // Without a record type there is nothing to show.
    EXPECT_FALSE(tree.Initialize(nullptr));
    // A failed Initialize also empties the tree: the Defect fields listed by Make and the item
    // inserted above are all gone.
    EXPECT_EQ(tree.GetCount(), 0u);
}

TEST_F(EntityTreeTest, DoubleClickAndEnterAskTheAssociatedWindowThenAddTheField) {
    CPQBDEntityTree &tree = Make(alice_, L"Defect");
    using Heard = FieldTarget::Heard;
    HTREEITEM headline = Item(TVI_ROOT, L"headline");
    ASSERT_TRUE(lumarc::mfc::DoubleClickTreeItem(tree.m_hWnd, headline));
    // The question comes first and the add follows only after the answer 1; both carry the same
    // path.
    EXPECT_EQ(target_.heard, (std::vector<Heard>{{UM_FIELDTREE_CANADD, L"headline"},
                                                 {UM_FIELDTREE_ADD, L"headline"}}));

    target_.heard.clear();
    HTREEITEM owner = Item(TVI_ROOT, L"owner");
    ASSERT_TRUE(Open(owner));
    ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree.m_hWnd, Item(owner, L"email")));
    lumarc::mfc::PressKey(tree.m_hWnd, VK_RETURN);
    // For a field below a reference the messages carry the full dotted path from the record type,
    // not just "email".
    EXPECT_EQ(target_.heard, (std::vector<Heard>{{UM_FIELDTREE_CANADD, L"owner.email"},
                                                 {UM_FIELDTREE_ADD, L"owner.email"}}));

    // A window that refuses hears no add.
    target_.heard.clear();
    target_.mayAdd = 0;
    ASSERT_TRUE(lumarc::mfc::DoubleClickTreeItem(tree.m_hWnd, headline));
    // With mayAdd at 0 the exchange ends after the question.
    EXPECT_EQ(target_.heard, (std::vector<Heard>{{UM_FIELDTREE_CANADD, L"headline"}}));

    // Without an associated window nothing is sent anywhere (and nothing breaks).
    target_.heard.clear();
    tree.AssociateWnd(nullptr);
    ASSERT_TRUE(lumarc::mfc::DoubleClickTreeItem(tree.m_hWnd, headline));
    // The target window still exists and would record a message, so an empty list shows that the
    // tree let go of it.
    EXPECT_TRUE(target_.heard.empty());
}

TEST_F(EntityTreeTest, AnswersTheDialogCodeItWasGivenAndWantsEnter) {
    CPQBDEntityTree &tree = Make(alice_, L"Defect");
    tree.SetDlgCode(DLGC_WANTARROWS | DLGC_WANTCHARS);
    // DLGC_WANTARROWS is 1 and DLGC_WANTCHARS is 128, together 129. With no MSG in lParam the tree
    // answers exactly the code it was given.
    EXPECT_EQ(tree.SendMessage(WM_GETDLGCODE), 129);
    MSG enter{};
    enter = {tree.m_hWnd, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
    // For an Enter key-down the tree adds DLGC_WANTMESSAGE (4), giving 133, so the dialog manager
    // passes the key to the tree instead of pressing the default button.
    EXPECT_EQ(tree.SendMessage(WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)),
              129 | DLGC_WANTMESSAGE);
    MSG tab{};
    tab = {tree.m_hWnd, WM_KEYDOWN, VK_TAB, 1, 0, {}};
    // Tab gets no such addition, so it still moves the focus in a dialog.
    EXPECT_EQ(tree.SendMessage(WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)), 129);
}

TEST_F(EntityTreeTest, MarksTheQuerysFields) {
    AdQueryDefPtr query = BuildQueryDef(alice_, GetEntityDef(alice_, L"Defect"), 0);
    // The field goes into the query before Make, because the tree receives the query in its
    // constructor.
    query->BuildField(GetEntityDef(alice_, L"Defect")->GetFieldPath(L"severity"));
    CPQBDEntityTree &tree = Make(alice_, L"Defect", query);
    EXPECT_TRUE(tree.GetItemState(Item(TVI_ROOT, L"severity"), TVIS_BOLD) & TVIS_BOLD);
    // The second check matters as much as the first: a tree that set every item bold would pass
    // the one for severity.
    EXPECT_FALSE(tree.GetItemState(Item(TVI_ROOT, L"headline"), TVIS_BOLD) & TVIS_BOLD);
}

// A record type whose "parent" refers to itself.
class SelfReferenceTreeTest : public EntityTreeTest {
protected:
    void SetUp() override {
        EntityTreeTest::SetUp();
        AdSessionPtr admin = metadata::testing::LogOnDesigner(sample::kAdmin);
        AdSchema *schema = GetSchema(admin, L"sample");
        // The order counts: check the package out, build the type, save, validate, check in, and
        // only then upgrade the database to the resulting schema revision.
        schema->CheckOut(L"parts");
        AdEntityDef *part = BuildAuxEntityDef(admin, L"Part", 1);
        part->BuildActionDef(L"Submit", 1);
        part->BuildFieldDef(L"name", AD_FIELD_TEXT, 1)->SetMaxLength(254);
        // The target is the definition still being built, which closes the circle: each "parent"
        // leads to a Part that has a "parent" again.
        part->BuildFieldDef(L"parent", AD_FIELD_REFERENCE, 1)->SetReferenceEntityDef(part);
        schema->SaveWork(nullptr);
        CStringArray problems;
        // 1 is the passing result. The first problem is printed only if there is one, as indexing
        // an empty array would itself fail.
        ASSERT_EQ(schema->Validate(problems), 1)
            << (problems.GetSize() ? text::ToUtf8(problems[0].GetString()) : "");
        schema->CheckIn(L"parts");
        GetDatabase(admin, sample::kDatabase)->Upgrade(schema->GetSchemaRev(2));
        // This session is logged on after the upgrade, and the test hands it to Make in place of
        // alice_ to reach the Part type.
        parts_ = metadata::testing::LogOn(sample::kAlice);
    }
    AdSessionPtr parts_;
};

TEST_F(SelfReferenceTreeTest, OpensNoDeeperThanTheBound) {
    CPQBDEntityTree &tree = Make(parts_, L"Part");
    HTREEITEM parent = Item(TVI_ROOT, L"parent");
    std::wstring path = L"parent";
    int opened = 0;
    // `path` always names the item in `parent`. After the first round `opened` is 1 and the path
    // is "parent.parent" with one dot, so dots and openings stay equal. Only the tree's bound ends
    // the loop, since the type itself never runs out of parents.
    while (parent != nullptr && tree.ItemHasChildren(parent)) {
        ASSERT_TRUE(Open(parent)) << text::ToUtf8(path);
        ++opened;
        EXPECT_NE(Item(parent, L"name"), nullptr);
        parent = Item(parent, L"parent");
        path += L".parent";
    }
    EXPECT_EQ(opened, kFieldTreeMaxReferenceSteps);
    // Tells the two ways out of the loop apart: the last item has to exist and merely lack a
    // button, not be missing.
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree.m_hWnd, parent));
    EXPECT_EQ(Selected(), path);
    EXPECT_EQ(std::count(path.begin(), path.end(), L'.'), kFieldTreeMaxReferenceSteps);
    // A person's double click on the last one adds it and opens nothing.
    ASSERT_TRUE(lumarc::mfc::DoubleClickTreeItem(tree.m_hWnd, parent));
    EXPECT_EQ(tree.GetChildItem(parent), nullptr);
    // Exactly two, the question and the add: opening the levels and the single click before sent
    // nothing.
    ASSERT_EQ(target_.heard.size(), 2u);
    EXPECT_EQ(target_.heard.back().path, path);
}

} // namespace
} // namespace lumarc::userdata::testing
