// The item picker's tree and its entries (see CDisplayWkspTree.h).
#include "CDisplayWkspTree.h"

#include "CPBuckets.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "WorkspaceImages.h"

#include <AdBucketMgr.h>
#include <AdEntityDef.h>
#include <AdStringUtil.h>
#include <AdWorkspaceFunctions.h>

#include <unordered_map>
#include <unordered_set>

namespace {

// The placeholder child that gives an unread folder its expand button.
constexpr wchar_t kPlaceholderLabel[] = L"Child Node";

// The picker kind of an item type (folders and other types: 0).
int KindOfType(int type) {
    // A result of 0 means the picker does not offer the type as a leaf. ExpandDirectory handles
    // folders before it asks, so they never depend on this value.
    switch (type) {
    case AD_BUCKET_TYPE_QUERY:
        return CDisplayWkspTree::GRID_QUERIES;
    case AD_BUCKET_TYPE_CHART:
        return CDisplayWkspTree::CHARTS;
    case AD_BUCKET_TYPE_REPORT:
        return CDisplayWkspTree::REPORTS;
    case AD_BUCKET_TYPE_REPORT_FORMAT:
        return CDisplayWkspTree::REPORT_FORMATS;
    default:
        return 0;
    }
}

// Whether the picture is one of a chart's.
bool IsChartImage(int image) { return deskpanes::ImageItemType(image) == AD_BUCKET_TYPE_CHART; }

// What the sort callback needs beyond the two entries: the tree for labels and the owners of
// folder items, read once per sort.
struct SortContext {
    // One context serves one sort. SortFolder fills in the tree and the user id, and the owners
    // gather as the callback asks for them.
    CDisplayWkspTree *tree = nullptr;
    long userId = 0;
    std::unordered_map<long, long> owners;

    // The owner of the item, or -1 when it cannot be read.
    long OwnerOf(long id) {
        // A sort compares the same folder many times, so its owner is looked up once and then
        // taken from the map. A failed lookup is kept too, as -1, and is not tried again during
        // this sort.
        auto found = owners.find(id);
        if (found != owners.end())
            return found->second;
        AdBucketPtr item = DeskpanesSilent<AdBucketPtr>(
            [&] { return GetWorkspaceMgr(tree->GetSession())->LookupBucket(id); });
        long owner = item ? item->GetUserId() : -1;
        owners.emplace(id, owner);
        return owner;
    }
};

} // namespace

// --- Entries -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPDisplayTreeNode, CCmdTarget)
IMPLEMENT_DYNAMIC(CPDisplayTreeFolder, CPDisplayTreeNode)

CDisplayWkspTree *CPDisplayTreeNode::m_pWorkspaceTree = nullptr;

CPDisplayTreeNode::CPDisplayTreeNode(long bucketId) : m_bucketId(bucketId) {}

CPDisplayTreeNode::~CPDisplayTreeNode() = default;

// The entry's own tree comes first. The shared pointer, which InitTree sets to the tree filled
// last, serves only entries that were never given one.
CDisplayWkspTree *CPDisplayTreeNode::Tree() const {
    return m_pTree != nullptr ? m_pTree : m_pWorkspaceTree;
}

void CPDisplayTreeNode::SetItem(HTREEITEM item) { m_hItem = item; }

int CPDisplayTreeNode::HasMastership() { return m_mastership; }

void CPDisplayTreeNode::SetMastership(int mastership) { m_mastership = mastership; }

// An entry shown in a tree answers with its label, without asking the store.
// RemoveVanishedChildren depends on this: it compares the label with the stored name to notice a
// rename. Without a window or item the store is asked, and m_name is the last resort.
CString CPDisplayTreeNode::GetName() {
    CDisplayWkspTree *tree = Tree();
    if (m_hItem != nullptr && tree != nullptr && tree->GetSafeHwnd() != nullptr)
        return tree->GetItemText(m_hItem);
    if (m_bucketId == 0 || tree == nullptr || !tree->GetSession())
        return m_name;
    AdBucketPtr item = CPBuckets(tree->GetSession()).LookupBucket(m_bucketId);
    return item ? item->GetName() : m_name;
}

