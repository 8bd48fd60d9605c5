// The tree control as its callers use it: items and their fields, navigation, insertion order,
// expansion with the expanded-once rule, selection and deletion, sorting, hit tests, label
// editing through a real edit, a person's clicks and keys, a class cloned from the tree's, and
// notifications reaching the parent, the control itself (reflected) and a tree sent them directly.
#include <afxcmn.h>
#include <lumarc/mfc/user_actions.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT kTreeId = 40;

// A flat copy of what the tests compare. The notification's own structure is valid only while the
// message is being sent, so the fields are copied out, and those a code does not use keep their
// null or zero.
struct TreeNotice {
    UINT code;
    UINT action;
    // For TVN_DELETEITEM the doomed item is here, not in newItem.
    HTREEITEM oldItem;
    HTREEITEM newItem;
    std::wstring text;     // the item's text, or the edited text of TVN_ENDLABELEDIT
    bool textNull = false; // TVN_ENDLABELEDIT's cancel mark
    POINT drag{};
};

// A parent that records every notification, and answers some as a test tells it.
class CTreeHost : public CWnd {
public:
    std::vector<TreeNotice> seen;
    // Notification code to the value for *pResult. A code without an entry is recorded and left
    // unhandled.
    std::map<UINT, LRESULT> answers;
    int childrenAnswer = 0;
    UINT destroyTreeOn = 0; // a notification whose handler destroys the tree
    CTreeCtrl *tree = nullptr;
    // What the selection handler read of the newly selected item, to show it is live.
    std::vector<DWORD_PTR> selectedData;
    int helpAsked = 0;

    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const TreeNotice &one : seen)
            codes.push_back(one.code);
        return codes;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_HELP)
            ++helpAsked;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        TreeNotice one{header->code, 0, nullptr, nullptr, L""};
        switch (header->code) {
        case TVN_SELCHANGING:
        case TVN_SELCHANGED:
        case TVN_ITEMEXPANDING:
        case TVN_ITEMEXPANDED:
        case TVN_DELETEITEM:
        case TVN_BEGINDRAG: {
            // These codes carry an NMTREEVIEW, the label and display ones below an NMTVDISPINFO; a
            // cast to the wrong one would read other fields.
            auto *notice = reinterpret_cast<NMTREEVIEW *>(lParam);
            one.action = notice->action;
            one.oldItem = notice->itemOld.hItem;
            one.newItem = notice->itemNew.hItem;
            one.drag = notice->ptDrag;
            // Reading the data here sends a message back into the tree in the middle of its own
            // notification, which shows whether the new item is already usable at that point.
            if (header->code == TVN_SELCHANGED && tree != nullptr && one.newItem != nullptr)
                selectedData.push_back(tree->GetItemData(one.newItem));
            break;
        }
        case TVN_BEGINLABELEDIT:
        case TVN_ENDLABELEDIT:
        case TVN_GETDISPINFO: {
            auto *info = reinterpret_cast<NMTVDISPINFO *>(lParam);
            one.newItem = info->item.hItem;
            // NULL text marks a cancelled edit. The flag is kept apart from text, since an empty
            // std::wstring could not tell a cancel from a label edited to nothing.
            one.textNull = info->item.pszText == nullptr;
            if (info->item.pszText != nullptr && (info->item.mask & TVIF_TEXT))
                one.text = info->item.pszText;
            // The answer to a display request goes into the item itself, not into *pResult.
            if (header->code == TVN_GETDISPINFO && (info->item.mask & TVIF_CHILDREN))
                info->item.cChildren = childrenAnswer;
            break;
        }
        default:
            break;
        }
        // Recorded before the tree may be destroyed: the destruction sends TVN_DELETEITEM back
        // into this same handler, and those entries have to come after this one.
        seen.push_back(one);
        if (header->code == destroyTreeOn && ::IsWindow(header->hwndFrom))
            ::DestroyWindow(header->hwndFrom);
        // The base class goes first because it reflects the notification to the control; if the
        // control handles it, the entry in answers is not used.
        if (CWnd::OnNotify(wParam, lParam, pResult))
            return TRUE;
        auto answer = answers.find(header->code);
        if (answer == answers.end())
            return FALSE;
        *pResult = answer->second;
        return TRUE;
    }
};

// A tree that handles expansion itself (reflected) and its selection when the notification is
// sent to the tree window directly, as a tree embedded in another window receives it.
class CSelfHandlingTree : public CTreeCtrl {
public:
    std::vector<std::string> log;

protected:
    void OnItemExpanding(NMHDR *header, LRESULT *result) {
        auto *notice = reinterpret_cast<NMTREEVIEW *>(header);
        // The number is the item's data, carried in the notification, so the log shows which item
        // was meant.
        log.push_back("expanding " + std::to_string(notice->itemNew.lParam));
        *result = 0;
    }
    void OnSelChanged(NMHDR *, LRESULT *result) {
        log.push_back("selection changed");
        *result = 0;
    }

