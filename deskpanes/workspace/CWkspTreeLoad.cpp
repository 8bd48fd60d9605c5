// The workspace tree's loading and building blocks: filling the tree at logon, reading a folder
// when it is opened (and comparing it with the store when it is opened again), the order and
// pictures of entries, what may be written or edited, and the one way entries and their items
// leave the tree.
#include "CWkspTree.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeFolder.h"
#include "CPTreeQuery.h"
#include "CPTreeReport.h"
#include "CPTreeReportFormat.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"
#include "WorkspaceImages.h"

#include <AdBucketMgr.h>
#include <AdSets.h>
#include <AdWorkspaceFunctions.h>

#include <unordered_map>
#include <unordered_set>

namespace {

// The child that gives an unread folder its expand button.
constexpr wchar_t kUnreadFolderPlaceholder[] = L"Child Node";
constexpr wchar_t kUnknownLabel[] = L"unknown";
constexpr wchar_t kRootFallbackLabel[] = L"Root";

} // namespace

struct CWkspTree::SortOwners {
    long userId = 0;
    std::unordered_map<long, long> owners;
};

// --- Session and loading ---------------------------------------------------------------------

AdSessionPtr CWkspTree::GetSession() { return m_session; }

void CWkspTree::SetSession(AdSessionPtr session) { m_session = session; }

void CWkspTree::InitTree() {
    CPTreeNode::m_pWorkspaceTree = this;
    AdSessionPtr session;
    if (CWinApp *app = AfxGetApp())
        app->OnCmdMsg(UM_GETSESSION, 0, &session, nullptr);
    InitTree(session);
}

void CWkspTree::InitTree(AdSessionPtr session) {
    CPTreeNode::m_pWorkspaceTree = this;
    // A second fill without EmptyTree first would show every folder twice.
    if (m_hRoot != nullptr)
        EmptyTree();
    SetSession(session);
    m_bFarlinkEnabled = 0;
    // Without a session (the host logs on after the pane is made) the tree stays empty until
    // the host fills it.
    if (!m_session || GetSafeHwnd() == nullptr)
        return;
    m_bFarlinkEnabled = DeskpanesSilent<int>([&] {
        AdReplicaSetPtr replicas = m_session->GetReplicas();
        return replicas && replicas->GetLength() > 1 ? 1 : 0;
    });

    m_hRoot = MakeRootNode();
    if (m_hRoot != nullptr) {
        m_hPublicFolder = LoadTopLevelFolder(0, GetPublicFolderNameFromResource());
        const long userId =
            DeskpanesReported<long>([&] { return CPBuckets(m_session).GetUserID(); });
        if (userId != 0)
            m_hPersonalFolder = LoadTopLevelFolder(userId, GetPersonalFolderNameFromResource());
        if (!ExpandSavedFolders() &&
            (m_hPersonalFolder == nullptr || !OpenFolderAtStart(m_hPersonalFolder)))
            OpenFolderAtStart(m_hPublicFolder);
    }
    SetScrollPos(SB_HORZ, 0);
    SetScrollPos(SB_VERT, 0);
}

bool CWkspTree::OpenFolderAtStart(HTREEITEM folder) {
    if (folder == nullptr)
        return false;
    // Expanding reads the folder (the control tells the tree); a tree whose parent does not
    // pass notifications back reads it here.
    Expand(folder, TVE_EXPAND);
    auto *item = DYNAMIC_DOWNCAST(CPTreeFolder, NodeOf(folder));
    if (item != nullptr && !item->AreChildrenLoaded()) {
        ExpandDirectory(folder);
        item = DYNAMIC_DOWNCAST(CPTreeFolder, NodeOf(folder));
        if (item != nullptr && GetChildItem(folder) != nullptr)
            SetItemImage(folder, IMAGE_OPEN_FOLDER, IMAGE_OPEN_FOLDER);
    }
    // The read removes a folder whose stored item has gone.
    if (item == nullptr)
        return false;
    const bool shows = GetChildItem(folder) != nullptr;
    // An empty folder is not left open.
    if (!shows)
        SetItemState(folder, 0, TVIS_EXPANDED);
    EnsureVisible(folder);
    SelectItem(folder);
    return shows;
}