// Joins the labels from the top-level folder down with backslashes and leaves out the tree's root
// entry, so C inside B inside A gives "A\B\C". An entry that is not in a live tree gives its bare
// name.
CString CPDisplayTreeNode::MakeFullPathName() {
    CDisplayWkspTree *tree = Tree();
    CString path = GetName();
    if (tree == nullptr || tree->GetSafeHwnd() == nullptr || m_hItem == nullptr)
        return path;
    HTREEITEM root = tree->GetRootEntry();
    for (HTREEITEM up = tree->GetParentItem(m_hItem); up != nullptr && up != root;
         up = tree->GetParentItem(up))
        path = tree->GetItemText(up) + L"\\" + path;
    return path;
}

// Two conditions must hold: the folder asked is writable and the entry itself has mastership. For
// an entry deeper down the folder asked is its parent.
int CPDisplayTreeNode::IsEditable() {
    CDisplayWkspTree *tree = Tree();
    if (tree == nullptr || tree->GetSafeHwnd() == nullptr || m_hItem == nullptr)
        return 0;
    HTREEITEM parent = tree->GetParentItem(m_hItem);
    // A top-level folder has no folder above it to ask: it answers for itself.
    HTREEITEM asked = parent == tree->GetRootEntry() ? m_hItem : parent;
    return tree->IsEntryWritable(asked) && HasMastership() ? 1 : 0;
}

CPDisplayTreeFolder::CPDisplayTreeFolder(long bucketId, int writable)
    : CPDisplayTreeNode(bucketId), m_writable(writable) {
    m_loaded = 0;
}

CPDisplayTreeFolder::~CPDisplayTreeFolder() = default;

// Asks the store on each call and does not use the flag kept in the entry, so a changed right is
// seen at once, at the cost of a lookup.
int CPDisplayTreeFolder::IsWritable() {
    CDisplayWkspTree *tree = Tree();
    if (tree == nullptr || !tree->GetSession())
        return 0;
    return CPBuckets(tree->GetSession()).IsFolderWritable(m_bucketId) ? 1 : 0;
}

// --- The tree ----------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CDisplayWkspTree, CTreeCtrl)

BEGIN_MESSAGE_MAP(CDisplayWkspTree, CTreeCtrl)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDED, OnItemExpanded)
ON_NOTIFY_REFLECT_EX(NM_DBLCLK, OnDoubleClick)
END_MESSAGE_MAP()

CDisplayWkspTree::CDisplayWkspTree() = default;

CDisplayWkspTree::CDisplayWkspTree(AdEntityDef *recordType, Kinds_to_Show kinds)
    : m_kinds(kinds), m_recordType(recordType) {}

CDisplayWkspTree::~CDisplayWkspTree() {
    // A window still alive here gets its destruction only after this object has become a
    // plain CWnd, so the entries are freed now.
    if (GetSafeHwnd() != nullptr)
        EmptyTree();
    if (CPDisplayTreeNode::m_pWorkspaceTree == this)
        CPDisplayTreeNode::m_pWorkspaceTree = nullptr;
}

int CDisplayWkspTree::OnCreate(LPCREATESTRUCT createStruct) {
    if (CTreeCtrl::OnCreate(createStruct) == -1)
        return -1;
    // Created as a window of its own (a bound dialog control never gets here): it fills itself.
    LoadBitmaps();
    InitTree(1);
    return 0;
}

// The entries are freed before the base call, while the window can still be walked. The shared
// tree pointer is cleared only if it is this tree, so another open picker keeps its own.
void CDisplayWkspTree::OnDestroy() {
    EmptyTree();
    if (CPDisplayTreeNode::m_pWorkspaceTree == this)
        CPDisplayTreeNode::m_pWorkspaceTree = nullptr;
    CTreeCtrl::OnDestroy();
}

// The images are loaded once and set again on later calls. The control does not own the list it is
// given, so m_images must live as long as the window.
void CDisplayWkspTree::LoadBitmaps() {
    if (m_images.GetSafeHandle() == nullptr && !deskpanes::LoadItemImages(m_images))
        return;
    SetImageList(&m_images, TVSIL_NORMAL);
}

// The item data holds the entry object. The root and the placeholder children are inserted with 0
// and so give null, which other methods use to recognize them.
CPDisplayTreeNode *CDisplayWkspTree::NodeOf(HTREEITEM item) const {
    if (item == nullptr || GetSafeHwnd() == nullptr)
        return nullptr;
    return reinterpret_cast<CPDisplayTreeNode *>(GetItemData(item));
}

