// The built-in "SysTreeView32" window procedure: a tree of items kept in the window's control
// data, answering the TVM_* messages and telling its parent what happens through WM_NOTIFY.
// Item handles are never reused, so a handle kept past its item's deletion is refused rather than
// reaching another item. Rows have fixed metrics, so hit tests and item rectangles are exact.
#include "view_support.h"
#include "window_manager.h"

#include <commctrl.h>
#include <lumarc/text.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumarc::mfc::wm {

namespace {

// Painting aside, every row position, hit test and scroll computation here divides or multiplies
// by this height, so rows cannot differ in height.
constexpr int kItemHeight = 16;
constexpr int kIndent = 19;
constexpr int kIconWidth = 16;
constexpr int kLabelMargin = 2;

// The parent and children pointers do not own anything; TreeData::items does. A top-level item's
// parent is the root item, not null, and walks up the tree rely on the root alone having a null
// parent.
struct TreeItem {
    HTREEITEM handle = nullptr;
    TreeItem *parent = nullptr;
    std::vector<TreeItem *> children;
    std::wstring text;
    // When set, text is kept empty and FillText asks the owner for the text each time it is
    // wanted.
    bool textCallback = false;
    int image = 0;
    int selectedImage = 0;
    UINT state = 0;
    // Unset until the program gives a value; then what it gave, I_CHILDRENCALLBACK included.
    bool childrenGiven = false;
    int childrenCount = 0;
    LPARAM data = 0;
};

// The map owns the items, while root is a sentinel outside it with a null handle, so it is neither
// counted nor found by ItemOf. The caret, drop target, first row and edited item are kept as
// handles rather than pointers, so that one whose item has gone looks up as null instead of
// dangling.
struct TreeData {
    std::map<HTREEITEM, std::unique_ptr<TreeItem>> items;
    TreeItem root;
    // Starts at 1, so a null handle never names an item, and only counts upward.
    ULONG_PTR nextHandle = 1;
    HTREEITEM caret = nullptr;
    HTREEITEM dropHilite = nullptr;
    HTREEITEM firstVisible = nullptr;
    HIMAGELIST images[3] = {};
    HWND edit = nullptr;
    HTREEITEM editItem = nullptr;
    WNDPROC editProcedure = nullptr;
    bool destroying = false;
    // The item a pressed left button may start dragging, and where it was pressed.
    HTREEITEM dragCandidate = nullptr;
    POINT pressedAt{};
};

// The window's control data holds the tree by a shared pointer, and every call into the
// procedure holds it too: a handler that destroys the tree while told of something leaves the
// call that told it with its state still alive.
struct TreeHolder : WindowControlData {
    std::shared_ptr<TreeData> data = std::make_shared<TreeData>();
};

// Returns a copy of the shared pointer; the caller must keep it in a local for as long as it uses
// the tree, since a notification may destroy the window and its holder.
std::shared_ptr<TreeData> TreeDataOf(HWND window) {
    auto *holder = GetWindowControlData<TreeHolder>(window);
    return holder != nullptr ? holder->data : nullptr;
}

// Null for a null, deleted or unknown handle. Code that has sent a notification calls this again
// with a saved handle, because the handler may have deleted the item behind the pointer.
TreeItem *ItemOf(TreeData &data, HTREEITEM handle) {
    auto it = data.items.find(handle);
    return it == data.items.end() ? nullptr : it->second.get();
}

// The item as notifications describe it; the text points into the item and is valid while it is.
TVITEMW DescribeItem(const TreeItem *item) {
    // No item, such as the old selection when there was none, is described by an all-zero
    // structure with an empty mask.
    TVITEMW described{};
    if (item == nullptr)
        return described;
    described.mask =
        TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    described.hItem = item->handle;
    described.state = item->state;
    described.stateMask = 0xFFFF;
    described.pszText = const_cast<LPWSTR>(item->text.c_str());
    described.cchTextMax = static_cast<int>(item->text.size() + 1);
    described.iImage = item->image;
    described.iSelectedImage = item->selectedImage;
    described.lParam = item->data;
    return described;
}

// Both descriptions point into the live items, so they must still exist when this is called. The
// parent's answer is returned; for the notifications that ask before acting, callers take nonzero
// as a refusal.
LRESULT NotifyTree(HWND tree, UINT code, UINT action, const TreeItem *oldItem,
                   const TreeItem *newItem, POINT drag = {0, 0}) {
    NMTREEVIEWW notice{};
    notice.action = action;
    notice.itemOld = DescribeItem(oldItem);
    notice.itemNew = DescribeItem(newItem);
    notice.ptDrag = drag;
    return Notify(tree, code, notice.hdr);
}

// An item counts as its own ancestor, which lets deletion treat the item and everything below it
// with one test. A null item has no ancestors.
bool IsAncestor(const TreeItem *ancestor, const TreeItem *item) {
    for (const TreeItem *walk = item; walk != nullptr; walk = walk->parent) {
        if (walk == ancestor)
            return true;
    }
    return false;
}

// Counts parents short of the root, whose own parent is null: a top-level item has depth 0, its
// child 1.
int Depth(const TreeItem *item) {
    int depth = 0;
    for (const TreeItem *walk = item->parent; walk != nullptr && walk->parent != nullptr;
         walk = walk->parent)
        ++depth;
    return depth;
}

// Appends rows in display order, each item directly before its own descendants, and leaves out
// whatever lies under a collapsed item. It ignores scrolling, which Rows applies afterwards.
void CollectVisible(const TreeItem &parent, std::vector<TreeItem *> &rows) {
    for (TreeItem *child : parent.children) {
        rows.push_back(child);
        if (child->state & TVIS_EXPANDED)
            CollectVisible(*child, rows);
    }
}

// The rows as shown, from the first visible one.
std::vector<TreeItem *> Rows(TreeData &data) {
    std::vector<TreeItem *> rows;
    CollectVisible(data.root, rows);
    // With no first visible item, or one now hidden under a collapsed parent, the search fails and
    // the rows start from the top of the tree.
    TreeItem *first = ItemOf(data, data.firstVisible);
    auto start = std::find(rows.begin(), rows.end(), first);
    if (start != rows.end())
        rows.erase(rows.begin(), start);
    return rows;
}

struct ItemGeometry {
    RECT row{};
    int buttonLeft = 0;
    int iconLeft = 0;
    int labelLeft = 0;
    int labelRight = 0;
};

// The row index counts from the first shown row, as RowOf gives it. For a child of a top-level
// item with TVS_LINESATROOT, depth 1 gives level 2: the button starts at 19, the icon at 38, and
// the label at 54 with a normal image list or 38 without. Without that style a top-level button
// would start at -19, so it cannot be hit.
ItemGeometry GeometryOf(HWND tree, TreeData &data, const TreeItem *item, int rowIndex) {
    ItemGeometry geometry;
    RECT client{};
    ::GetClientRect(tree, &client);
    int level = Depth(item) + ((StyleOf(tree) & TVS_LINESATROOT) ? 1 : 0);
    geometry.row = {0, rowIndex * kItemHeight, client.right, (rowIndex + 1) * kItemHeight};
    geometry.buttonLeft = (level - 1) * kIndent;
    geometry.iconLeft = level * kIndent;
    geometry.labelLeft = geometry.iconLeft + (data.images[TVSIL_NORMAL] ? kIconWidth : 0);
    geometry.labelRight =
        geometry.labelLeft + 2 * kLabelMargin + kCharWidth * static_cast<int>(item->text.size());
    return geometry;
}

// Gives -1 for an item under a collapsed parent or scrolled off the top. Rows below the client
// area still have an index, which may exceed what fits.
int RowOf(TreeData &data, const TreeItem *item) {
    std::vector<TreeItem *> rows = Rows(data);
    auto it = std::find(rows.begin(), rows.end(), item);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// What the program said wins over the actual children. I_CHILDRENCALLBACK is nonzero, so such an
// item counts as having children without asking the owner.
bool HasChildren(const TreeItem &item) {
    if (item.childrenGiven)
        return item.childrenCount != 0;
    return !item.children.empty();
}

LRESULT HitTestItem(HWND tree, TreeData &data, TVHITTESTINFO &info) {
    info.hItem = nullptr;
    RECT client{};
    ::GetClientRect(tree, &client);
    info.flags = 0;
    if (info.pt.x < 0)
        info.flags |= TVHT_TOLEFT;
    if (info.pt.x >= client.right)
        info.flags |= TVHT_TORIGHT;
    if (info.pt.y < 0)
        info.flags |= TVHT_ABOVE;
    if (info.pt.y >= client.bottom)
        info.flags |= TVHT_BELOW;
    // A point outside the client area hits no item, and its flags may combine, such as above and
    // to the left.
    if (info.flags != 0)
        return 0;
    std::vector<TreeItem *> rows = Rows(data);
    // The y coordinate is not negative here, so the cast cannot wrap. A y of 35 falls in row 2.
    size_t row = static_cast<size_t>(info.pt.y / kItemHeight);
    if (row >= rows.size()) {
        info.flags = TVHT_NOWHERE;
        return 0;
    }
    TreeItem *item = rows[row];
    ItemGeometry geometry = GeometryOf(tree, data, item, static_cast<int>(row));
    info.hItem = item->handle;
    int x = info.pt.x;
    // The zones are tested from left to right, each by its right limit. The place of a button
    // counts as plain indent when the style is missing or the item has no children.
    if (x < geometry.iconLeft) {
        bool onButton =
            x >= geometry.buttonLeft && (StyleOf(tree) & TVS_HASBUTTONS) && HasChildren(*item);
        info.flags = onButton ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (x < geometry.labelLeft) {
        info.flags = TVHT_ONITEMICON;
    } else if (x < geometry.labelRight) {
        info.flags = TVHT_ONITEMLABEL;
    } else {
        info.flags = TVHT_ONITEMRIGHT;
    }
    return reinterpret_cast<LRESULT>(item->handle);
}

// Declared early because Expand and SelectCaret call each other: collapsing may move the
// selection, and selecting expands the parents. EndEdit is likewise needed by DeleteItem before
// its definition.
BOOL SelectCaret(HWND tree, TreeData &data, TreeItem *item, UINT action);
BOOL EndEdit(HWND tree, TreeData &data, bool cancel);

// Expands or collapses as asked. A program's expansion notifies only until the item has been
// expanded once; a person's always does. Collapsing by a program never notifies.
BOOL Expand(HWND tree, TreeData &data, TreeItem *item, UINT code, bool byUser) {
    if (item == nullptr)
        return FALSE;
    // TVE_TOGGLE is the collapse and expand bits together, so it also serves as the mask that
    // strips modifiers such as TVE_COLLAPSERESET from the action.
    UINT action = code & TVE_TOGGLE;
    if (action == TVE_TOGGLE)
        action = (item->state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
    if (action == TVE_EXPAND) {
        // An item whose program announced children may have none yet and still goes on, so that
        // the owner can insert them while handling TVN_ITEMEXPANDING.
        if (!HasChildren(*item) && item->children.empty())
            return FALSE;
        if (item->state & TVIS_EXPANDED)
            return TRUE;
        bool notify = byUser || !(item->state & TVIS_EXPANDEDONCE);
        HTREEITEM handle = item->handle;
        if (notify && NotifyTree(tree, TVN_ITEMEXPANDING, TVE_EXPAND, nullptr, item) != 0)
            return FALSE;
        // The handler may have deleted the item, so it is looked up again by the handle saved
        // before the notification.
        item = ItemOf(data, handle);
        if (item == nullptr)
            return FALSE;
        // TVIS_EXPANDEDONCE is what silences later expansions by a program. Both bits are set
        // before TVN_ITEMEXPANDED, so its handler sees the item already open.
        item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
        if (notify)
            NotifyTree(tree, TVN_ITEMEXPANDED, TVE_EXPAND, nullptr, item);
        return TRUE;
    }
    if (action != TVE_COLLAPSE)
        return FALSE;
    HTREEITEM handle = item->handle;
    // Kept because the bit is cleared below, yet the closing notification still depends on it.
    // Collapsing an item that was not expanded succeeds without telling anyone.
    bool wasExpanded = (item->state & TVIS_EXPANDED) != 0;
    if (byUser && wasExpanded &&
        NotifyTree(tree, TVN_ITEMEXPANDING, TVE_COLLAPSE, nullptr, item) != 0)
        return FALSE;
    item = ItemOf(data, handle);
    if (item == nullptr)
        return FALSE;
    item->state &= ~TVIS_EXPANDED;
    // The selection cannot stay hidden inside a collapsed item.
    TreeItem *caret = ItemOf(data, data.caret);
    if (caret != nullptr && caret != item && IsAncestor(item, caret))
        SelectCaret(tree, data, item, byUser ? TVC_BYMOUSE : TVC_UNKNOWN);
    // A reset also deletes the children, one message at a time, and looks the item up after each
    // because deletion runs the owner's handlers. Clearing TVIS_EXPANDEDONCE then makes the next
    // expansion by a program notify again, so the owner can refill the item.
    if (code & TVE_COLLAPSERESET) {
        while (item != nullptr && !item->children.empty()) {
            ::SendMessageW(tree, TVM_DELETEITEM, 0,
                           reinterpret_cast<LPARAM>(item->children.front()->handle));
            item = ItemOf(data, handle);
        }
        if (item != nullptr)
            item->state &= ~TVIS_EXPANDEDONCE;
    }
    if (byUser && wasExpanded && item != nullptr)
        NotifyTree(tree, TVN_ITEMEXPANDED, TVE_COLLAPSE, nullptr, item);
    return TRUE;
}

// Ancestors are gathered from the inside out and expanded from the outside in. Handles are kept
// rather than pointers, since a handler run by one expansion may delete the others; Expand ignores
// an ancestor that has gone. The item itself is not expanded.
void ExpandAncestors(HWND tree, TreeData &data, HTREEITEM handle) {
    TreeItem *item = ItemOf(data, handle);
    std::vector<HTREEITEM> ancestors;
    for (TreeItem *walk = item != nullptr ? item->parent : nullptr;
         walk != nullptr && walk->parent != nullptr; walk = walk->parent)
        ancestors.push_back(walk->handle);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        Expand(tree, data, ItemOf(data, *it), TVE_EXPAND, false);
}

// Moves the caret with TVN_SELCHANGING (which may refuse) and TVN_SELCHANGED.
BOOL SelectCaret(HWND tree, TreeData &data, TreeItem *item, UINT action) {
    // A null item clears the selection. Selecting what is already selected succeeds without
    // notifications.
    TreeItem *old = ItemOf(data, data.caret);
    if (item == old)
        return TRUE;
    if (NotifyTree(tree, TVN_SELCHANGING, action, old, item) != 0)
        return FALSE;
    HTREEITEM newHandle = item != nullptr ? item->handle : nullptr;
    // Both items are looked up again, as the handler of TVN_SELCHANGING may have deleted either or
    // moved the caret. The state bits and caret change before TVN_SELCHANGED goes out, so its
    // handler reads the new selection.
    old = ItemOf(data, data.caret);
    item = ItemOf(data, newHandle);
    if (old != nullptr)
        old->state &= ~TVIS_SELECTED;
    if (item != nullptr)
        item->state |= TVIS_SELECTED;
    data.caret = newHandle;
    NotifyTree(tree, TVN_SELCHANGED, action, old, item);
    // As Win32 does, the new selection is shown afterwards, its parents expanding.
    if (ItemOf(data, newHandle) != nullptr)
        ExpandAncestors(tree, data, newHandle);
    return TRUE;
}

// Tells of the children before their parent. Nothing is freed at this stage: Forget does that
// after the telling, so a handler can still ask about the item it is told of.
void TellDeleted(HWND tree, TreeItem *item) {
    for (TreeItem *child : item->children)
        TellDeleted(tree, child);
    NotifyTree(tree, TVN_DELETEITEM, TVC_UNKNOWN, item, nullptr);
}

// Frees the item and its whole subtree, clearing the handles that pointed at them. Children go
// first because erasing the item destroys its child list. It leaves the parent's list alone, so
// the caller must take the item out of there.
void Forget(TreeData &data, TreeItem *item) {
    for (TreeItem *child : item->children)
        Forget(data, child);
    if (data.dropHilite == item->handle)
        data.dropHilite = nullptr;
    if (data.firstVisible == item->handle)
        data.firstVisible = nullptr;
    if (data.caret == item->handle)
        data.caret = nullptr;
    data.items.erase(item->handle);
}

BOOL DeleteItem(HWND tree, TreeData &data, HTREEITEM handle) {
    if (handle == nullptr || handle == TVI_ROOT) {
        if (data.edit != nullptr)
            EndEdit(tree, data, true);
        // Clearing the whole tree drops the selection without TVN_SELCHANGING or TVN_SELCHANGED;
        // the owner hears just of the deletions.
        data.caret = nullptr;
        std::vector<TreeItem *> top = data.root.children;
        for (TreeItem *item : top)
            TellDeleted(tree, item);
        for (TreeItem *item : top)
            Forget(data, item);
        data.root.children.clear();
        return TRUE;
    }
    TreeItem *item = ItemOf(data, handle);
    if (item == nullptr)
        return FALSE;
    // An edit inside the doomed subtree is cancelled while its item still exists, so
    // TVN_ENDLABELEDIT can describe it. The handler may delete things too, which is why the item
    // is looked up again below.
    if (data.editItem != nullptr && IsAncestor(item, ItemOf(data, data.editItem)))
        EndEdit(tree, data, true);
    // As Win32 does, the selection leaves the doomed subtree first, so that handlers of the
    // selection change meet live items only.
    TreeItem *caret = ItemOf(data, data.caret);
    item = ItemOf(data, handle);
    if (item == nullptr)
        return FALSE;
    // The selection goes to the next sibling, else the previous one, else the parent. Among A, B
    // and C, deleting B selects C and deleting C selects B. An only child passes it to its parent,
    // and a lone top-level item leaves nothing selected.
    if (caret != nullptr && IsAncestor(item, caret)) {
        std::vector<TreeItem *> &siblings = item->parent->children;
        auto self = std::find(siblings.begin(), siblings.end(), item);
        TreeItem *next = nullptr;
        if (self + 1 != siblings.end())
            next = *(self + 1);
        else if (self != siblings.begin())
            next = *(self - 1);
        else if (item->parent->parent != nullptr)
            next = item->parent;
        SelectCaret(tree, data, next, TVC_UNKNOWN);
        // Gone already means a handler deleted it during the selection change, so the request has
        // been met and the answer is TRUE.
        item = ItemOf(data, handle);
        if (item == nullptr)
            return TRUE;
        caret = ItemOf(data, data.caret);
        // The owner may have refused the change, or moved the caret back inside. Deletion goes
        // ahead regardless, so the selection is then removed without asking.
        if (caret != nullptr && IsAncestor(item, caret)) {
            caret->state &= ~TVIS_SELECTED;
            data.caret = nullptr;
        }
    }
    TellDeleted(tree, item);
    item = ItemOf(data, handle);
    if (item == nullptr)
        return TRUE;
    std::vector<TreeItem *> &siblings = item->parent->children;
    // The item leaves its parent's list before Forget frees it; otherwise the list would hold a
    // dangling pointer.
    siblings.erase(std::find(siblings.begin(), siblings.end(), item));
    Forget(data, item);
    return TRUE;
}

// Changes just the fields named in the mask, and serves both insertion and TVM_SETITEM. It sends
// no notifications, even when the state bits change.
void ApplyItem(TreeItem &item, const TVITEMW &given) {
    if (given.mask & TVIF_TEXT) {
        // LPSTR_TEXTCALLBACKW is a marker and not a string, so it must be recognised before the
        // pointer is read as text. Giving a real text later clears the callback.
        item.textCallback = given.pszText == LPSTR_TEXTCALLBACKW;
        item.text = item.textCallback || given.pszText == nullptr ? L"" : given.pszText;
    }
    if (given.mask & TVIF_IMAGE)
        item.image = given.iImage;
    if (given.mask & TVIF_SELECTEDIMAGE)
        item.selectedImage = given.iSelectedImage;
    // Bits outside stateMask keep their value: a state of 0x02 given 0x20 with mask 0x20 becomes
    // 0x22.
    if (given.mask & TVIF_STATE)
        item.state = (item.state & ~given.stateMask) | (given.state & given.stateMask);
    if (given.mask & TVIF_CHILDREN) {
        item.childrenGiven = true;
        item.childrenCount = given.cChildren;
    }
    if (given.mask & TVIF_PARAM)
        item.data = given.lParam;
}

// Both sorted insertion and the default sort compare by this key, so they order items alike.
std::wstring Folded(const std::wstring &text) { return text::FoldCase(text); }

LRESULT InsertItem(TreeData &data, const TVINSERTSTRUCTW &insert) {
    TreeItem *parent = &data.root;
    if (insert.hParent != nullptr && insert.hParent != TVI_ROOT) {
        // A parent that no longer exists makes the insertion fail with 0, before a handle is
        // spent.
        parent = ItemOf(data, insert.hParent);
        if (parent == nullptr)
            return 0;
    }
    auto made = std::make_unique<TreeItem>();
    made->handle = reinterpret_cast<HTREEITEM>(data.nextHandle++);
    made->parent = parent;
    ApplyItem(*made, insert.item);
    // Selection and expansion are the control's to give.
    made->state &= ~(TVIS_SELECTED | TVIS_EXPANDEDONCE);
    std::vector<TreeItem *> &siblings = parent->children;
    // The end is the default place, and stays so for TVI_LAST, a null hInsertAfter, or an item
    // that is not a child of this parent.
    auto where = siblings.end();
    HTREEITEM after = insert.hInsertAfter;
    if (after == TVI_FIRST) {
        where = siblings.begin();
    } else if (after == TVI_SORT) {
        // The place is before the first sibling with a greater key, so an equal text goes after
        // those already there. This gives a sorted list as long as the siblings were sorted
        // before.
        std::wstring key = Folded(made->text);
        where = std::find_if(siblings.begin(), siblings.end(),
                             [&](const TreeItem *sibling) { return Folded(sibling->text) > key; });
    } else if (after != TVI_LAST && after != nullptr && after != TVI_ROOT) {
        TreeItem *previous = ItemOf(data, after);
        auto found = std::find(siblings.begin(), siblings.end(), previous);
        if (found != siblings.end())
            where = found + 1;
    }
    TreeItem *item = made.get();
    // The parent's list gets the bare pointer and the map takes ownership. Moving the unique_ptr
    // leaves the item at the same address, so the pointer in the list stays good.
    siblings.insert(where, item);
    data.items.emplace(item->handle, std::move(made));
    return reinterpret_cast<LRESULT>(item->handle);
}

// Does nothing when the caller gave no buffer or no room, so the terminator below always has a
// place.
void FillText(HWND tree, TreeItem &item, TVITEMW &asked) {
    if (asked.pszText == nullptr || asked.cchTextMax <= 0)
        return;
    std::wstring text = item.text;
    if (item.textCallback) {
        NMTVDISPINFOW info{};
        // Zero-filled, so an owner that writes nothing yields an empty text. The owner may fill
        // this buffer or point pszText at a string of its own; either is copied, and nothing is
        // stored in the item.
        std::vector<wchar_t> buffer(static_cast<size_t>(asked.cchTextMax), L'\0');
        info.item = DescribeItem(&item);
        info.item.mask = TVIF_TEXT;
        info.item.pszText = buffer.data();
        info.item.cchTextMax = asked.cchTextMax;
        Notify(tree, TVN_GETDISPINFO, info.hdr);
        text = info.item.pszText != nullptr ? info.item.pszText : L"";
    }
    // One character is reserved for the terminator: room for 4 turns "hello" into "hel".
    size_t count = std::min(text.size(), static_cast<size_t>(asked.cchTextMax - 1));
    std::copy_n(text.begin(), count, asked.pszText);
    asked.pszText[count] = L'\0';
}

LRESULT GetItem(HWND tree, TreeData &data, TVITEMW &asked) {
    TreeItem *item = ItemOf(data, asked.hItem);
    if (item == nullptr)
        return FALSE;
    if (asked.mask & TVIF_TEXT)
        FillText(tree, *item, asked);
    if (asked.mask & TVIF_IMAGE)
        asked.iImage = item->image;
    if (asked.mask & TVIF_SELECTEDIMAGE)
        asked.iSelectedImage = item->selectedImage;
    // A stateMask of zero is taken to ask for all of the low 16 bits.
    if (asked.mask & TVIF_STATE)
        asked.state = item->state & (asked.stateMask != 0 ? asked.stateMask : 0xFFFFu);
    if (asked.mask & TVIF_PARAM)
        asked.lParam = item->data;
    if (asked.mask & TVIF_CHILDREN) {
        if (item->childrenGiven && item->childrenCount == I_CHILDRENCALLBACK) {
            // The owner decides whether a button is shown: ask it.
            NMTVDISPINFOW info{};
            info.item = DescribeItem(item);
            info.item.mask = TVIF_CHILDREN;
            info.item.cChildren = 0;
            Notify(tree, TVN_GETDISPINFO, info.hdr);
            asked.cChildren = info.item.cChildren;
        } else {
            // Without a count from the program the answer is 0 or 1, saying whether there are
            // children rather than how many.
            asked.cChildren = item->childrenGiven ? item->childrenCount
                                                  : static_cast<int>(!item->children.empty());
        }
    }
    return TRUE;
}

// Gives null past either end of the list, and for a missing item.
TreeItem *Sibling(TreeItem *item, int step) {
    if (item == nullptr || item->parent == nullptr)
        return nullptr;
    std::vector<TreeItem *> &siblings = item->parent->children;
    auto self = std::find(siblings.begin(), siblings.end(), item);
    long index = static_cast<long>(self - siblings.begin()) + step;
    if (index < 0 || index >= static_cast<long>(siblings.size()))
        return nullptr;
    return siblings[static_cast<size_t>(index)];
}

TreeItem *NextTreeItem(TreeData &data, UINT code, HTREEITEM from) {
    TreeItem *item = ItemOf(data, from);
    switch (code) {
    case TVGN_ROOT:
        return data.root.children.empty() ? nullptr : data.root.children.front();
    case TVGN_NEXT:
        return Sibling(item, 1);
    case TVGN_PREVIOUS:
        return Sibling(item, -1);
    // The root item is internal, so a top-level item answers that it has no parent.
    case TVGN_PARENT:
        return item != nullptr && item->parent != &data.root ? item->parent : nullptr;
    case TVGN_CHILD: {
        // Null and TVI_ROOT both mean the top level here, while a handle to a deleted item yields
        // no child.
        TreeItem *parent = from == nullptr || from == TVI_ROOT ? &data.root : item;
        return parent != nullptr && !parent->children.empty() ? parent->children.front() : nullptr;
    }
    case TVGN_CARET:
        return ItemOf(data, data.caret);
    case TVGN_DROPHILITE:
        return ItemOf(data, data.dropHilite);
    case TVGN_FIRSTVISIBLE: {
        std::vector<TreeItem *> rows = Rows(data);
        return rows.empty() ? nullptr : rows.front();
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        std::vector<TreeItem *> rows;
        // Walks all the expanded rows rather than those from Rows, so the previous item can be one
        // scrolled off the top. An item hidden under a collapsed parent has no visible neighbours.
        CollectVisible(data.root, rows);
        auto self = std::find(rows.begin(), rows.end(), item);
        if (self == rows.end())
            return nullptr;
        if (code == TVGN_NEXTVISIBLE)
            return self + 1 == rows.end() ? nullptr : *(self + 1);
        return self == rows.begin() ? nullptr : *(self - 1);
    }
    default:
        return nullptr;
    }
}

// Reorders the child pointers, so handles, selection and expansion are untouched. The sort is
// stable: items that compare equal keep their order. A given compare function receives the items'
// data values, not their texts; without one the folded texts decide.
void SortChildren(TreeItem &parent, bool recurse, PFNTVCOMPARE compare, LPARAM sortParam) {
    std::stable_sort(parent.children.begin(), parent.children.end(),
                     [&](const TreeItem *a, const TreeItem *b) {
                         if (compare != nullptr)
                             return compare(a->data, b->data, sortParam) < 0;
                         return Folded(a->text) < Folded(b->text);
                     });
    if (recurse) {
        for (TreeItem *child : parent.children)
            SortChildren(*child, true, compare, sortParam);
    }
}

// ---- Label editing ----

LRESULT CALLBACK LabelEditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND tree = ::GetParent(edit);
    // The local copy keeps the tree's state alive while EndEdit destroys this edit, or a handler
    // destroys the tree itself.
    std::shared_ptr<TreeData> data = tree != nullptr ? TreeDataOf(tree) : nullptr;
    // Only the edit now recorded in the tree is served here; any other window with this procedure
    // gets the default handling.
    WNDPROC original = data != nullptr && data->edit == edit ? data->editProcedure : nullptr;
    if (original == nullptr)
        return ::DefWindowProcW(edit, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        // Enter and Escape end the edit instead of pressing a dialog's buttons.
        return DLGC_WANTALLKEYS | ::CallWindowProcW(original, edit, message, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            // The edit is destroyed inside this call, so the key must not be passed on to its
            // original procedure afterwards.
            EndEdit(tree, *data, wParam == VK_ESCAPE);
            return 0;
        }
        break;
    case WM_KILLFOCUS:
        // Leaving the edit, for example by clicking elsewhere, offers the text for keeping just as
        // Enter does.
        EndEdit(tree, *data, false);
        return 0;
    default:
        break;
    }
    return ::CallWindowProcW(original, edit, message, wParam, lParam);
}

LRESULT BeginEdit(HWND tree, TreeData &data, HTREEITEM handle) {
    // An edit already open is ended first and its text offered. The owner's handlers run then, so
    // the item is looked up after this and not before.
    if (data.edit != nullptr)
        EndEdit(tree, data, false);
    TreeItem *item = ItemOf(data, handle);
    if (item == nullptr)
        return 0;
    // The edit exists (hidden) while the owner is asked, so the owner can reach it with
    // TVM_GETEDITCONTROL to limit or change its text before the person types.
    int row = std::max(RowOf(data, item), 0);
    // An item that is not among the rows gave -1, which was raised to 0, so its edit is placed in
    // the first row.
    ItemGeometry geometry = GeometryOf(tree, data, item, row);
    HWND edit = ::CreateWindowExW(
        0, L"Edit", item->text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, geometry.labelLeft,
        geometry.row.top, std::max(geometry.labelRight - geometry.labelLeft, 40), kItemHeight, tree,
        nullptr, nullptr, nullptr);
    if (edit == nullptr)
        return 0;
    // LabelEditProcedure recognises its edit by these fields, and passes messages on to the
    // procedure that SetWindowLongPtrW returns as the previous one.
    data.edit = edit;
    data.editItem = handle;
    data.editProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LabelEditProcedure)));
    NMTVDISPINFOW info{};
    info.item = DescribeItem(item);
    LRESULT refused = Notify(tree, TVN_BEGINLABELEDIT, info.hdr);
    // Besides refusing, the owner may have deleted the item or ended this edit while being asked.
    // The fields are cleared only if they still name this edit, since they could by now belong to
    // a newer one.
    if (refused != 0 || ItemOf(data, handle) == nullptr || data.edit != edit) {
        if (data.edit == edit) {
            data.edit = nullptr;
            data.editItem = nullptr;
        }
        if (::IsWindow(edit))
            ::DestroyWindow(edit);
        return 0;
    }
    ::ShowWindow(edit, SW_SHOW);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    ::SetFocus(edit);
    return reinterpret_cast<LRESULT>(edit);
}