    DECLARE_MESSAGE_MAP()
};

// The reflected entry is reached through the parent; the plain ON_NOTIFY entry matches a WM_NOTIFY
// sent to this window with its own id, so the tree has to be created as kTreeId + 1.
BEGIN_MESSAGE_MAP(CSelfHandlingTree, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDING, OnItemExpanding)
ON_NOTIFY(TVN_SELCHANGED, kTreeId + 1, OnSelChanged)
END_MESSAGE_MAP()

class TreeCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 400,
                                  nullptr, nullptr));
        ASSERT_TRUE(
            tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS,
                        CRect(0, 0, 200, 160), &host, kTreeId));
        host.tree = &tree;
    }
    void TearDown() override {
        if (::IsWindow(host.m_hWnd))
            host.DestroyWindow();
    }

    // root "Mail" with "Inbox" (data 11) and "Sent" (12), and root "Notes" (data 2).
    void Populate() {
        // The mask names text and data, so the zeros for images and state are placeholders; the
        // number before the parent is the item's data.
        mail = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, L"Mail", 0, 0, 0, 0, 1, TVI_ROOT, TVI_LAST);
        inbox = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, L"Inbox", 0, 0, 0, 0, 11, mail, TVI_LAST);
        sent = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, L"Sent", 0, 0, 0, 0, 12, mail, TVI_LAST);
        notes =
            tree.InsertItem(TVIF_TEXT | TVIF_PARAM, L"Notes", 0, 0, 0, 0, 2, TVI_ROOT, TVI_LAST);
        host.seen.clear();
    }

    std::vector<std::wstring> ChildrenTexts(HTREEITEM parent) {
        std::vector<std::wstring> texts;
        // TVI_ROOT is a marker and not a real item, so the walk over the top level starts from
        // GetRootItem.
        for (HTREEITEM child = parent == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(parent);
             child != nullptr; child = tree.GetNextSiblingItem(child))
            texts.push_back(std::wstring(tree.GetItemText(child)));
        return texts;
    }

    CTreeHost host;
    CTreeCtrl tree;
    HTREEITEM mail = nullptr, inbox = nullptr, sent = nullptr, notes = nullptr;
};

TEST_F(TreeCtrlTest, ItemsAreInsertedWhereAskedAndNavigatedEveryWay) {
    HTREEITEM parent = tree.InsertItem(L"parent");
    HTREEITEM b = tree.InsertItem(L"b", parent);
    tree.InsertItem(L"a", parent, TVI_FIRST);
    tree.InsertItem(L"c", parent, b);
    tree.InsertItem(L"Bb", parent, TVI_SORT); // case-insensitive: after "b", before "c"
    tree.InsertItem(L"z", parent, TVI_LAST);
    EXPECT_EQ(ChildrenTexts(parent), (std::vector<std::wstring>{L"a", L"b", L"Bb", L"c", L"z"}));
    EXPECT_EQ(tree.GetCount(), 6u);
    EXPECT_EQ(tree.GetRootItem(), parent);
    EXPECT_EQ(tree.GetParentItem(b), parent);
    EXPECT_EQ(tree.GetParentItem(parent), nullptr);
    EXPECT_EQ(tree.GetNextSiblingItem(tree.GetPrevSiblingItem(b)), b);
    // With no item given, TVGN_CHILD yields the first top-level item.
    EXPECT_EQ(tree.GetNextItem(nullptr, TVGN_CHILD), parent);
    EXPECT_EQ(tree.GetNextSiblingItem(parent), nullptr);
    EXPECT_EQ(tree.GetChildItem(b), nullptr);
    // An unknown insert-after or parent is refused or placed last, as Win32 does.
    EXPECT_EQ(tree.InsertItem(L"x", reinterpret_cast<HTREEITEM>(0x7777)), nullptr);
}