// Goes by the picture and not by the entry's class, so a folder must always carry one of the two
// folder images. The root counts as a folder whatever it shows.
BOOL CDisplayWkspTree::IsFolderEntry(HTREEITEM item) const {
    if (item == nullptr)
        return FALSE;
    if (item == m_hRoot)
        return TRUE;
    int image = 0;
    int selected = 0;
    GetItemImage(item, image, selected);
    return image == IMAGE_OPEN_FOLDER || image == IMAGE_CLOSED_FOLDER;
}

// A folder answers for itself and a leaf for the folder that holds it. The root is never writable,
// and an entry whose parent is no folder gives 0.
int CDisplayWkspTree::IsEntryWritable(HTREEITEM item) const {
    if (item == nullptr || item == m_hRoot)
        return 0;
    CPDisplayTreeNode *node = NodeOf(item);
    if (auto *folder = DYNAMIC_DOWNCAST(CPDisplayTreeFolder, node))
        return folder->IsWritable();
    HTREEITEM parent = GetParentItem(item);
    auto *folder = DYNAMIC_DOWNCAST(CPDisplayTreeFolder, NodeOf(parent));
    return folder != nullptr ? folder->IsWritable() : 0;
}

// Fills an empty control: the root first, then the public and personal top folders, then the sort.
// The shared tree pointer is set before any entry is made. Without a session only the root
// appears.
void CDisplayWkspTree::InitTree(int openPersonal) {
    CPDisplayTreeNode::m_pWorkspaceTree = this;
    CString rootLabel;
    if (!rootLabel.LoadString(IDS_PICKER_ROOT) || rootLabel.IsEmpty())
        rootLabel = L"Root";
    // The root is inserted already expanded and with 0 as its data, so NodeOf gives null for it
    // and no entry object has to be freed.
    m_hRoot = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM,
                         rootLabel, IMAGE_OPEN_FOLDER, IMAGE_OPEN_FOLDER, TVIS_EXPANDED,
                         TVIS_EXPANDED, 0, TVI_ROOT, TVI_FIRST);
    if (m_hRoot == nullptr || !m_session)
        return;

    HTREEITEM publicFolder = LoadTopFolder(0, GetPublicFolderNameFromResource());
    // Owner 0 selects the public folders in the call above, so a user id of 0 must not be passed
    // on: it would list them a second time under the personal label.
    long userId = DeskpanesReported<long>([&] { return CPBuckets(m_session).GetUserID(); });
    HTREEITEM personalFolder =
        userId != 0 ? LoadTopFolder(userId, GetPersonalFolderNameFromResource()) : nullptr;
    SortFolder(m_hRoot);

    if (HTREEITEM first = GetChildItem(m_hRoot)) {
        if (HTREEITEM firstChild = GetChildItem(first)) {
            EnsureVisible(firstChild);
        } else {
            EnsureVisible(first);
            SelectItem(first);
        }
    }
    if (!openPersonal)
        return;
    // A positive result counts the stored items, including those the filter leaves out, so a
    // visible child is checked for separately. If the personal folder has nothing to show, the
    // public one is tried.
    if (personalFolder != nullptr && ExpandDirectory(personalFolder) > 0 &&
        GetChildItem(personalFolder) != nullptr) {
        EnsureVisible(GetChildItem(personalFolder));
        return;
    }
    if (publicFolder != nullptr && ExpandDirectory(publicFolder) > 0 &&
        GetChildItem(publicFolder) != nullptr)
        EnsureVisible(GetChildItem(publicFolder));
}