// Ends the edit: the owner sees the new text (or NULL when cancelled) and a nonzero answer keeps
// it. The edit is forgotten before anyone is told, so an end reached again while telling is void.
BOOL EndEdit(HWND tree, TreeData &data, bool cancel) {
    HWND edit = data.edit;
    if (edit == nullptr)
        return FALSE;
    HTREEITEM handle = data.editItem;
    int length = ::GetWindowTextLengthW(edit);
    // One character longer than the text for the terminator that GetWindowTextW writes; the resize
    // below takes it off again.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(data.editProcedure));
    // The edit's own procedure is already back in place, so the WM_KILLFOCUS caused by destroying
    // it does not come back to LabelEditProcedure.
    data.edit = nullptr;
    data.editItem = nullptr;
    data.editProcedure = nullptr;
    TreeItem *item = ItemOf(data, handle);
    if (item != nullptr) {
        NMTVDISPINFOW info{};
        info.item = DescribeItem(item);
        info.item.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_PARAM;
        // Points at the local copy, which is what the item receives, so a correction the owner
        // writes there in place is kept.
        info.item.pszText = cancel ? nullptr : text.data();
        info.item.cchTextMax = cancel ? 0 : length + 1;
        LRESULT keep = Notify(tree, TVN_ENDLABELEDIT, info.hdr);
        // The owner may have deleted the item while answering, so it is looked up before its text
        // is changed.
        item = ItemOf(data, handle);
        if (!cancel && keep != 0 && item != nullptr)
            item->text = text;
    }
    if (::IsWindow(edit))
        ::DestroyWindow(edit);
    // Destroying a focused edit leaves no window with the focus, and the tree takes it back. If
    // the person has moved to another window, the focus stays there.
    if (::IsWindow(tree) && ::GetFocus() == nullptr)
        ::SetFocus(tree);
    return TRUE;
}