TEST_F(TreeCtrlTest, ItemFieldsFollowTheirMasks) {
    Populate();
    TVITEM item{};
    item.hItem = inbox;
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    item.iImage = 3;
    item.iSelectedImage = 4;
    item.state = TVIS_CUT | TVIS_BOLD;
    // Bold is set in state but not in stateMask, so it must be ignored and the item gets the cut
    // state alone.
    item.stateMask = TVIS_CUT;
    ASSERT_TRUE(tree.SetItem(&item));
    int image = 0, selected = 0;
    ASSERT_TRUE(tree.GetItemImage(inbox, image, selected));
    EXPECT_EQ(image, 3);
    EXPECT_EQ(selected, 4);
    EXPECT_EQ(tree.GetItemState(inbox, TVIS_CUT | TVIS_BOLD), static_cast<UINT>(TVIS_CUT));
    EXPECT_EQ(tree.GetItemText(inbox), CString(L"Inbox")); // text untouched: not in the mask
    EXPECT_EQ(tree.GetItemData(inbox), 11u);
    tree.SetItemState(inbox, 0, TVIS_CUT);
    EXPECT_EQ(tree.GetItemState(inbox, TVIS_CUT), 0u);

    // A short buffer gets a cut, terminated text.
    wchar_t buffer[4] = {L'?', L'?', L'?', L'?'};
    TVITEM text{};
    text.hItem = inbox;
    text.mask = TVIF_TEXT;
    text.pszText = buffer;
    // The limit counts the terminator: 4 leaves room for "Inb" and a null. The buffer starts full
    // of question marks, so a missing terminator would not pass unnoticed.
    text.cchTextMax = 4;
    ASSERT_TRUE(tree.GetItem(&text));
    EXPECT_EQ(std::wstring(buffer), L"Inb");

    EXPECT_TRUE(tree.ItemHasChildren(mail));
    EXPECT_FALSE(tree.ItemHasChildren(notes));
    // A callback child count asks the owner each time.
    TVITEM children{};
    children.hItem = notes;
    children.mask = TVIF_CHILDREN;
    // The tree stores no count for this item; the question arrives at the host as TVN_GETDISPINFO
    // and childrenAnswer goes back.
    children.cChildren = I_CHILDRENCALLBACK;
    tree.SetItem(&children);
    host.childrenAnswer = 1;
    EXPECT_TRUE(tree.ItemHasChildren(notes));
    host.childrenAnswer = 0;
    EXPECT_FALSE(tree.ItemHasChildren(notes));
    EXPECT_EQ(host.seen.back().code, TVN_GETDISPINFO);
}

TEST_F(TreeCtrlTest, DeletionTellsChildrenFirstAndRefusesTheHandlesAfterwards) {
    Populate();
    ASSERT_TRUE(tree.DeleteItem(mail));
    std::vector<HTREEITEM> deleted;
    for (const TreeNotice &one : host.seen) {
        EXPECT_EQ(one.code, TVN_DELETEITEM);
        deleted.push_back(one.oldItem);
    }
    EXPECT_EQ(deleted, (std::vector<HTREEITEM>{inbox, sent, mail}));
    EXPECT_EQ(tree.GetCount(), 1u);
    EXPECT_FALSE(tree.DeleteItem(inbox));
    TVITEM item{};
    item.hItem = sent;
    item.mask = TVIF_PARAM;
    EXPECT_FALSE(tree.GetItem(&item));
    // A new item never takes a dead item's handle.
    HTREEITEM fresh = tree.InsertItem(L"fresh");
    EXPECT_NE(fresh, mail);
    EXPECT_NE(fresh, inbox);
    EXPECT_NE(fresh, sent);
    host.seen.clear();
    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(host.seen.size(), 2u);
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
}

TEST_F(TreeCtrlTest, AProgramsExpansionNotifiesOnlyTheFirstTimeAPersonsAlways) {
    Populate();
    // The rows share one tree and run in order: each starts from the state the row before left, so
    // moving or removing one changes what the next should report.
    struct Step {
        const char *what;
        std::function<void()> act;
        std::vector<UINT> codes;
        bool expanded;
    };
    std::vector<Step> steps = {
        {"first programmatic expand",
         [&] { tree.Expand(mail, TVE_EXPAND); },
         {TVN_ITEMEXPANDING, TVN_ITEMEXPANDED},
         true},
        {"expanding an expanded item", [&] { tree.Expand(mail, TVE_EXPAND); }, {}, true},
        {"programmatic collapse", [&] { tree.Expand(mail, TVE_COLLAPSE); }, {}, false},
        {"second programmatic expand", [&] { tree.Expand(mail, TVE_EXPAND); }, {}, true},
        {"programmatic toggle", [&] { tree.Expand(mail, TVE_TOGGLE); }, {}, false},
        {"a person's button click",
         [&] { lumarc::mfc::ClickTreeButton(tree.m_hWnd, mail); },
         {TVN_ITEMEXPANDING, TVN_ITEMEXPANDED, NM_CLICK},
         true},
        {"a person's collapse by key",
         [&] {
             tree.SelectItem(mail);
             // Selecting sends notifications of its own, so the record is cleared again to leave
             // those of the key press.
             host.seen.clear();
             lumarc::mfc::PressKey(tree.m_hWnd, VK_LEFT);
         },
         {TVN_KEYDOWN, TVN_ITEMEXPANDING, TVN_ITEMEXPANDED},
         false},
    };
    for (const Step &step : steps) {
        host.seen.clear();
        step.act();
        EXPECT_EQ(host.Codes(), step.codes) << step.what;
        EXPECT_EQ(tree.GetItemState(mail, TVIS_EXPANDED) != 0, step.expanded) << step.what;
    }
    // The mark survives the collapses above; it is what keeps later programmatic expansions
    // silent.
    EXPECT_NE(tree.GetItemState(mail, TVIS_EXPANDEDONCE), 0u);
    // An item without children does not expand; a refused expansion leaves the item closed.
    EXPECT_FALSE(tree.Expand(notes, TVE_EXPAND));
    // A new folder is needed: "Mail" has already been expanded once, so a programmatic expansion
    // of it would not ask the owner and could not be refused.
    HTREEITEM fresh = tree.InsertItem(L"fresh");
    tree.InsertItem(L"child", fresh);
    host.answers[TVN_ITEMEXPANDING] = 1;
    EXPECT_FALSE(tree.Expand(fresh, TVE_EXPAND));
    EXPECT_EQ(tree.GetItemState(fresh, TVIS_EXPANDED), 0u);
}

