// The workspace tree: the host's entry points (commands and their states, lookups and selection
// by path) and the "wksptree" window class through which a host puts the tree into its own
// dialogs.
#include "CWkspTree.h"

#include "CPBuckets.h"
#include "CPTreeNode.h"
#include "DeskpanesReport.h"

#include <lumarc/mfc/message_map.h>

#include <memory>
#include <vector>

namespace {

constexpr wchar_t kControlClass[] = L"wksptree";
// The mark a modified item's label ends with.
constexpr wchar_t kModifiedMark[] = L" *";

} // namespace

// Builds "wksptree" as a copy of the system tree-view class, so styles, extra bytes and cursor
// stay those of a tree view and only the procedure, instance and name differ. A repeated call
// answers 1 when the name already belongs to WndProcHook, and 0 when another procedure holds it.
int CWkspTree::RegisterControlClass() {
    HINSTANCE instance = AfxGetModuleState()->m_hCurrentInstanceHandle;
    WNDCLASSW registered{};
    if (::GetClassInfoW(instance, kControlClass, &registered))
        return registered.lpfnWndProc == &CWkspTreeExported::WndProcHook ? 1 : 0;
    WNDCLASSW tree{};
    if (!::GetClassInfoW(nullptr, WC_TREEVIEW, &tree))
        return 0;
    // Kept before the class exists: WndProcHook hands this procedure to each window it serves,
    // starting with that window's first message.
    CWkspTreeExported::lpfnSuperEdit = tree.lpfnWndProc;
    tree.lpfnWndProc = &CWkspTreeExported::WndProcHook;
    tree.hInstance = instance;
    tree.lpszClassName = kControlClass;
    return ::RegisterClassW(&tree) != 0 ? 1 : 0;
}

// Runs only for a tree created through the framework. A "wksptree" control in a dialog is created
// by the system and attached later, so it has the styles of its dialog template instead.
BOOL CWkspTree::PreCreateWindow(CREATESTRUCT &cs) {
    cs.style |= WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS;
    return CTreeCtrl::PreCreateWindow(cs);
}

// CWnd::OnCommand is protected; this lets a host pass a command straight to the tree. The
// qualified call skips any override of OnCommand in a derived class.
int CWkspTree::OnCommandPublic(WPARAM wParam, LPARAM lParam) {
    return CWnd::OnCommand(wParam, lParam);
}

// Answers 1 only when the selection moved. From a top-level folder it moves to the root; at the
// root it beeps and brings the root into view.
int CWkspTree::GoUpOneLevel() {
    SetFocus();
    HTREEITEM selected = GetSelectedItem();
    if (selected == nullptr) {
        ::MessageBeep(MB_OK);
        return 0;
    }
    if (selected == m_hRoot) {
        ::MessageBeep(MB_OK);
        EnsureVisible(m_hRoot);
        SelectItem(m_hRoot);
        return 0;
    }
    HTREEITEM parent = GetParentItem(selected);
    EnsureVisible(parent);
    SelectItem(parent);
    return 1;
}

int CWkspTree::CanGoUpOneLevel() { return GetSelectedItem() != m_hRoot ? 1 : 0; }

int CWkspTree::CanRunSelectedItem() {
    HTREEITEM selected = GetSelectedItem();
    return selected == nullptr || !IsFolder(selected) ? 1 : 0;
}

// IsEditable decides by kind: an item answers for itself, while a folder needs its own mastership
// and a writable parent. A top-level folder, having only the root above it, is asked in place of
// the parent. Cut and delete share this answer.
int CWkspTree::CanEditSelectedItem() {
    HTREEITEM selected = GetSelectedItem();
    if (selected == nullptr || selected == m_hRoot)
        return 0;
    return OnBucketEditable();
}

int CWkspTree::CanCutSelectedItem() { return CanEditSelectedItem(); }

int CWkspTree::CanDeleteSelectedItem() { return CanEditSelectedItem(); }

int CWkspTree::OnBucketEditable() { return IsEditable(GetSelectedItem()); }

int CWkspTree::CanCopySelectedItem() { return GetSelectedItem() != m_hRoot ? 1 : 0; }

// Only a folder takes a paste, and what counts is whether that folder itself is writable, not its
// parent as for editing.
int CWkspTree::CanPasteSelectedItem() {
    HTREEITEM selected = GetSelectedItem();
    if (selected == nullptr || selected == m_hRoot || !IsFolder(selected))
        return 0;
    return IsWritable(selected) ? 1 : 0;
}