// Shows the owner's top-level folders under the given label, not under their stored names. If
// several are found, each gets an entry and the last one added is returned.
HTREEITEM CDisplayWkspTree::LoadTopFolder(long owner, const CString &label) {
    return DeskpanesReported<HTREEITEM>([&]() -> HTREEITEM {
        CDWordArray ids;
        GetBucketIds(m_session, owner, AdBucketPtr(), AD_BUCKET_TYPE_FOLDER, nullptr, ids);
        // An owner without a top-level folder gets one made here, so merely opening the picker can
        // write to the store.
        if (ids.GetSize() == 0) {
            AdBucketPtr made = BuildBucket(m_session, owner, label, AD_BUCKET_TYPE_FOLDER, 0,
                                           AdBucketPtr(), nullptr, nullptr, 0);
            ids.Add(static_cast<DWORD>(made->GetDbId()));
        }
        HTREEITEM added = nullptr;
        for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
            long id = static_cast<long>(ids[i]);
            AdBucketPtr item = GetBucket(m_session, id);
            int mastered = item && item->IsMasteredHere() ? 1 : 0;
            added = AddFolder(m_hRoot, id, label, TVI_SORT, 0, mastered, 1);
        }
        return added;
    });
}

// The entry object is owned by the tree item from the moment of insertion and is freed later by
// FreeNodes or DeleteNode. If the insertion fails no item holds it, so it is deleted here.
HTREEITEM CDisplayWkspTree::AddFolder(HTREEITEM parent, long id, const CString &label,
                                      HTREEITEM after, int readOnly, int mastered,
                                      int placeholder) {
    auto *folder = new CPDisplayTreeFolder(id, readOnly ? 0 : 1);
    folder->SetMastership(mastered);
    folder->SetTree(this);
    HTREEITEM entry = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, label,
                                 IMAGE_CLOSED_FOLDER, IMAGE_CLOSED_FOLDER, 0, 0,
                                 reinterpret_cast<LPARAM>(folder), parent, after);
    if (entry == nullptr) {
        delete folder;
        return nullptr;
    }
    folder->SetItem(entry);
    // Replaces the value derived from readOnly with the store's answer. It has to follow SetTree
    // and the insertion, because IsEntryWritable finds the folder through the item's data and the
    // session through its tree.
    folder->SetWritableFlag(IsEntryWritable(entry));
    if (placeholder)
        InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, kPlaceholderLabel, 0,
                   0, 0, 0, 0, entry, TVI_LAST);
    return entry;
}

// Works as AddFolder does, ownership included, but adds no placeholder, so a leaf has no expand
// button. An empty name is shown as "unknown", since a blank row could not be recognized.
HTREEITEM CDisplayWkspTree::AddLeaf(HTREEITEM parent, long id, const CString &label, int image,
                                    int mastered) {
    auto *leaf = new CPDisplayTreeNode(id);
    leaf->SetMastership(mastered);
    leaf->SetTree(this);
    HTREEITEM entry = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                                 label.IsEmpty() ? CString(L"unknown") : label, image, image, 0, 0,
                                 reinterpret_cast<LPARAM>(leaf), parent, TVI_LAST);
    if (entry == nullptr) {
        delete leaf;
        return nullptr;
    }
    leaf->SetItem(entry);
    return entry;
}