TEST_F(TreeCtrlTest, SelectionNotifiesMayBeRefusedAndLeavesADeletedItemForALiveOne) {
    Populate();
    ASSERT_TRUE(tree.SelectItem(sent));
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{TVN_SELCHANGING, TVN_SELCHANGED, TVN_ITEMEXPANDING,
                                               TVN_ITEMEXPANDED}))
        << "a hidden item selected is then shown by expanding its parent";
    EXPECT_EQ(host.seen[1].newItem, sent);
    // A program's selection has no mouse or keyboard cause; the click and key tests expect
    // TVC_BYMOUSE and TVC_BYKEYBOARD.
    EXPECT_EQ(host.seen[1].action, static_cast<UINT>(TVC_UNKNOWN));
    EXPECT_NE(tree.GetItemState(mail, TVIS_EXPANDED), 0u);
    EXPECT_EQ(tree.GetSelectedItem(), sent);
    EXPECT_NE(tree.GetItemState(sent, TVIS_SELECTED), 0u);

    // A nonzero answer to TVN_SELCHANGING refuses the change; SelectItem fails and "Sent" stays
    // selected.
    host.answers[TVN_SELCHANGING] = 1;
    EXPECT_FALSE(tree.SelectItem(inbox));
    EXPECT_EQ(tree.GetSelectedItem(), sent);
    // Left in place, the refusal would also block the selection changes that follow.
    host.answers.clear();

    // The selected last child goes: the selection moves to its previous sibling first.
    host.seen.clear();
    host.selectedData.clear();
    ASSERT_TRUE(tree.DeleteItem(sent));
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{TVN_SELCHANGING, TVN_SELCHANGED, TVN_DELETEITEM}));
    // 11 is the data of "Inbox": the handler could read the new selection while the deletion was
    // still under way.
    EXPECT_EQ(host.selectedData, std::vector<DWORD_PTR>{11});
    EXPECT_EQ(tree.GetSelectedItem(), inbox);

    // Collapsing the parent of the selection selects the parent.
    tree.Expand(mail, TVE_COLLAPSE);
    EXPECT_EQ(tree.GetSelectedItem(), mail);
    EXPECT_EQ(tree.GetItemState(inbox, TVIS_SELECTED), 0u);

    ASSERT_TRUE(tree.SelectDropTarget(notes));
    EXPECT_EQ(tree.GetDropHilightItem(), notes);
    EXPECT_NE(tree.GetItemState(notes, TVIS_DROPHILITED), 0u);
    tree.SelectDropTarget(nullptr);
    EXPECT_EQ(tree.GetItemState(notes, TVIS_DROPHILITED), 0u);
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
}

int CALLBACK CountedByDataDescending(LPARAM a, LPARAM b, LPARAM sortParam) {
    // sortParam is handed through untouched by the tree, so the test can pass a counter without a
    // global.
    auto *calls = reinterpret_cast<int *>(sortParam);
    ++*calls;
    // Larger data goes first. Comparing instead of subtracting avoids cutting a pointer-sized
    // difference down to int.
    return a > b ? -1 : (a < b ? 1 : 0);
}

