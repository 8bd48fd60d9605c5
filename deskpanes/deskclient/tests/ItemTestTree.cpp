// The client's stand-in workspace tree (see DeskClientTree.h).
#include "ItemTestTree.h"

#include "CPBuckets.h"
#include "CPTreeFolder.h"
#include "CPTreeQuery.h"
#include "CPTreeReport.h"
#include "CPTreeReportFormat.h"
#include "DeskClientApp.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"

#include <AdWorkspaceFunctions.h>

namespace {

constexpr UINT kTreeId = 0xE910;

// Gives a null session when there is no application object, so a caller must expect an empty
// pointer.
AdSessionPtr LoggedOnSession() {
    CDeskClientApp *app = CDeskClientApp::Get();
    return app != nullptr ? app->GetSession() : AdSessionPtr();
}

} // namespace

CItemTestTree::CItemTestTree() = default;

CItemTestTree::~CItemTestTree() {
    // Only a pointer that still names this tree is cleared, so a tree registered later stays
    // registered. WM_DESTROY makes the same check, but once the base destructors run this class's
    // WindowProc is no longer reached.
    if (CPTreeNode::m_pWorkspaceTree == this)
        CPTreeNode::m_pWorkspaceTree = nullptr;
}

BOOL CItemTestTree::CreateIn(CWnd *parent) {
    if (!Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_EDITLABELS, CRect(0, 0, 200, 400),
                parent, kTreeId))
        return FALSE;
    // Set only after Create has succeeded, so a failed creation leaves the pointer as it was.
    CPTreeNode::m_pWorkspaceTree = this;
    return TRUE;
}

BOOL CItemTestTree::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra,
                             AFX_CMDHANDLERINFO *pHandlerInfo) {
    if (nCode == 0 && nID == UM_GETSESSION) {
        if (pExtra == nullptr)
            return FALSE;
        // The caller's pointer is written even when the session is null; the return value tells
        // whether it can be used.
        AdSessionPtr session = LoggedOnSession();
        *static_cast<AdSessionPtr *>(pExtra) = session;
        return session != nullptr;
    }
    if (nCode == 0 && nID == UM_GETFORMMGR)
        return FALSE; // no record form yet: the out-pointer stays null
    return CTreeCtrl::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CItemTestTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_ITEMMODIFIED:
        // The vector holds CString copies, so the paths outlive the message that brought them. An
        // lParam of 0 is kept as an empty string, so the number of entries still matches the
        // number of notices.
        m_modifiedPaths.emplace_back(lParam != 0 ? reinterpret_cast<LPCTSTR>(lParam) : L"");
        return 0;
    case UM_ADDNODE: {
        DeskClientAddNode added{reinterpret_cast<CPTreeNode *>(wParam),
                                reinterpret_cast<CPTreeNode *>(lParam), 0};
        // AddNode runs before the record is pushed, so m_addNodes holds the final answer, and
        // refused requests are recorded too.
        added.answer = AddNode(added.item);
        m_addNodes.push_back(added);
        return added.answer;
    }
    case WM_DESTROY:
        // The nodes go while the documents they close and the session they ask for still exist.
        EmptyTree();
        // Done after EmptyTree, so the pointer has not yet been cleared here while the nodes are
        // being deleted.
        if (CPTreeNode::m_pWorkspaceTree == this)
            CPTreeNode::m_pWorkspaceTree = nullptr;
        break;
    default:
        break;
    }
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}

// Inserts the folder's own entry first, because its children need that handle as their parent,
// then calls itself for each subfolder.
HTREEITEM CItemTestTree::ShowFolder(long folderId, HTREEITEM parent) {
    AdSessionPtr session = LoggedOnSession();
    CPBuckets buckets(session);
    AdBucketPtr folder = buckets.GetBucket(folderId);
    if (!folder || folder->GetType() != AD_BUCKET_TYPE_FOLDER)
        return nullptr;
    auto *node = new CPTreeFolder(folderId);
    node->SetMastership(folder->IsMasteredHere());
    HTREEITEM entry = InsertItem(folder->GetName(), parent);
    // Entry and node refer to each other: the item data leads to the node, which FreeNodes later
    // deletes, and SetItem gives the node its entry.
    SetItemData(entry, reinterpret_cast<DWORD_PTR>(node));
    node->SetItem(entry);

    CDWordArray children;
    // The returned 0 is ignored; the loop below works on whatever ids are in children.
    DeskpanesReported<int>([&] {
        GetBucketIds(session, folder->GetUserId(), folder, CPBUCKET_MASK_TREE, nullptr, children);
        return 0;
    });
    for (INT_PTR index = 0; index < children.GetSize(); ++index) {
        long id = static_cast<long>(children[index]);
        AdBucketPtr child = buckets.GetBucket(id);
        if (!child)
            continue;
        CPTreeNode *item = nullptr;
        switch (child->GetType()) {
        case AD_BUCKET_TYPE_FOLDER:
            // The nested call inserts its own entry and node, so continue skips the shared
            // insertion below. A subfolder that cannot be read is left out and its siblings still
            // follow.
            ShowFolder(id, entry);
            continue;
        case AD_BUCKET_TYPE_QUERY:
        case AD_BUCKET_TYPE_CHART:
            // Queries and charts share one node class, and the type passed here tells them apart.
            item = new CPTreeQuery(id, static_cast<unsigned long>(child->GetType()));
            break;
        case AD_BUCKET_TYPE_REPORT:
            item = new CPTreeReport(id);
            break;
        case AD_BUCKET_TYPE_REPORT_FORMAT:
            item = new CPTreeReportFormat(id);
            break;
        default:
            continue; // kinds the stand-in does not show
        }
        item->SetMastership(child->IsMasteredHere());
        HTREEITEM childEntry = InsertItem(child->GetName(), entry);
        SetItemData(childEntry, reinterpret_cast<DWORD_PTR>(item));
        item->SetItem(childEntry);
    }
    node->SetChildrenLoaded(1);
    return entry;
}