// The first read replaces the placeholder with the folder's items; later reads only bring the
// entries up to date. The result is 0 for a leaf or a failed listing, 1 for the root or a folder
// that has gone, and otherwise the number of stored items, which may be more than are shown.
int CDisplayWkspTree::ExpandDirectory(HTREEITEM item) {
    if (item == nullptr || item == m_hRoot)
        return 1;
    auto *folder = DYNAMIC_DOWNCAST(CPDisplayTreeFolder, NodeOf(item));
    if (folder == nullptr)
        return 0;
    CPBuckets buckets(m_session);
    AdBucketPtr folderItem = buckets.GetBucket(folder->GetBucketID());
    // A folder no longer in the store is removed from the tree, so the item handle must not be
    // used after this.
    if (!folderItem) {
        DeleteNode(item);
        return 1;
    }
    const int writable = IsEntryWritable(item);

    const bool firstRead = !folder->IsLoaded();
    std::unordered_set<long> shown;
    if (firstRead) {
        folder->SetLoaded(1);
        // Only the placeholder is there before the first read.
        while (HTREEITEM child = GetChildItem(item)) {
            // The placeholder has no entry object. The loop stops at the first child that has one,
            // so a real entry is never deleted without being freed.
            if (NodeOf(child) != nullptr)
                break;
            DeleteItem(child);
        }
    } else {
        // Vanished and renamed entries go first and the ids still shown are collected after that.
        // Otherwise a renamed item would count as shown and would not be added under its new name.
        RemoveVanishedChildren(item);
        for (HTREEITEM child = GetChildItem(item); child != nullptr;
             child = GetNextSiblingItem(child))
            if (CPDisplayTreeNode *node = NodeOf(child))
                shown.insert(node->GetBucketID());
    }

    CDWordArray ids;
    if (!buckets.ListFolderItems(folderItem, ids))
        return 0;
    // The start-up list is read once for the whole folder.
    const std::unordered_set<long> startUp = buckets.StartUpIdSet();

    for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
        long id = static_cast<long>(ids[i]);
        // On a later read only new items are added: with 5 and 7 shown and 5, 7 and 9 stored, just
        // 9 gets an entry. The entries already there keep their own children.
        if (shown.count(id) != 0)
            continue;
        AdBucketPtr child = buckets.GetBucket(id);
        if (!child)
            continue;
        const int mastered = child->IsMasteredHere() ? 1 : 0;
        const int type = child->GetType();
        if (type == AD_BUCKET_TYPE_FOLDER) {
            AddFolder(item, id, child->GetName(), TVI_LAST, writable ? 0 : 1, mastered, 1);
            continue;
        }
        const int kind = KindOfType(type);
        // Types the picker does not know have kind 0 and are dropped before the filter, which
        // would let any kind through when all are shown.
        if (kind == 0 || !FilterBuckets(child, kind))
            continue;
        AddLeaf(item, id, child->GetName(),
                deskpanes::ItemImage(type, mastered != 0, startUp.count(id) != 0), mastered);
    }
    SortFolder(item);
    return static_cast<int>(ids.GetSize());
}

void CDisplayWkspTree::RemoveVanishedChildren(HTREEITEM folder) {
    CPBuckets buckets(m_session);
    HTREEITEM child = GetChildItem(folder);
    while (child != nullptr) {
        // The next sibling is taken before the child may be deleted, since a deleted item can no
        // longer lead to it.
        HTREEITEM next = GetNextSiblingItem(child);
        CPDisplayTreeNode *node = NodeOf(child);
        if (node != nullptr) {
            AdBucketPtr item = buckets.LookupBucket(node->GetBucketID());
            // A renamed item goes too: the read that follows adds it under its new name.
            if (!item || item->GetName().CompareNoCase(node->GetName()) != 0)
                DeleteNode(child);
        }
        child = next;
    }
}

// The tests run from cheap to costly: the kinds are compared first, and the query definition and
// record type are read from the store only for items that are left. An item must pass every test
// that applies.
bool CDisplayWkspTree::FilterBuckets(const AdBucketPtr &item, int kind) const {
    if (m_kinds == FOLDERS_ONLY)
        return false;
    // The two special settings are no item kinds of their own, so they are excepted here. The one
    // without SQL gets its own test for grid queries below.
    if (m_kinds != ALL_KINDS && m_kinds != GRID_QUERIES_WITHOUT_SQL && kind != m_kinds)
        return false;
    if (!item)
        return false;
    if (m_kinds == GRID_QUERIES_WITHOUT_SQL) {
        if (kind != GRID_QUERIES)
            return false;
        // A definition that cannot be read cannot be offered either.
        bool declared =
            DeskpanesSilent<int>([&] {
                AdQueryDefPtr definition = item->GetQueryDef();
                return !definition || AdIsNonEmpty(definition->GetDeclaredSQL()) ? 1 : 0;
            }) != 0;
        if (declared)
            return false;
    }
    if (m_recordType == nullptr)
        return true;
    // A picker limited to a record type leaves out an item whose own record type cannot be
    // determined.
    AdEntityDef *recordType = DeskpanesSilent<AdEntityDef *>([&] { return item->GetEntityDef(); });
    if (recordType == nullptr)
        return false;
    const CString name = recordType->GetName();
    // A family accepts an item of any of its members, compared without regard to case. If no
    // member matches, the item must carry exactly the name of the family itself.
    if (m_recordType->IsFamily()) {
        CStringArray members;
        m_recordType->GetFamilyMemberNames(members);
        for (INT_PTR i = 0; i < members.GetSize(); ++i)
            if (name.CompareNoCase(members[i]) == 0)
                return true;
    }
    return name.Compare(m_recordType->GetName()) == 0;
}