// ---- A person's mouse and keys ----

void NotifyPlain(HWND tree, UINT code) {
    NMHDR header{};
    Notify(tree, code, header);
}

void TreeButtonDown(HWND tree, TreeData &data, LPARAM lParam) {
    TVHITTESTINFO hit{};
    hit.pt = PointOf(lParam);
    // Tested before the edit ends, because the handlers that run then may change the rows. The
    // person clicked what was shown at that moment, and the handle still tells whether it exists.
    HitTestItem(tree, data, hit);
    if (data.edit != nullptr)
        EndEdit(tree, data, false);
    if (hit.hItem == nullptr)
        return;
    // The button expands or collapses without selecting the item or starting a drag.
    if (hit.flags & TVHT_ONITEMBUTTON) {
        Expand(tree, data, ItemOf(data, hit.hItem), TVE_TOGGLE, true);
        return;
    }
    if (hit.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT))
        SelectCaret(tree, data, ItemOf(data, hit.hItem), TVC_BYMOUSE);
    // A drag can start from the icon or the label, but not from the indent or the space to the
    // right, which merely select.
    if (hit.flags & TVHT_ONITEM) {
        data.dragCandidate = hit.hItem;
        data.pressedAt = hit.pt;
    }
}

void MouseMove(HWND tree, TreeData &data, WPARAM keys, LPARAM lParam) {
    TreeItem *item = ItemOf(data, data.dragCandidate);
    // A released button, or a candidate deleted since the press, ends the chance of a drag.
    if (!(keys & MK_LBUTTON) || item == nullptr) {
        data.dragCandidate = nullptr;
        return;
    }
    POINT point = PointOf(lParam);
    // Either axis is enough to start. With a threshold of 4 both ways, moving 3 across and 2 down
    // does nothing, while 4 across begins the drag.
    if (std::abs(point.x - data.pressedAt.x) < ::GetSystemMetrics(SM_CXDRAG) &&
        std::abs(point.y - data.pressedAt.y) < ::GetSystemMetrics(SM_CYDRAG))
        return;
    // Cleared before the owner is told, so one press starts at most one drag, even if more moves
    // arrive while the handler runs.
    data.dragCandidate = nullptr;
    if (!(StyleOf(tree) & TVS_DISABLEDRAGDROP))
        NotifyTree(tree, TVN_BEGINDRAG, TVC_BYMOUSE, nullptr, item, data.pressedAt);
}