CPTreeNode *CItemTestTree::NodeOf(HTREEITEM entry) const {
    return entry != nullptr ? reinterpret_cast<CPTreeNode *>(GetItemData(entry)) : nullptr;
}

// Matches one label per level. For "Folder\Sub", "Folder" is sought among the root entries, then
// "Sub" among its children. Case counts, the first of equal siblings wins, and an empty path gives
// null.
HTREEITEM CItemTestTree::FindEntry(const CString &path) const {
    HTREEITEM level = GetRootItem();
    HTREEITEM found = nullptr;
    int start = 0;
    CString name = path.Tokenize(L"\\", start);
    while (!name.IsEmpty()) {
        // Without this reset, a missing child would return its parent, found in the round before.
        found = nullptr;
        for (HTREEITEM entry = level; entry != nullptr; entry = GetNextSiblingItem(entry))
            if (GetItemText(entry) == name) {
                found = entry;
                break;
            }
        if (found == nullptr)
            return nullptr;
        level = GetChildItem(found);
        name = path.Tokenize(L"\\", start);
    }
    return found;
}

void CItemTestTree::RemoveEntry(HTREEITEM entry) {
    // Only this entry's node has gone; those below it still live and are freed here.
    if (entry == nullptr)
        return;
    FreeNodes(GetChildItem(entry));
    // Deleting an entry also removes those below it, so their nodes had to be freed while the item
    // data could still be read.
    DeleteItem(entry);
}

void CItemTestTree::FreeNodes(HTREEITEM first) {
    for (HTREEITEM entry = first; entry != nullptr; entry = GetNextSiblingItem(entry)) {
        FreeNodes(GetChildItem(entry));
        CPTreeNode *node = NodeOf(entry);
        // Cleared before the delete, so NodeOf gives null for this entry, not a dangling pointer,
        // if the tree is consulted during or after the node's destruction.
        SetItemData(entry, 0);
        delete node;
    }
}

void CItemTestTree::EmptyTree() {
    // Without a window there are no entries to walk, so a call before CreateIn or after
    // destruction does nothing.
    if (GetSafeHwnd() == nullptr)
        return;
    FreeNodes(GetRootItem());
    DeleteAllItems();
}

long CItemTestTree::PersonalFolderId(AdSessionPtr session) {
    if (!session)
        return 0;
    return DeskpanesReported<long>([&]() -> long {
        CDWordArray ids;
        GetBucketIds(session, session->GetSessionUserId(), AdBucketPtr(), AD_BUCKET_TYPE_FOLDER,
                     nullptr, ids);
        CString personal = GetPersonalFolderNameFromResource();
        for (INT_PTR index = 0; index < ids.GetSize(); ++index) {
            AdBucketPtr folder = GetBucket(session, static_cast<long>(ids[index]));
            // Case is ignored and the first match wins. The return leaves only the lambda;
            // DeskpanesReported hands the value on.
            if (folder && folder->GetName().CompareNoCase(personal) == 0)
                return static_cast<long>(ids[index]);
        }
        return 0;
    });
}

LRESULT CItemTestTree::AddNode(CPTreeNode *item) {
    if (item == nullptr || m_saveName.IsEmpty())
        return 0;
    long folderId = PersonalFolderId(LoggedOnSession());
    if (folderId == 0)
        return 0;
    CString name = m_saveName;
    AdBucketPtr stored;
    if (auto *leaf = DYNAMIC_DOWNCAST(CPTreeLeaf, item)) {
        // A temporary parent that only carries the folder id for BuildBucket; it never enters the
        // tree.
        CPTreeFolder folder(folderId);
        stored = leaf->BuildBucket(&folder, name);
    } else {
        stored = CPBuckets(LoggedOnSession()).BuildFolderBucket(folderId, name);
    }
    if (!stored)
        return 0;
    // The item takes the id of its stored copy before it is shown.
    item->SetBucketID(stored->GetDbId());
    // Under the personal folder's entry when it is shown; the tree owns the item from now on.
    for (HTREEITEM top = GetRootItem(); top != nullptr; top = GetNextSiblingItem(top)) {
        CPTreeNode *node = NodeOf(top);
        if (node != nullptr && node->GetBucketID() == folderId) {
            HTREEITEM entry = InsertItem(stored->GetName(), top);
            SetItemData(entry, reinterpret_cast<DWORD_PTR>(item));
            item->SetItem(entry);
            break;
        }
    }
    return 1;
}