// Folders come before leaves, then the user's own folders before those of other owners, then
// labels decide without regard to case. For user 12, a folder owned by 12 comes before one owned
// by 0 whatever they are called. An owner of -1 is unknown, so such a pair is ordered by label
// alone.
int CALLBACK CDisplayWkspTree::CompareDisplayTreeItems(LPARAM first, LPARAM second,
                                                       LPARAM context) {
    auto *a = reinterpret_cast<CPDisplayTreeNode *>(first);
    auto *b = reinterpret_cast<CPDisplayTreeNode *>(second);
    auto *sort = reinterpret_cast<SortContext *>(context);
    // Children without an entry object, such as a placeholder, compare as equal.
    if (a == nullptr || b == nullptr || sort == nullptr || sort->tree == nullptr)
        return 0;
    const bool aFolder = a->IsKindOf(RUNTIME_CLASS(CPDisplayTreeFolder));
    const bool bFolder = b->IsKindOf(RUNTIME_CLASS(CPDisplayTreeFolder));
    if (aFolder != bFolder)
        return aFolder ? -1 : 1;
    if (aFolder) {
        long aOwner = sort->OwnerOf(a->GetBucketID());
        long bOwner = sort->OwnerOf(b->GetBucketID());
        if (aOwner >= 0 && bOwner >= 0 && aOwner != bOwner) {
            if (aOwner == sort->userId)
                return -1;
            if (bOwner == sort->userId)
                return 1;
        }
    }
    CString aLabel = sort->tree->GetItemText(a->GetItem());
    return aLabel.CompareNoCase(sort->tree->GetItemText(b->GetItem()));
}

void CDisplayWkspTree::SortFolder(HTREEITEM folder) {
    SortContext context;
    context.tree = this;
    context.userId = m_session ? m_session->GetSessionUserId() : 0;
    TVSORTCB sort{};
    sort.hParent = folder;
    sort.lpfnCompare = &CompareDisplayTreeItems;
    // The context is a local variable, which is enough because SortChildrenCB finishes all its
    // comparisons before it returns.
    sort.lParam = reinterpret_cast<LPARAM>(&context);
    SortChildrenCB(&sort);
}

// The children are read when a folder opens, not when the tree is built. The open image is set
// only if the folder has something to show, and collapsing restores the closed one; the root keeps
// its image in both cases.
void CDisplayWkspTree::OnItemExpanded(NMHDR *header, LRESULT *result) {
    auto *view = reinterpret_cast<NMTREEVIEWW *>(header);
    HTREEITEM item = view->itemNew.hItem;
    *result = 0;
    if (view->action & TVE_EXPAND) {
        ExpandDirectory(item);
        // The read may have removed the entry (its folder has gone).
        if (item == m_hRoot || NodeOf(item) == nullptr || GetChildItem(item) == nullptr)
            return;
        SortFolder(item);
        SetItemImage(item, IMAGE_OPEN_FOLDER, IMAGE_OPEN_FOLDER);
    } else if (view->action & TVE_COLLAPSE) {
        if (item != m_hRoot)
            SetItemImage(item, IMAGE_CLOSED_FOLDER, IMAGE_CLOSED_FOLDER);
    }
}

BOOL CDisplayWkspTree::OnDoubleClick(NMHDR *, LRESULT *result) {
    *result = 0;
    if (HTREEITEM selected = GetSelectedItem())
        ExpandDirectory(selected);
    // The owner sees the double click too (a picker dialog takes a leaf as its choice).
    return FALSE;
}

// The root counts as no selection, so the id and path getters give 0 or an empty text for it.
CPDisplayTreeNode *CDisplayWkspTree::CurrentSelection() const {
    HTREEITEM selected = GetSafeHwnd() != nullptr ? GetSelectedItem() : nullptr;
    if (selected == nullptr || selected == m_hRoot)
        return nullptr;
    return NodeOf(selected);
}

long CDisplayWkspTree::GetSelectedBucketID() const {
    CPDisplayTreeNode *node = CurrentSelection();
    return node != nullptr ? node->GetBucketID() : 0;
}

// Gives a path only for a leaf, as GetSelectedFolderPath does only for a folder, so at most one of
// the two is filled for a selection.
CString CDisplayWkspTree::GetSelectedQueryPath() const {
    CPDisplayTreeNode *node = CurrentSelection();
    if (node == nullptr || IsFolderEntry(node->GetItem()))
        return CString();
    return node->MakeFullPathName();
}