TEST_F(TreeCtrlTest, ChildrenSortByTextOrByTheCallersComparison) {
    HTREEITEM parent = tree.InsertItem(L"parent");
    const wchar_t *names[] = {L"delta", L"Alpha", L"charlie", L"Bravo"};
    // Each item's data is its index, 0 for "delta" to 3 for "Bravo", so the two sorts give
    // different orders.
    for (int i = 0; i < 4; ++i)
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, names[i], 0, 0, 0, 0, i, parent, TVI_LAST);
    ASSERT_TRUE(tree.SortChildren(parent));
    EXPECT_EQ(ChildrenTexts(parent),
              (std::vector<std::wstring>{L"Alpha", L"Bravo", L"charlie", L"delta"}));
    int calls = 0;
    TVSORTCB sort{parent, &CountedByDataDescending, reinterpret_cast<LPARAM>(&calls)};
    ASSERT_TRUE(tree.SortChildrenCB(&sort));
    EXPECT_GT(calls, 0);
    EXPECT_EQ(ChildrenTexts(parent),
              (std::vector<std::wstring>{L"Bravo", L"charlie", L"Alpha", L"delta"}));
    sort.hParent = reinterpret_cast<HTREEITEM>(0x9999);
    EXPECT_FALSE(tree.SortChildrenCB(&sort));
}

TEST_F(TreeCtrlTest, HitTestsAndRectanglesUseFixedRows) {
    Populate();
    tree.Expand(mail, TVE_EXPAND);
    // Metrics are read from the tree, so the expected positions do not depend on the font or
    // default indent.
    const int height = tree.GetItemHeight();
    const int indent = static_cast<int>(tree.GetIndent());
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(sent, &label, TRUE));
    // Expanded, the rows are Mail 0, Inbox 1, Sent 2, so the third row begins at 2 * height.
    EXPECT_EQ(label.top, 2 * height);
    EXPECT_EQ(label.left, 2 * indent); // a child, with lines at the root
    CRect row;
    ASSERT_TRUE(tree.GetItemRect(sent, &row, FALSE));
    EXPECT_EQ(row.left, 0);
    EXPECT_EQ(row.right, 200);
    struct Case {
        CPoint point;
        HTREEITEM item;
        // 0 marks the row for "Notes", whose item and flag are checked separately in the loop.
        UINT flags;
    };
    // With four rows, 4 * height + 1 lies just below the last; y = -1 is above the window and x =
    // 250 right of its 200 pixels.
    const Case cases[] = {
        {CPoint(label.left + 3, label.top + 2), sent, TVHT_ONITEMLABEL},
        {CPoint(190, label.top + 2), sent, TVHT_ONITEMRIGHT},
        {CPoint(indent / 2, 2), mail, TVHT_ONITEMBUTTON},
        {CPoint(indent / 2, 3 * height + 2), nullptr, 0}, // Notes has no button
        {CPoint(5, 4 * height + 1), nullptr, TVHT_NOWHERE},
        {CPoint(5, -1), nullptr, TVHT_ABOVE},
        {CPoint(250, 5), nullptr, TVHT_TORIGHT},
    };
    for (const Case &one : cases) {
        UINT flags = 0;
        HTREEITEM item = tree.HitTest(one.point, &flags);
        // This point falls in the indent of "Notes": a leaf has no button, so the hit is still the
        // item, but as TVHT_ONITEMINDENT.
        if (one.flags == 0) {
            EXPECT_EQ(item, notes);
            EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMINDENT));
            continue;
        }
        EXPECT_EQ(item, one.item) << one.point.x << "," << one.point.y;
        EXPECT_EQ(flags, one.flags) << one.point.x << "," << one.point.y;
    }
    // A hidden item has no rectangle.
    tree.Expand(mail, TVE_COLLAPSE);
    EXPECT_FALSE(tree.GetItemRect(sent, &label, TRUE));
    // An image list moves the label right by one picture.
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR8, 2, 2));
    EXPECT_EQ(tree.SetImageList(&images, TVSIL_NORMAL), nullptr);
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), &images);
    ASSERT_TRUE(tree.GetItemRect(notes, &label, TRUE));
    // A top-level item starts at one indent, and the 16-pixel picture adds to it.
    EXPECT_EQ(label.left, indent + 16);
    // SetImageList returns the list it replaces. Taking it off here also matters because images is
    // destroyed at the end of the test, before the tree.
    EXPECT_EQ(tree.SetImageList(nullptr, TVSIL_NORMAL), &images);
}