void TreeKeyDown(HWND tree, TreeData &data, UINT key) {
    NMTVKEYDOWN notice{};
    notice.wVKey = static_cast<WORD>(key);
    // The owner hears of the key first, and the caret and rows are read afterwards, so they
    // reflect whatever its handler changed.
    Notify(tree, TVN_KEYDOWN, notice.hdr);
    TreeItem *caret = ItemOf(data, data.caret);
    std::vector<TreeItem *> rows;
    CollectVisible(data.root, rows);
    auto self = std::find(rows.begin(), rows.end(), caret);
    TreeItem *target = nullptr;
    switch (key) {
    case VK_UP:
        // Without a selected row Up does nothing, whereas Down starts at the first row.
        target = self != rows.end() && self != rows.begin() ? *(self - 1) : nullptr;
        break;
    case VK_DOWN:
        if (self == rows.end())
            target = rows.empty() ? nullptr : rows.front();
        else if (self + 1 != rows.end())
            target = *(self + 1);
        break;
    case VK_HOME:
        target = rows.empty() ? nullptr : rows.front();
        break;
    case VK_END:
        target = rows.empty() ? nullptr : rows.back();
        break;
    case VK_LEFT:
        // Left closes an open item first; pressed again, or on a closed item, it moves to the
        // parent. A closed top-level item has nowhere to go.
        if (caret != nullptr && (caret->state & TVIS_EXPANDED))
            Expand(tree, data, caret, TVE_COLLAPSE, true);
        else if (caret != nullptr && caret->parent != &data.root)
            target = caret->parent;
        break;
    case VK_RIGHT:
        // Right opens a closed item and leaves the selection there; a second press enters its
        // first child.
        if (caret != nullptr && !(caret->state & TVIS_EXPANDED))
            Expand(tree, data, caret, TVE_EXPAND, true);
        else if (caret != nullptr && !caret->children.empty())
            target = caret->children.front();
        break;
    case VK_F2:
        if (caret != nullptr && (StyleOf(tree) & TVS_EDITLABELS))
            BeginEdit(tree, data, caret->handle);
        break;
    case VK_RETURN:
        NotifyPlain(tree, NM_RETURN);
        break;
    default:
        break;
    }
    if (target != nullptr)
        SelectCaret(tree, data, target, TVC_BYKEYBOARD);
}