CString CDisplayWkspTree::GetSelectedFolderPath() const {
    CPDisplayTreeNode *node = CurrentSelection();
    if (node == nullptr || !IsFolderEntry(node->GetItem()))
        return CString();
    return node->MakeFullPathName();
}

// Folders, and entries that have children, give null without a message. With writableOnly set, so
// does a leaf whose folder cannot be written.
AdQueryDefPtr CDisplayWkspTree::GetSelectedQueryDef(int writableOnly) {
    HTREEITEM selected = GetSafeHwnd() != nullptr ? GetSelectedItem() : nullptr;
    CPDisplayTreeNode *node = NodeOf(selected);
    if (selected == nullptr || node == nullptr || ItemHasChildren(selected) ||
        IsFolderEntry(selected) || node->IsKindOf(RUNTIME_CLASS(CPDisplayTreeFolder)))
        return AdQueryDefPtr();
    if (writableOnly && !IsEntryWritable(selected))
        return AdQueryDefPtr();
    // Without a single record type to search by, the definition is read through the selected
    // entry's id. With one, the lookup goes by path, name and type through QueryDefByPath.
    if (m_recordType == nullptr || m_recordType->IsFamily()) {
        return DeskpanesReported<AdQueryDefPtr>([&] {
            AdBucketPtr item = AdBucketMgr(m_session).GetBucket(node->GetBucketID());
            return item ? item->GetQueryDef() : AdQueryDefPtr();
        });
    }
    // A chart entry is looked for as a chart, whatever else the picker shows.
    int image = 0;
    int selectedImage = 0;
    GetItemImage(selected, image, selectedImage);
    return QueryDefByPath(m_recordType->GetName(), node->MakeFullPathName(),
                          IsChartImage(image) ? L"AD_BUCKET_CHART" : L"AD_BUCKET_QUERY");
}

// No entry is at hand here to tell a chart from a query, so the picker's own kind decides which is
// looked for.
AdQueryDefPtr CDisplayWkspTree::GetSelectedQueryDef(const wchar_t *recordTypeName,
                                                    const wchar_t *path) {
    return QueryDefByPath(recordTypeName, path,
                          m_kinds == CHARTS ? L"AD_BUCKET_CHART" : L"AD_BUCKET_QUERY");
}

AdQueryDefPtr CDisplayWkspTree::QueryDefByPath(const wchar_t *recordTypeName, const wchar_t *path,
                                               const wchar_t *typeName) {
    // A missing or empty name or path gives null in silence. The message about an invalid path is
    // kept for a path that was given but matched nothing.
    if (recordTypeName == nullptr || path == nullptr || *recordTypeName == L'\0' ||
        *path == L'\0' || !m_session)
        return AdQueryDefPtr();
    AdBucketPtr item = DeskpanesReported<AdBucketPtr>(
        [&] { return CPBuckets(m_session).FindOwnOrPublic(path, typeName, recordTypeName); });
    if (!item) {
        AfxMessageBox(IDS_INVALID_QUERY_PATH);
        return AdQueryDefPtr();
    }
    return DeskpanesReported<AdQueryDefPtr>([&] { return item->GetQueryDef(); });
}

// Makes a new item in the folder; the overload below overwrites the definition of an existing one.
// Both take a number first, a folder's id here and the item's own id there. The result is 1 when
// saved and 0 otherwise.
int CDisplayWkspTree::SaveQuery(long folderId, CString name, AdQueryDefPtr queryDef) {
    if (!queryDef || !m_session)
        return 0;
    // The name is a copy, so trimming it does not change the caller's text.
    name.Trim();
    CPBuckets buckets(m_session);
    // A blank name is the store's to refuse, with its own reason; the name check words only
    // what it refuses.
    if (!name.IsEmpty() && !buckets.CheckItemName(name))
        return 0;
    return buckets.BuildQueryBucket(folderId, name, queryDef->IsChart(), queryDef) ? 1 : 0;
}