// Answers 0 only when the root or one of the two top-level folders is selected and the point, in
// client coordinates, lies strictly inside its label. With a label from x 40 to 100, x = 40 still
// gives 1.
int CWkspTree::CanRenameSelectedItem(CPoint point) {
    HTREEITEM selected = GetSelectedItem();
    if (selected == nullptr ||
        (selected != m_hRoot && selected != m_hPublicFolder && selected != m_hPersonalFolder))
        return 1;
    UINT flags = 0;
    CRect label;
    // HitTest also answers for the icon and the button, so the label's own rectangle (TRUE asks
    // for the text only) narrows the test.
    if (HitTest(point, &flags) != selected || !GetItemRect(selected, &label, TRUE))
        return 1;
    const bool inside = point.x > label.left && point.x < label.right && point.y > label.top &&
                        point.y < label.bottom;
    return inside ? 0 : 1;
}

// InitTree sets m_bFarlinkEnabled only when the session has more than one replica; with a single
// one there is no other site to move to.
int CWkspTree::CanChangeMastership() {
    HTREEITEM selected = GetSelectedItem();
    if (selected == nullptr || selected == m_hRoot || !m_bFarlinkEnabled)
        return 0;
    CPTreeNode *node = NodeOf(selected);
    return node != nullptr ? node->HasMastership() : 0;
}

// The path starts below the start entry, whose own name is not part of it. For "A\BC" the first
// pass takes "A" (separator at 1) and continues from 2; the second finds no separator and takes
// "BC". Names are compared with case, and the first matching sibling wins.
HTREEITEM CWkspTree::PathName2HTREEITEM(CString path, HTREEITEM start) {
    // Every name of the path must match, one level each, and the path must end at an entry
    // without children: a folder that holds entries (or has not been read) is not found by its
    // path, a longer path never ends at a leaf on the way.
    if (start == nullptr)
        return nullptr;
    HTREEITEM entry = start;
    int from = 0;
    for (;;) {
        const int separator = path.Find(L'\\', from);
        const CString name = separator < 0 ? path.Mid(from) : path.Mid(from, separator - from);
        HTREEITEM match = nullptr;
        for (HTREEITEM child = GetChildItem(entry); child != nullptr;
             child = GetNextSiblingItem(child)) {
            const CString label = GetItemText(child);
            // A modified item shows as "Name *", yet hosts may pass the plain name, so both forms
            // match.
            if (label == name || label == name + kModifiedMark) {
                match = child;
                break;
            }
        }
        if (match == nullptr)
            return nullptr;
        entry = match;
        if (separator < 0)
            return GetChildItem(entry) != nullptr ? nullptr : entry;
        from = separator + 1;
    }
}

// 0 stands for an unmodified item as well as for a path that leads to no item; SetItemModified
// does tell a missing item apart.
int CWkspTree::IsItemModified(CString path) {
    CPTreeNode *node = NodeOf(PathName2HTREEITEM(path, m_hRoot));
    return node != nullptr ? node->IsModified() : 0;
}

int CWkspTree::SetItemModified(CString path, int modified) {
    CPTreeNode *node = NodeOf(PathName2HTREEITEM(path, m_hRoot));
    if (node == nullptr)
        return 0;
    node->SetModified(modified);
    return 1;
}

int CWkspTree::IsItemModifiable(CString path) {
    return IsEditable(PathName2HTREEITEM(path, m_hRoot));
}

// Looks among the entries already in the tree first and goes to the store only when addIfMissing
// is set. A folder that has children is not matched by its path, so it too takes the way through
// the store.
int CWkspTree::WkspSelectItem(CString path, int addIfMissing) {
    path.Trim();
    if (HTREEITEM entry = PathName2HTREEITEM(path, m_hRoot)) {
        EnsureVisible(entry);
        SelectItem(entry);
        return 1;
    }
    // Here 1 means that nothing failed, not that an entry was selected: the selection stays as it
    // was.
    if (!addIfMissing)
        return 1;
    AdSessionPtr session = GetSession();
    if (!session)
        return 0;
    const long id = CPBuckets(session).FindBucketNamed(path);
    if (id == 0)
        return 0;
    HTREEITEM entry = OpenStoredPlace(id);
    if (entry == nullptr)
        return 0;
    EnsureVisible(entry);
    SelectItem(entry);
    return 1;
}