void CWkspTree::EmptyTree() {
    // An emptied tree has nothing to remember: the saved state of the last fill stays.
    if (m_hRoot != nullptr)
        SaveExpandedFolders();
    m_arrFavoriteIds.RemoveAll();
    if (GetSafeHwnd() != nullptr) {
        DeleteNode(m_hRoot, 1, 0, 1);
        // Whatever a part put beside the root goes too.
        while (HTREEITEM entry = GetRootItem())
            DeleteNode(entry, 1, 0, 1);
    }
    m_hRoot = nullptr;
    m_hPublicFolder = nullptr;
    m_hPersonalFolder = nullptr;
}

CPTreeNode *CWkspTree::CurrentSelection() {
    if (GetSafeHwnd() == nullptr)
        return nullptr;
    return NodeOf(GetSelectedItem());
}

HTREEITEM CWkspTree::GetTreeItemForBucket(AdBucketPtr bucket) {
    if (!bucket || m_hRoot == nullptr)
        return nullptr;
    return NodeExists(m_hRoot, bucket->GetDbId(), 1);
}

BOOL CWkspTree::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    if (nCode == 0 && nID == UM_GETSESSION) {
        if (pExtra == nullptr)
            return FALSE;
        *static_cast<AdSessionPtr *>(pExtra) = m_session;
        return TRUE;
    }
    if (nCode == 0 && nID == UM_GETFORMMGR) {
        if (pExtra == nullptr)
            return FALSE;
        *static_cast<CPFormMgr **>(pExtra) = m_pFormMgr;
        return m_pFormMgr != nullptr;
    }
    return CTreeCtrl::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// --- Building blocks ---------------------------------------------------------------------------

HTREEITEM CWkspTree::MakeRootNode() {
    CString label;
    if (!label.LoadString(IDS_WORKSPACE_ROOT) || label.IsEmpty())
        label = kRootFallbackLabel;
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM, label,
                      IMAGE_OPEN_FOLDER, IMAGE_OPEN_FOLDER, TVIS_EXPANDED, TVIS_EXPANDED, 0,
                      TVI_ROOT, TVI_FIRST);
}

HTREEITEM CWkspTree::MakeNode(HTREEITEM parent, int image, const CString &text, LPARAM data,
                              HTREEITEM after) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                      text.IsEmpty() ? CString(kUnknownLabel) : text, image, image, 0, 0, data,
                      parent, after);
}

HTREEITEM CWkspTree::AddDirectory(HTREEITEM parent, long id, const CString &name, HTREEITEM after,
                                  int mastership, int addPlaceholder) {
    auto *folder = new CPTreeFolder(id);
    HTREEITEM entry =
        MakeNode(parent, IMAGE_CLOSED_FOLDER, name, reinterpret_cast<LPARAM>(folder), after);
    if (entry == nullptr) {
        delete folder;
        return nullptr;
    }
    folder->SetItem(entry);
    folder->SetMastership(mastership);
    folder->SetReadOnly(!IsWritable(entry));
    if (addPlaceholder)
        MakeNode(entry, IMAGE_PLACEHOLDER, kUnreadFolderPlaceholder, 0, TVI_LAST);
    return entry;
}

CPTreeLeaf *CWkspTree::MakeLeafItem(long id, int image) {
    switch (deskpanes::ImageItemType(image)) {
    case AD_BUCKET_TYPE_CHART:
        return new CPTreeQuery(id, AD_BUCKET_TYPE_CHART);
    case AD_BUCKET_TYPE_REPORT:
        return new CPTreeReport(id);
    case AD_BUCKET_TYPE_REPORT_FORMAT:
        return new CPTreeReportFormat(id);
    default:
        return new CPTreeQuery(id, AD_BUCKET_TYPE_QUERY);
    }
}

CPTreeLeaf *CWkspTree::OpenItemWithoutEntry(long id) {
    if (CUtils::IsLeafListEmpty())
        return nullptr;
    CPTreeLeaf *open = CUtils::GetLeafList().FindLeaf(id);
    // An item shown by another entry of this tree stays that entry's: two entries never share
    // one item.
    if (open == nullptr || open->IsBeingDestroyed() ||
        (open->GetItem() != nullptr && NodeOf(open->GetItem()) == open))
        return nullptr;
    return open;
}