TEST_F(TreeCtrlTest, LabelEditsAreAcceptedRefusedOrCancelledByTheOwner) {
    Populate();
    struct Case {
        const char *what;
        bool accept;        // Enter, else Escape
        LRESULT endAnswer;  // the owner's answer to TVN_ENDLABELEDIT
        std::wstring label; // the label afterwards
        bool cancelMark;    // pszText NULL in TVN_ENDLABELEDIT
    };
    // A TRUE answer keeps the typed text and FALSE drops it. In the last row the answer is TRUE
    // and still changes nothing, because a cancelled edit has no text to keep.
    const Case cases[] = {
        {"accepted", true, TRUE, L"Archive", false},
        {"refused by the owner", true, FALSE, L"Notes", false},
        {"cancelled", false, TRUE, L"Notes", true},
    };
    for (const Case &one : cases) {
        // The first row leaves "Archive" behind, so the label is put back before each edit.
        tree.SetItemText(notes, L"Notes");
        host.answers = {{TVN_ENDLABELEDIT, one.endAnswer}};
        host.seen.clear();
        ASSERT_TRUE(lumarc::mfc::EditTreeLabel(tree.m_hWnd, notes, L"Archive", one.accept))
            << one.what;
        EXPECT_EQ(tree.GetItemText(notes), CString(one.label.c_str())) << one.what;
        EXPECT_EQ(tree.GetEditControl(), nullptr) << one.what;
        const TreeNotice *end = nullptr;
        // Keeps the last match. The pointer refers into host.seen, so nothing may notify the host
        // until the checks below are done.
        for (const TreeNotice &seen : host.seen) {
            if (seen.code == TVN_ENDLABELEDIT)
                end = &seen;
        }
        ASSERT_NE(end, nullptr) << one.what;
        EXPECT_EQ(end->newItem, notes);
        EXPECT_EQ(end->textNull, one.cancelMark) << one.what;
        if (!one.cancelMark) {
            EXPECT_EQ(end->text, L"Archive") << one.what;
        }
    }
    // While an edit runs its control is a real edit child of the tree, with the label in it.
    CEdit *edit = tree.EditLabel(mail);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit, tree.GetEditControl());
    EXPECT_EQ(::GetParent(edit->m_hWnd), tree.m_hWnd);
    CString text;
    edit->GetWindowText(text);
    EXPECT_EQ(text, CString(L"Mail"));
    edit->LimitText(64);
    EXPECT_EQ(edit->GetLimitText(), 64u);
    // The handle is saved first, since ending the edit destroys its window; TRUE asks for the edit
    // to be cancelled.
    HWND editWindow = edit->m_hWnd;
    EXPECT_TRUE(tree.EndEditLabelNow(TRUE));
    EXPECT_FALSE(::IsWindow(editWindow));
    // An owner that refuses the start: no edit.
    host.answers = {{TVN_BEGINLABELEDIT, 1}};
    EXPECT_EQ(tree.EditLabel(mail), nullptr);
    EXPECT_FALSE(lumarc::mfc::EditTreeLabel(tree.m_hWnd, mail, L"x", true));
}

TEST_F(TreeCtrlTest, APersonsClicksKeysAndDragsNotifyAsTheyWould) {
    Populate();
    ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree.m_hWnd, notes));
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{TVN_SELCHANGING, TVN_SELCHANGED, NM_CLICK}));
    EXPECT_EQ(host.seen[1].action, static_cast<UINT>(TVC_BYMOUSE));
    EXPECT_EQ(::GetFocus(), tree.m_hWnd);

    host.seen.clear();
    // Up moves to the previous visible row: "Mail" is collapsed, so its children are passed over.
    lumarc::mfc::PressKey(tree.m_hWnd, VK_UP);
    EXPECT_EQ(tree.GetSelectedItem(), mail);
    EXPECT_EQ(host.seen.back().action, static_cast<UINT>(TVC_BYKEYBOARD));
    // F1 asks the parent for help, as from any control.
    EXPECT_EQ(host.helpAsked, 0);
    lumarc::mfc::PressKey(tree.m_hWnd, VK_F1);
    EXPECT_EQ(host.helpAsked, 1);

    // A double click toggles a folder with notifications even after its first expansion.
    tree.Expand(mail, TVE_EXPAND);
    // The pair uses up the first-time notifications of a program's expansion, so those seen next
    // come from the double click.
    tree.Expand(mail, TVE_COLLAPSE);
    host.seen.clear();
    ASSERT_TRUE(lumarc::mfc::DoubleClickTreeItem(tree.m_hWnd, mail));
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{NM_CLICK, NM_DBLCLK, TVN_ITEMEXPANDING,
                                               TVN_ITEMEXPANDED, NM_CLICK}));
    EXPECT_NE(tree.GetItemState(mail, TVIS_EXPANDED), 0u);
    lumarc::mfc::PressKey(tree.m_hWnd, VK_RIGHT);
    EXPECT_EQ(tree.GetSelectedItem(), inbox);

    host.seen.clear();
    ASSERT_TRUE(lumarc::mfc::RightClickTreeItem(tree.m_hWnd, sent));
    EXPECT_EQ(host.Codes(), std::vector<UINT>{NM_RCLICK});
    EXPECT_EQ(tree.GetSelectedItem(), inbox) << "a right click does not select";

    host.seen.clear();
    ASSERT_TRUE(lumarc::mfc::DragTreeItem(tree.m_hWnd, sent));
    ASSERT_FALSE(host.seen.empty());
    EXPECT_EQ(host.seen.back().code, TVN_BEGINDRAG);
    EXPECT_EQ(host.seen.back().newItem, sent);
    CRect label;
    tree.GetItemRect(sent, &label, TRUE);
    EXPECT_TRUE(label.PtInRect(host.seen.back().drag));
    tree.SendMessage(WM_LBUTTONUP, 0, 0);
    CImageList *image = tree.CreateDragImage(sent);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetImageCount(), 1);
    // CreateDragImage hands over a list the caller must delete.
    delete image;

    // Hidden items cannot be clicked.
    tree.Expand(mail, TVE_COLLAPSE);
    EXPECT_FALSE(lumarc::mfc::ClickTreeItem(tree.m_hWnd, sent));
}