int CDisplayWkspTree::SaveQuery(long bucketId, AdQueryDefPtr queryDef) {
    if (!queryDef || !m_session)
        return 0;
    AdBucketPtr item = CPBuckets(m_session).GetBucket(bucketId);
    if (!item)
        return 0;
    return CPBuckets::WriteQueryDef(item, queryDef) ? 1 : 0;
}

int CDisplayWkspTree::IsPublicBucket(AdBucketPtr bucket) {
    return DeskpanesReported<int>([&] { return CPBuckets::IsPublicBucket(bucket); });
}

// Searches only what has been read into the tree so far, so an item in a folder not yet opened is
// not found. It compares ids alone, so a leaf with this id is returned as well as a folder.
HTREEITEM CDisplayWkspTree::FindFolder(long bucketId) const {
    if (m_hRoot == nullptr)
        return nullptr;
    // Depth first, without recursion, from the root's children.
    std::vector<HTREEITEM> pending;
    for (HTREEITEM child = GetChildItem(m_hRoot); child != nullptr;
         child = GetNextSiblingItem(child))
        pending.push_back(child);
    while (!pending.empty()) {
        HTREEITEM item = pending.back();
        pending.pop_back();
        CPDisplayTreeNode *node = NodeOf(item);
        if (node != nullptr && node->GetBucketID() == bucketId)
            return item;
        for (HTREEITEM child = GetChildItem(item); child != nullptr;
             child = GetNextSiblingItem(child))
            pending.push_back(child);
    }
    return nullptr;
}

int CDisplayWkspTree::IsSameRoots(HTREEITEM first, HTREEITEM second) const {
    // Climbs to the entry just below the root. For the root itself or a null item there is no such
    // entry, so comparing the root with itself gives 0.
    auto topOf = [&](HTREEITEM item) -> HTREEITEM {
        HTREEITEM top = nullptr;
        for (HTREEITEM walk = item; walk != nullptr && walk != m_hRoot; walk = GetParentItem(walk))
            top = walk;
        return top;
    };
    HTREEITEM firstTop = topOf(first);
    return firstTop != nullptr && firstTop == topOf(second) ? 1 : 0;
}

// Frees the entry objects of this item, of the siblings after it and of everything below them, but
// leaves the tree items in place. To free one branch, pass its first child, as DeleteNode does;
// passing the item itself would free its later siblings too.
void CDisplayWkspTree::FreeNodes(HTREEITEM first) {
    for (HTREEITEM item = first; item != nullptr; item = GetNextSiblingItem(item)) {
        FreeNodes(GetChildItem(item));
        CPDisplayTreeNode *node = NodeOf(item);
        // The item data is cleared before the object is deleted, so a later NodeOf on this item
        // finds null and not a freed object.
        SetItemData(item, 0);
        delete node;
    }
}

// Frees the objects below the item and its own before the item is removed, since the control knows
// nothing of them and would only drop the pointers.
void CDisplayWkspTree::DeleteNode(HTREEITEM item) {
    if (item == nullptr)
        return;
    HTREEITEM parent = GetParentItem(item);
    FreeNodes(GetChildItem(item));
    CPDisplayTreeNode *node = NodeOf(item);
    SetItemData(item, 0);
    delete node;
    if (item == m_hRoot)
        m_hRoot = nullptr;
    DeleteItem(item);
    // A folder that has just lost its last child is shown closed and its expanded state is
    // cleared, so it can be expanded again later.
    if (parent != nullptr && parent != m_hRoot && GetChildItem(parent) == nullptr) {
        SetItemImage(parent, IMAGE_CLOSED_FOLDER, IMAGE_CLOSED_FOLDER);
        SetItemState(parent, 0, TVIS_EXPANDED);
    }
}

// Needs a live window, because the entry objects are reachable only through the items. A second
// call finds no items and frees nothing twice, so both OnDestroy and the destructor may come here.
void CDisplayWkspTree::EmptyTree() {
    if (GetSafeHwnd() == nullptr)
        return;
    FreeNodes(GetRootItem());
    DeleteAllItems();
    m_hRoot = nullptr;
}

// Tells only folders from everything else: a chart, a report and a null item alike get the query
// image.
int CDisplayWkspTree::GetImage(AdBucketPtr bucket) {
    return bucket && bucket->GetType() == AD_BUCKET_TYPE_FOLDER ? IMAGE_OPEN_FOLDER : IMAGE_QUERY;
}