HTREEITEM CWkspTree::AddLeaf(HTREEITEM parent, long id, const CString &name, int image, int isNew,
                             int readOnly, int mastership) {
    // An item whose document is open keeps its object (and so its document).
    CPTreeLeaf *leaf = OpenItemWithoutEntry(id);
    const bool made = leaf == nullptr;
    if (made)
        leaf = MakeLeafItem(id, image);
    HTREEITEM entry = MakeNode(parent, image, name, reinterpret_cast<LPARAM>(leaf), TVI_LAST);
    if (entry == nullptr) {
        if (made)
            delete leaf;
        return nullptr;
    }
    leaf->SetItem(entry);
    leaf->SetNew(isNew);
    leaf->SetReadOnly(readOnly);
    leaf->SetMastership(mastership);
    return entry;
}

HTREEITEM CWkspTree::GetUserFolder(int other) {
    if (m_hRoot == nullptr || !m_session)
        return nullptr;
    CPBuckets buckets(m_session);
    const long userId = DeskpanesSilent<long>([&] { return buckets.GetUserID(); });
    for (HTREEITEM entry = GetChildItem(m_hRoot); entry != nullptr;
         entry = GetNextSiblingItem(entry)) {
        auto *folder = DYNAMIC_DOWNCAST(CPTreeFolder, NodeOf(entry));
        if (folder == nullptr)
            continue;
        AdBucketPtr stored = buckets.LookupBucket(folder->GetBucketID());
        if (!stored)
            continue;
        const bool mine = stored->GetUserId() == userId;
        if (mine == (other == 0))
            return entry;
    }
    return nullptr;
}

HTREEITEM CWkspTree::LoadTopLevelFolder(long ownerId, const CString &name) {
    HTREEITEM added = nullptr;
    DeskpanesReported<int>([&] {
        CDWordArray ids;
        GetBucketIds(m_session, ownerId, AdBucketPtr(), AD_BUCKET_TYPE_FOLDER, nullptr, ids);
        if (ids.GetSize() == 0) {
            AdBucketPtr made = BuildBucket(m_session, ownerId, name, AD_BUCKET_TYPE_FOLDER, 0,
                                           AdBucketPtr(), nullptr, nullptr, 0);
            if (made)
                ids.Add(static_cast<DWORD>(made->GetDbId()));
        }
        for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
            const long id = static_cast<long>(ids[i]);
            AdBucketPtr stored = ::GetBucket(m_session, id);
            const int mastered = stored && stored->IsMasteredHere() ? 1 : 0;
            if (HTREEITEM entry = AddDirectory(m_hRoot, id, name, TVI_FIRST, mastered, 1))
                added = entry;
        }
        return 0;
    });
    return added;
}

int CWkspTree::ExpandDirectory(HTREEITEM entry) {
    if (entry == nullptr)
        return 0;
    if (entry == m_hRoot)
        return 1;
    auto *folder = DYNAMIC_DOWNCAST(CPTreeFolder, NodeOf(entry));
    if (folder == nullptr)
        return 0;
    CPBuckets buckets(m_session);
    const int writable = IsWritable(entry);
    AdBucketPtr folderItem = DeskpanesSilent<AdBucketPtr>(
        [&] { return GetWorkspaceMgr(m_session)->LookupBucket(folder->GetBucketID()); });
    if (!folderItem) {
        // Deleted elsewhere: the entry goes without a word, also from a folder this user may not
        // change (it only mirrors the store).
        DeleteNode(entry, 1, 0, 1);
        return 1;
    }

    // The folder is read in one listing, names and all: the entries shown are checked against it
    // and the missing ones added from it, so a folder of many items costs one read of the folder
    // and one walk of its entries, not a store read or a walk per item.
    std::vector<AdBucketPtr> children;
    const bool listed = buckets.ListFolderChildren(folderItem, children) != FALSE;
    std::unordered_map<long, AdBucketPtr> listedById;
    for (const AdBucketPtr &child : children)
        listedById.emplace(child->GetDbId(), child);

    const bool readBefore = folder->AreChildrenLoaded() != 0;
    if (readBefore) {
        RemoveNonexistantNodes(entry, listed ? &listedById : nullptr);
    } else {
        folder->SetChildrenLoaded(1);
        HTREEITEM first = GetChildItem(entry);
        if (first != nullptr && NodeOf(first) == nullptr)
            RemoveEntry(first);
    }
    if (!listed)
        return 1;
    // The start-up list is read once for the whole folder, not once per item.
    const std::unordered_set<long> startUp = buckets.StartUpIdSet();
    std::unordered_set<long> shown;
    if (readBefore) {
        for (HTREEITEM child = GetChildItem(entry); child != nullptr;
             child = GetNextSiblingItem(child)) {
            if (CPTreeNode *node = NodeOf(child))
                shown.insert(node->GetBucketID());
        }
    }

    for (const AdBucketPtr &child : children) {
        const long id = child->GetDbId();
        if (shown.count(id) != 0)
            continue;
        const int mastered = child->IsMasteredHere() ? 1 : 0;
        const long type = child->GetType();
        switch (type) {
        case AD_BUCKET_TYPE_FOLDER:
            AddDirectory(entry, id, child->GetName(), TVI_LAST, mastered, 1);
            break;
        case AD_BUCKET_TYPE_QUERY:
        case AD_BUCKET_TYPE_CHART:
        case AD_BUCKET_TYPE_REPORT:
        case AD_BUCKET_TYPE_REPORT_FORMAT:
            AddLeaf(entry, id, child->GetName(),
                    deskpanes::ItemImage(type, mastered != 0, startUp.count(id) != 0), 0,
                    writable ? 0 : 1, mastered);
            break;
        default:
            break;
        }
    }
    SortChildren(entry);
    return 1;
}