// Opens the tree level by level down to a stored item and returns its entry, or null. With folders
// {10, 20} and id 30, level 1 reads 10 and finds 20; level 2 reads 20, is past the end of the
// list, and so looks for 30 and returns it.
HTREEITEM CWkspTree::OpenStoredPlace(long id) {
    // The folders that hold the item, its top-level folder first.
    std::vector<long> folders = DeskpanesReported<std::vector<long>>([&] {
        std::vector<long> chain;
        AdBucketPtr item = CPBuckets(GetSession()).LookupBucket(id);
        if (!item)
            return chain;
        // Parents come innermost first, so each goes in at the front. The item itself is not in
        // the chain; an item without a parent leaves it empty and ends the search.
        for (AdBucketPtr parent = item->GetParent(); parent; parent = parent->GetParent())
            chain.insert(chain.begin(), parent->GetDbId());
        return chain;
    });
    if (folders.empty())
        return nullptr;
    HTREEITEM entry = nullptr;
    // Only these two folders are starting points; a chain that begins elsewhere leaves entry null
    // and the loop below is never entered.
    for (HTREEITEM top : {m_hPersonalFolder, m_hPublicFolder}) {
        CPTreeNode *node = NodeOf(top);
        if (node != nullptr && node->GetBucketID() == folders.front())
            entry = top;
    }
    for (size_t level = 1; entry != nullptr; ++level) {
        // Reading a folder may remove its entry when its item has gone meanwhile.
        if (!ExpandDirectory(entry) || NodeOf(entry) == nullptr)
            return nullptr;
        Expand(entry, TVE_EXPAND);
        const long wanted = level < folders.size() ? folders[level] : id;
        // Looks at direct children only (no descent), which is why the folder has to be read
        // before this.
        HTREEITEM child = NodeExists(entry, wanted, 0);
        if (level >= folders.size())
            return child;
        entry = child;
    }
    return nullptr;
}

CString CWkspTree::GetSelectedItemFullPathName() {
    HTREEITEM selected = GetSelectedItem();
    if (selected == nullptr || selected == m_hRoot)
        return CString();
    CPTreeNode *node = NodeOf(selected);
    return node != nullptr ? node->MakeFullPathName() : CString();
}

ITEMKIND CWkspTree::GetSelectedItemKind() {
    // Without a selection the host is told what the root would give: a folder.
    HTREEITEM selected = GetSelectedItem();
    CPTreeNode *node = selected == m_hRoot ? nullptr : NodeOf(selected);
    return node != nullptr ? KindOf(node) : ITEMKIND_FOLDER;
}

int CWkspTree::IsPublicBucket(AdBucketPtr bucket) { return CPBuckets::IsPublicBucket(bucket); }

// --- "wksptree" windows ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWkspTreeExported, CWkspTree)

BEGIN_MESSAGE_MAP(CWkspTreeExported, CWkspTree)
ON_WM_NCCREATE()
END_MESSAGE_MAP()

WNDPROC CWkspTreeExported::lpfnSuperEdit = nullptr;

// The class procedure of "wksptree": it makes the tree object for a new window, attaches it and
// then replaces itself as the window's procedure, so an attached window does not come back here.
LRESULT CALLBACK CWkspTreeExported::WndProcHook(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    // The window's first message: from here on the framework's procedure serves it, passing
    // what the tree leaves to the tree-view class's own procedure.
    auto tree = std::make_unique<CWkspTreeExported>();
    // When attaching fails, the unique_ptr frees the object and the window goes on as a plain tree
    // view for this message.
    if (!tree->Attach(window))
        return ::CallWindowProcW(lpfnSuperEdit, window, message, wParam, lParam);
    // Must be set before the framework handles a message, since its default handling calls this
    // procedure.
    tree->m_pfnSuper = lpfnSuperEdit;
    tree.release(); // the window owns it now; PostNcDestroy frees it
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxGetAfxWndProc()));
    // The new procedure only gets later messages, so the current one is passed on by hand.
    return ::CallWindowProcW(AfxGetAfxWndProc(), window, message, wParam, lParam);
}

BOOL CWkspTreeExported::OnNcCreate(LPCREATESTRUCT createStruct) {
    return CWkspTree::OnNcCreate(createStruct);
}

// The framework's last call for a window, made once it is detached. The object must therefore come
// from new, as in WndProcHook, and nothing may use it afterwards.
void CWkspTreeExported::PostNcDestroy() { delete this; }