TEST_F(TreeCtrlTest, TheDragImageShowsWhileEnteredAndEndsWithItsDrag) {
    Populate();
    std::unique_ptr<CImageList> image(tree.CreateDragImage(sent));
    ASSERT_NE(image, nullptr);
    using lumarc::mfc::GetDragImageState;
    // The drag functions are static and act on one current drag, so they fail before BeginDrag has
    // succeeded.
    EXPECT_FALSE(CImageList::DragShowNolock(TRUE)) << "no drag under way";
    EXPECT_FALSE(GetDragImageState().shown);
    // Index 1 is out of range in a list of one; the failed call must not leave a drag half
    // started.
    EXPECT_FALSE(image->BeginDrag(1, CPoint(0, 0))) << "the list holds one picture";
    EXPECT_FALSE(GetDragImageState().dragging);

    ASSERT_TRUE(image->BeginDrag(0, CPoint(0, 0)));
    EXPECT_TRUE(GetDragImageState().dragging);
    // Beginning a drag does not show it; that waits for DragEnter, so dragging and shown are
    // checked apart.
    EXPECT_FALSE(GetDragImageState().shown);
    ASSERT_TRUE(CImageList::DragEnter(&tree, CPoint(5, 6)));
    EXPECT_TRUE(GetDragImageState().shown);
    EXPECT_TRUE(CImageList::DragShowNolock(FALSE));
    EXPECT_FALSE(GetDragImageState().shown);
    // Moving works while the image is hidden, and the new position is kept for when it shows
    // again.
    EXPECT_TRUE(CImageList::DragMove(CPoint(30, 40)));
    EXPECT_EQ(GetDragImageState().position.x, 30);
    EXPECT_EQ(GetDragImageState().position.y, 40);
    EXPECT_TRUE(CImageList::DragShowNolock(TRUE));
    EXPECT_TRUE(GetDragImageState().shown);
    EXPECT_TRUE(CImageList::DragLeave(&tree));
    EXPECT_FALSE(GetDragImageState().shown);
    // Leaving the window hides the image but does not end the drag; EndDrag does.
    EXPECT_TRUE(GetDragImageState().dragging);

    CImageList::EndDrag();
    EXPECT_FALSE(GetDragImageState().dragging);
    EXPECT_FALSE(CImageList::DragShowNolock(TRUE));
    EXPECT_FALSE(CImageList::DragMove(CPoint(1, 1)));
    EXPECT_FALSE(GetDragImageState().shown);
}

TEST_F(TreeCtrlTest, EnsureVisibleScrollsAnItemBelowTheWindowUpToItsLastRow) {
    Populate();
    tree.Expand(mail, TVE_EXPAND);
    // Two rows: "Mail" and "Inbox" show; "Sent" and "Notes" lie below.
    tree.MoveWindow(0, 0, 200, 2 * tree.GetItemHeight());
    EXPECT_FALSE(lumarc::mfc::ClickTreeItem(tree.m_hWnd, notes));
    ASSERT_TRUE(tree.EnsureVisible(notes));
    // Scrolls no further than needed: "Notes" becomes the lower of the two rows, which puts "Sent"
    // first.
    EXPECT_EQ(tree.GetFirstVisibleItem(), sent);
    ASSERT_TRUE(lumarc::mfc::ClickTreeItem(tree.m_hWnd, notes));
    EXPECT_EQ(tree.GetSelectedItem(), notes);
    // Back up to an item above the window: it becomes the first row.
    ASSERT_TRUE(tree.EnsureVisible(mail));
    EXPECT_EQ(tree.GetFirstVisibleItem(), mail);
}