void CWkspTree::RemoveNonexistantNodes(HTREEITEM folder,
                                       const std::unordered_map<long, AdBucketPtr> *listed) {
    HTREEITEM child = GetChildItem(folder);
    while (child != nullptr) {
        HTREEITEM next = GetNextSiblingItem(child);
        CPTreeNode *node = NodeOf(child);
        if (node == nullptr) {
            // A placeholder under a folder that counts as read (a copied folder keeps its
            // source's flag): the read that follows lists the children, so it has no purpose.
            RemoveEntry(child);
        } else {
            // The folder's listing holds the items still in it; one that has left it is read
            // on its own.
            auto found = listed != nullptr
                             ? listed->find(node->GetBucketID())
                             : std::unordered_map<long, AdBucketPtr>::const_iterator();
            AdBucketPtr stored =
                listed != nullptr && found != listed->end()
                    ? found->second
                    : DeskpanesSilent<AdBucketPtr>([&] {
                          return GetWorkspaceMgr(m_session)->LookupBucket(node->GetBucketID());
                      });
            // A renamed item goes too: the read that follows adds it under its new name. An item
            // with an open document - the renamed item itself, or one below a renamed folder -
            // keeps its object (and the document): the entry under the new name takes it from
            // the open-item list.
            if (!stored) {
                DeleteNode(child, 1, 0, 1);
            } else if (stored->GetName().CompareNoCase(GetItemTextReal(child)) != 0) {
                DetachOpenItems(child);
                DeleteNode(child, 1, 0, 1);
            }
        }
        child = next;
    }
}

HTREEITEM CWkspTree::NodeExists(HTREEITEM entry, long id, int descend) {
    if (entry == nullptr)
        return nullptr;
    for (HTREEITEM child = GetChildItem(entry); child != nullptr;
         child = GetNextSiblingItem(child)) {
        CPTreeNode *node = NodeOf(child);
        if (node != nullptr && node->GetBucketID() == id)
            return child;
        if (descend) {
            if (HTREEITEM found = NodeExists(child, id, 1))
                return found;
        }
    }
    return nullptr;
}

void CWkspTree::SortChildren(HTREEITEM folder) {
    if (folder == nullptr)
        return;
    SortOwners owners;
    owners.userId = m_session ? m_session->GetSessionUserId() : 0;
    m_pSortOwners = &owners;
    TVSORTCB sort{};
    sort.hParent = folder;
    sort.lpfnCompare = &CWkspTree::CompareWorkspaceItems;
    sort.lParam = reinterpret_cast<LPARAM>(this);
    SortChildrenCB(&sort);
    m_pSortOwners = nullptr;
}