LRESULT CALLBACK TreeViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<TreeData> data = TreeDataOf(window);
    if (message == WM_NCCREATE) {
        SetWindowControlData(window, std::make_unique<TreeHolder>());
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    // Messages before WM_NCCREATE find no tree and get the default handling.
    if (data == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_DESTROY:
        // The owner frees what its items' data point to when told of their deletion.
        if (!data->destroying) {
            // Set before the deletions, whose handlers could bring about another WM_DESTROY, so
            // the items are not told of twice.
            data->destroying = true;
            DeleteItem(window, *data, TVI_ROOT);
        }
        return 0;
    case TVM_INSERTITEMW:
        return lParam == 0 ? 0 : InsertItem(*data, *reinterpret_cast<TVINSERTSTRUCTW *>(lParam));
    case TVM_DELETEITEM:
        return DeleteItem(window, *data, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND:
        return Expand(window, *data, ItemOf(*data, reinterpret_cast<HTREEITEM>(lParam)),
                      static_cast<UINT>(wParam), false);
    case TVM_GETITEMRECT: {
        auto *rect = reinterpret_cast<RECT *>(lParam);
        if (rect == nullptr)
            return FALSE;
        // The caller passes the item's handle in the memory that receives the rectangle, so it
        // must be read before the rectangle is written.
        TreeItem *item = ItemOf(*data, *reinterpret_cast<HTREEITEM *>(lParam));
        int row = item != nullptr ? RowOf(*data, item) : -1;
        if (row < 0)
            return FALSE;
        ItemGeometry geometry = GeometryOf(window, *data, item, row);
        *rect = geometry.row;
        if (wParam != 0) {
            rect->left = geometry.labelLeft;
            rect->right = geometry.labelRight;
        }
        return TRUE;
    }
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(data->items.size());
    case TVM_GETINDENT:
        return kIndent;
    case TVM_GETITEMHEIGHT:
        return kItemHeight;
    case TVM_GETVISIBLECOUNT: {
        RECT client{};
        ::GetClientRect(window, &client);
        // Counts whole rows: a height of 100 holds 6.
        return client.bottom / kItemHeight;
    }
    case TVM_GETIMAGELIST:
        return wParam < 3 ? reinterpret_cast<LRESULT>(data->images[wParam]) : 0;
    case TVM_SETIMAGELIST:
        return SwapImageList(data->images, wParam, lParam);
    case TVM_GETNEXTITEM: {
        TreeItem *item =
            NextTreeItem(*data, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam));
        return item != nullptr ? reinterpret_cast<LRESULT>(item->handle) : 0;
    }
    case TVM_SELECTITEM: {
        auto handle = reinterpret_cast<HTREEITEM>(lParam);
        TreeItem *item = ItemOf(*data, handle);
        // Null is a valid request to clear the choice, while a handle to a deleted item is
        // refused.
        if (handle != nullptr && item == nullptr)
            return FALSE;
        switch (wParam) {
        case TVGN_CARET:
            return SelectCaret(window, *data, item, TVC_UNKNOWN);
        case TVGN_DROPHILITE:
            if (TreeItem *old = ItemOf(*data, data->dropHilite))
                old->state &= ~TVIS_DROPHILITED;
            if (item != nullptr)
                item->state |= TVIS_DROPHILITED;
            data->dropHilite = handle;
            return TRUE;
        case TVGN_FIRSTVISIBLE:
            // The parents are expanded first because Rows ignores a first item that is hidden, and
            // would start from the top.
            ExpandAncestors(window, *data, handle);
            data->firstVisible = handle;
            return TRUE;
        default:
            return FALSE;
        }
    }
    case TVM_ENSUREVISIBLE: {
        auto handle = reinterpret_cast<HTREEITEM>(lParam);
        if (ItemOf(*data, handle) == nullptr)
            return FALSE;
        ExpandAncestors(window, *data, handle);
        // Expanding the parents may have notified the owner, so the item could be gone by now.
        TreeItem *item = ItemOf(*data, handle);
        if (item == nullptr)
            return TRUE;
        RECT client{};
        ::GetClientRect(window, &client);
        // At least one row, so a window too short for a whole row still scrolls to the item
        // itself.
        const int shown = std::max(1, static_cast<int>(client.bottom / kItemHeight));
        const int row = RowOf(*data, item);
        if (row < 0) {
            data->firstVisible = handle;
        } else if (row >= shown) {
            // Scrolled down just far enough that the item is the last whole row.
            std::vector<TreeItem *> all;
            CollectVisible(data->root, all);
            const auto index =
                static_cast<int>(std::find(all.begin(), all.end(), item) - all.begin());
            // With 5 rows shown and the item at index 12, the first becomes 12 + 1 - 5 = 8, so
            // rows 8 to 12 show.
            data->firstVisible = all[static_cast<size_t>(std::max(0, index + 1 - shown))]->handle;
        }
        return TRUE;
    }
    case TVM_GETITEMW:
        return lParam == 0 ? FALSE : GetItem(window, *data, *reinterpret_cast<TVITEMW *>(lParam));
    case TVM_SETITEMW: {
        auto *given = reinterpret_cast<TVITEMW *>(lParam);
        TreeItem *item = given != nullptr ? ItemOf(*data, given->hItem) : nullptr;
        if (item == nullptr)
            return FALSE;
        ApplyItem(*item, *given);
        return TRUE;
    }
    case TVM_EDITLABELW:
        return BeginEdit(window, *data, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_ENDEDITLABELNOW:
        // A nonzero wParam cancels the edit; zero offers its text to the owner.
        return EndEdit(window, *data, wParam != 0);
    case TVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(data->edit);
    case TVM_HITTEST:
        return lParam == 0 ? 0
                           : HitTestItem(window, *data, *reinterpret_cast<TVHITTESTINFO *>(lParam));
    case TVM_CREATEDRAGIMAGE:
        // Headless, a drag image is an image list of one picture; the wrapper records the call.
        return reinterpret_cast<LRESULT>(::ImageList_Create(kIconWidth, kItemHeight, 0, 1, 0));
    case TVM_SORTCHILDREN: {
        auto handle = reinterpret_cast<HTREEITEM>(lParam);
        TreeItem *parent =
            handle == nullptr || handle == TVI_ROOT ? &data->root : ItemOf(*data, handle);
        if (parent == nullptr)
            return FALSE;
        SortChildren(*parent, wParam != 0, nullptr, 0);
        return TRUE;
    }
    case TVM_SORTCHILDRENCB: {
        auto *sort = reinterpret_cast<TVSORTCB *>(lParam);
        if (sort == nullptr || sort->lpfnCompare == nullptr)
            return FALSE;
        TreeItem *parent = sort->hParent == nullptr || sort->hParent == TVI_ROOT
                               ? &data->root
                               : ItemOf(*data, sort->hParent);
        if (parent == nullptr)
            return FALSE;
        SortChildren(*parent, wParam != 0, sort->lpfnCompare, sort->lParam);
        return TRUE;
    }
    // Taking the focus sends WM_KILLFOCUS to an open label edit, which ends it before the click is
    // examined.
    case WM_LBUTTONDOWN:
        ::SetFocus(window);
        TreeButtonDown(window, *data, lParam);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(window, *data, wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
        data->dragCandidate = nullptr;
        NotifyPlain(window, NM_CLICK);
        return 0;
    case WM_LBUTTONDBLCLK: {
        // The handler may close the window, for instance by accepting a dialog, and the hit test
        // must not run on it then.
        if (NotifyPlain(window, NM_DBLCLK), !::IsWindow(window))
            return 0;
        TVHITTESTINFO hit{};
        hit.pt = PointOf(lParam);
        if (HitTestItem(window, *data, hit) != 0 && (hit.flags & TVHT_ONITEM))
            Expand(window, *data, ItemOf(*data, hit.hItem), TVE_TOGGLE, true);
        return 0;
    }
    case WM_RBUTTONDOWN:
        return 0;
    case WM_RBUTTONUP: {
        NMHDR header{};
        // A nonzero answer means the owner dealt with the click, so no context menu is requested.
        if (Notify(window, NM_RCLICK, header) == 0 && ::IsWindow(window))
            RequestContextMenu(window, PointOf(lParam));
        return 0;
    }
    case WM_KEYDOWN:
        TreeKeyDown(window, *data, static_cast<UINT>(wParam));
        // F1 is help in any window: the default handling sends WM_HELP up to the dialog.
        if (wParam == VK_F1 && ::IsWindow(window))
            return ::DefWindowProcW(window, message, wParam, lParam);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

WNDPROC TreeViewWindowProcedure() { return &TreeViewProcedure; }

} // namespace lumarc::mfc::wm