TEST_F(TreeCtrlTest, AHandlerMayDestroyTheTreeWhileItIsTold) {
    Populate();
    host.destroyTreeOn = TVN_SELCHANGED;
    // The tree window dies inside this call, and the helper still has to come back and report the
    // click as done.
    EXPECT_TRUE(lumarc::mfc::ClickTreeItem(tree.m_hWnd, notes));
    EXPECT_FALSE(::IsWindow(tree.m_hWnd));
    // The destruction told the owner of every item; nothing came after.
    std::vector<UINT> codes = host.Codes();
    // Stops the test here if the list is short, since codes[1] would read past its end.
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[1], TVN_SELCHANGED);
    // Mail, Inbox, Sent and Notes. A click normally ends with NM_CLICK, so a TVN_DELETEITEM at the
    // end shows that the tree stopped after its window was gone.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), TVN_DELETEITEM), 4);
    EXPECT_EQ(codes.back(), TVN_DELETEITEM);
}

TEST_F(TreeCtrlTest, NotificationsAreReflectedToTheTreeOrSentToItDirectly) {
    CSelfHandlingTree own;
    ASSERT_TRUE(own.Create(WS_CHILD | WS_VISIBLE, CRect(0, 200, 200, 300), &host, kTreeId + 1));
    HTREEITEM folder =
        own.InsertItem(TVIF_TEXT | TVIF_PARAM, L"folder", 0, 0, 0, 0, 5, TVI_ROOT, TVI_LAST);
    own.InsertItem(L"child", folder);
    host.seen.clear();
    own.Expand(folder, TVE_EXPAND);
    // The tree's reflected handler takes TVN_ITEMEXPANDING; the parent's map never sees it.
    EXPECT_EQ(own.log, std::vector<std::string>{"expanding 5"});
    // The host's OnNotify records first and then lets the base class reflect, so both codes appear
    // although the tree handled the first itself.
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}))
        << "the parent's window still receives the message first";

    // A window that forwards a tree's notifications to the tree itself reaches its own map.
    own.log.clear();
    NMTREEVIEW notice{};
    notice.hdr.hwndFrom = own.m_hWnd;
    notice.hdr.idFrom = kTreeId + 1;
    notice.hdr.code = TVN_SELCHANGED;
    own.SendMessage(WM_NOTIFY, kTreeId + 1, reinterpret_cast<LPARAM>(&notice));
    EXPECT_EQ(own.log, std::vector<std::string>{"selection changed"});
    // own is a local object, so its window goes before it does.
    own.DestroyWindow();
}

// A class cloned from the tree's, with its own procedure in front of the original.
WNDPROC g_original = nullptr;
int g_seenByClone = 0;

LRESULT CALLBACK CloneProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Counts the tree's own message range, 0x100 values from TV_FIRST, leaving out ordinary window
    // messages.
    if (message >= TV_FIRST && message < TV_FIRST + 0x100)
        ++g_seenByClone;
    // A procedure taken from a class has to be called through CallWindowProcW, since the value may
    // be a handle rather than a plain function address.
    return ::CallWindowProcW(g_original, window, message, wParam, lParam);
}

TEST_F(TreeCtrlTest, AClassClonedFromTheTreesWorksThroughCallWindowProc) {
    WNDCLASSW cloned{};
    // Copying the whole class keeps its style and extra window bytes, which the original procedure
    // may depend on.
    ASSERT_TRUE(::GetClassInfoW(nullptr, WC_TREEVIEW, &cloned));
    // Set before the window is created, because the creation messages already pass through
    // CloneProcedure.
    g_original = cloned.lpfnWndProc;
    cloned.lpfnWndProc = &CloneProcedure;
    cloned.lpszClassName = L"ClonedTree";
    cloned.hInstance = AfxGetInstanceHandle();
    ASSERT_NE(::RegisterClassW(&cloned), 0);
    CTreeCtrl clone;
    // Qualified because CTreeCtrl::Create would use the tree's own class name instead of the
    // clone's.
    ASSERT_TRUE(clone.CWnd::Create(L"ClonedTree", nullptr, WS_CHILD | WS_VISIBLE,
                                   CRect(0, 0, 100, 100), &host, kTreeId + 2));
    g_seenByClone = 0;
    HTREEITEM item = clone.InsertItem(L"one");
    clone.InsertItem(L"two", item);
    host.seen.clear();
    EXPECT_TRUE(clone.Expand(item, TVE_EXPAND));
    EXPECT_EQ(clone.GetItemText(clone.GetChildItem(item)), CString(L"two"));
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
    // Two insertions, the expansion and the reads of child and text make at least four tree
    // messages.
    EXPECT_GE(g_seenByClone, 4);
    // A class cannot be unregistered while one of its windows exists.
    clone.DestroyWindow();
    EXPECT_TRUE(::UnregisterClassW(L"ClonedTree", AfxGetInstanceHandle()));
}

} // namespace