int CALLBACK CWkspTree::CompareWorkspaceItems(LPARAM first, LPARAM second, LPARAM tree) {
    auto *a = reinterpret_cast<CPTreeNode *>(first);
    auto *b = reinterpret_cast<CPTreeNode *>(second);
    auto *self = reinterpret_cast<CWkspTree *>(tree);
    if (a == nullptr || b == nullptr || self == nullptr)
        return 0;
    const bool aFolder = a->IsKindOf(RUNTIME_CLASS(CPTreeFolder)) != FALSE;
    const bool bFolder = b->IsKindOf(RUNTIME_CLASS(CPTreeFolder)) != FALSE;
    if (aFolder != bFolder)
        return aFolder ? -1 : 1;
    if (aFolder && self->m_session) {
        // The owner of a folder item, -1 when it cannot be read; read once per sort.
        auto ownerOf = [&](long id) -> long {
            SortOwners *cache = self->m_pSortOwners;
            if (cache != nullptr) {
                auto found = cache->owners.find(id);
                if (found != cache->owners.end())
                    return found->second;
            }
            AdBucketPtr stored = DeskpanesSilent<AdBucketPtr>(
                [&] { return GetWorkspaceMgr(self->m_session)->LookupBucket(id); });
            const long owner = stored ? stored->GetUserId() : -1;
            if (cache != nullptr)
                cache->owners.emplace(id, owner);
            return owner;
        };
        const long aOwner = ownerOf(a->GetBucketID());
        const long bOwner = ownerOf(b->GetBucketID());
        const long userId = self->m_pSortOwners != nullptr ? self->m_pSortOwners->userId
                                                           : self->m_session->GetSessionUserId();
        if (aOwner >= 0 && bOwner >= 0 && aOwner != bOwner) {
            if (aOwner == userId)
                return -1;
            if (bOwner == userId)
                return 1;
        }
    }
    const CString aLabel = self->GetItemText(a->GetItem());
    return aLabel.CompareNoCase(self->GetItemText(b->GetItem()));
}

// --- What may be written and edited --------------------------------------------------------------

int CWkspTree::IsWritable(HTREEITEM entry) {
    if (entry == nullptr || entry == m_hRoot)
        return 0;
    CPTreeNode *node = NodeOf(entry);
    if (node == nullptr)
        return 0;
    if (node->IsKindOf(RUNTIME_CLASS(CPTreeFolder)))
        return m_session && CPBuckets(m_session).IsFolderWritable(node->GetBucketID()) ? 1 : 0;
    if (entry == m_hWritableCached)
        return m_writableCached;
    m_writableCached = node->IsWritable() ? 1 : 0;
    m_hWritableCached = entry;
    return m_writableCached;
}

int CWkspTree::IsEditable(HTREEITEM entry) {
    if (entry == nullptr || entry == m_hRoot)
        return 0;
    CPTreeNode *node = NodeOf(entry);
    if (node == nullptr)
        return GetItemText(entry) == kUnreadFolderPlaceholder ? 1 : 0;
    if (!node->IsKindOf(RUNTIME_CLASS(CPTreeFolder)))
        return node->IsEditable() ? 1 : 0;
    // A top-level folder has no folder above it to ask: it answers for itself.
    HTREEITEM parent = GetParentItem(entry);
    CPTreeNode *asked = parent == nullptr || parent == m_hRoot ? node : NodeOf(parent);
    if (asked == nullptr || !m_session)
        return 0;
    return CPBuckets(m_session).IsFolderWritable(asked->GetBucketID()) && node->HasMastership() ? 1
                                                                                                : 0;
}

int CWkspTree::IsWholeSubTreeEditable(HTREEITEM entry) {
    if (entry == nullptr || entry == m_hRoot)
        return 0;
    const int editable = IsEditable(entry);
    if (!editable || GetChildItem(entry) == nullptr)
        return editable;
    for (HTREEITEM child = GetChildItem(entry); child != nullptr; child = GetNextSiblingItem(child))
        if (!IsWholeSubTreeEditable(child))
            return 0;
    return 1;
}

int CWkspTree::IsFolder(HTREEITEM entry) {
    if (entry == nullptr)
        return 0;
    if (entry == m_hRoot)
        return 1;
    int image = 0;
    int selected = 0;
    if (!GetItemImage(entry, image, selected))
        return 0;
    return image == IMAGE_OPEN_FOLDER || image == IMAGE_CLOSED_FOLDER ? 1 : 0;
}

int CWkspTree::IsSameRoots(HTREEITEM first, HTREEITEM second) {
    auto topFolderOf = [this](HTREEITEM entry) {
        while (entry != nullptr) {
            HTREEITEM parent = GetParentItem(entry);
            if (parent == nullptr || parent == m_hRoot)
                return entry;
            entry = parent;
        }
        return entry;
    };
    HTREEITEM top = topFolderOf(first);
    return top != nullptr && top == topFolderOf(second) ? 1 : 0;
}

int CWkspTree::IsChildNodeOf(HTREEITEM entry, HTREEITEM other) {
    if (other == nullptr)
        return 0;
    for (HTREEITEM up = entry; up != nullptr; up = GetParentItem(up))
        if (up == other)
            return 1;
    return 0;
}

int CWkspTree::GetImage(AdBucketPtr bucket) {
    if (!bucket)
        return IMAGE_PLACEHOLDER;
    const long type = bucket->GetType();
    if (type == AD_BUCKET_TYPE_FOLDER)
        return IMAGE_OPEN_FOLDER;
    const bool startUp = m_session && DeskpanesSilent<int>([&] {
                                          return CPBuckets(m_session).IsQueryStartUp(bucket);
                                      }) != 0;
    return deskpanes::ItemImage(type, bucket->IsMasteredHere() != FALSE, startUp);
}

CString CWkspTree::GetItemTextReal(HTREEITEM entry) {
    CString label = GetItemText(entry);
    // Only a modified item's label carries the mark; any other name may end in "*".
    CPTreeNode *node = NodeOf(entry);
    if (node != nullptr && node->IsModified() && label.GetLength() > 1 && label.Right(2) == L" *")
        label = label.Left(label.GetLength() - 2);
    return label;
}

// --- Removing entries --------------------------------------------------------------------------

void CWkspTree::ForgetEntry(HTREEITEM entry) {
    if (entry == nullptr || GetSafeHwnd() == nullptr)
        return;
    auto goes = [&](HTREEITEM held) { return held != nullptr && IsChildNodeOf(held, entry); };
    if (goes(m_hPasteSource)) {
        // A cut whose entry goes is cancelled: nothing is left to paste.
        m_hPasteSource = nullptr;
        m_bCutPending = 0;
    }
    if (goes(m_hDragItem)) {
        if (m_bDragging)
            EndDragging();
        m_bDragging = 0;
        m_hDragItem = nullptr;
    }
    if (goes(m_hDropTarget))
        m_hDropTarget = nullptr;
    if (goes(m_hEditItem))
        m_hEditItem = nullptr;
    if (goes(m_hWritableCached)) {
        m_hWritableCached = nullptr;
        m_writableCached = 0;
    }
    if (goes(m_hPublicFolder))
        m_hPublicFolder = nullptr;
    if (goes(m_hPersonalFolder))
        m_hPersonalFolder = nullptr;
    if (goes(m_hRoot))
        m_hRoot = nullptr;
}

void CWkspTree::DetachItems(HTREEITEM entry) {
    for (HTREEITEM child = GetChildItem(entry); child != nullptr; child = GetNextSiblingItem(child))
        DetachItems(child);
    if (CPTreeNode *node = NodeOf(entry); node != nullptr && node->GetItem() == entry)
        node->SetItem(nullptr);
    SetItemData(entry, 0);
}

void CWkspTree::DetachOpenItems(HTREEITEM entry) {
    for (HTREEITEM child = GetChildItem(entry); child != nullptr; child = GetNextSiblingItem(child))
        DetachOpenItems(child);
    CPTreeNode *node = NodeOf(entry);
    if (node == nullptr || !node->IsKindOf(RUNTIME_CLASS(CPTreeLeaf)) ||
        !deskpanes::HasItemDocuments(node))
        return;
    SetItemData(entry, 0);
    node->SetItem(nullptr);
}

void CWkspTree::RemoveEntry(HTREEITEM entry) {
    if (entry == nullptr)
        return;
    ForgetEntry(entry);
    // An item that outlives its entry (moved elsewhere, or kept by the caller) no longer points
    // at it.
    DetachItems(entry);
    DeleteItem(entry);
}

CWkspTree::ItemFate CWkspTree::FreeItemOf(HTREEITEM entry, int deleteStored) {
    CPTreeNode *node = NodeOf(entry);
    if (node == nullptr)
        return ItemFate::None;
    if (deleteStored && IsEditable(entry)) {
        // A folder is deleted only once nothing is left below it.
        if (GetChildItem(entry) != nullptr)
            return ItemFate::Kept;
        // The item deletes the stored item and then itself; a refusal keeps both, and the entry.
        if (!node->Delete())
            return ItemFate::Kept;
        SetItemData(entry, 0);
        RemoveEntry(entry);
        return ItemFate::Removed;
    }
    // The entry stops holding the item before the item goes, so nothing its closing documents
    // set off finds a freed item through the tree.
    SetItemData(entry, 0);
    if (m_hWritableCached == entry)
        m_hWritableCached = nullptr;
    delete node;
    return ItemFate::Freed;
}

void CWkspTree::DeleteItemData(HTREEITEM entry, int deleteStored) {
    if (entry == nullptr)
        return;
    HTREEITEM child = GetChildItem(entry);
    while (child != nullptr) {
        HTREEITEM next = GetNextSiblingItem(child);
        DeleteItemData(child, deleteStored);
        child = next;
    }
    FreeItemOf(entry, deleteStored);
}

void CWkspTree::DeleteNode(HTREEITEM entry, int freeItems, int deleteStored, int force) {
    if (entry == nullptr || GetSafeHwnd() == nullptr)
        return;
    HTREEITEM child = GetChildItem(entry);
    while (child != nullptr) {
        HTREEITEM next = GetNextSiblingItem(child);
        DeleteNode(child, freeItems, deleteStored, force);
        child = next;
    }
    if (!force && !IsEditable(entry))
        return;
    HTREEITEM parent = GetParentItem(entry);
    if (freeItems && GetChildItem(entry) == nullptr) {
        switch (FreeItemOf(entry, deleteStored)) {
        case ItemFate::Kept:
            return;
        case ItemFate::Removed:
            entry = nullptr;
            break;
        default:
            break;
        }
    }
    if (entry != nullptr && (GetChildItem(entry) == nullptr || force)) {
        // Whatever a forced removal leaves below (a stored item that refused to go) is freed
        // with it rather than lost.
        if (freeItems)
            DeleteItemData(entry, 0);
        RemoveEntry(entry);
    }
    if (parent != nullptr && parent != m_hRoot && GetChildItem(parent) == nullptr) {
        SetItemImage(parent, IMAGE_CLOSED_FOLDER, IMAGE_CLOSED_FOLDER);
        SetItemState(parent, 0, TVIS_EXPANDED);
    }
}

// --- The window --------------------------------------------------------------------------------

int CWkspTree::OnCreate(LPCREATESTRUCT createStruct) {
    if (CTreeCtrl::OnCreate(createStruct) == -1)
        return -1;
    if (m_pImageList == nullptr) {
        m_pImageList = new CImageList;
        if (!deskpanes::LoadItemImages(*m_pImageList)) {
            delete m_pImageList;
            m_pImageList = nullptr;
        }
    }
    if (m_pImageList != nullptr)
        SetImageList(m_pImageList, TVSIL_NORMAL);
    InitTree();
    return 0;
}

void CWkspTree::OnDestroy() {
    // The items close their documents while the windows and the session still exist.
    EmptyTree();
    CTreeCtrl::OnDestroy();
}

void CWkspTree::OnItemExpanded(NMHDR *header, LRESULT *result) {
    *result = 0;
    auto *view = reinterpret_cast<NMTREEVIEWW *>(header);
    HTREEITEM entry = view->itemNew.hItem;
    if (view->action & TVE_EXPAND) {
        // The read sorts what it lists.
        ExpandDirectory(entry);
        // The read removes a folder whose stored item has gone.
        if (entry == m_hRoot || NodeOf(entry) == nullptr || GetChildItem(entry) == nullptr)
            return;
        SetItemImage(entry, IMAGE_OPEN_FOLDER, IMAGE_OPEN_FOLDER);
    } else if (view->action & TVE_COLLAPSE) {
        if (entry != m_hRoot)
            SetItemImage(entry, IMAGE_CLOSED_FOLDER, IMAGE_CLOSED_FOLDER);
    }
}
