// The workspace item base classes (see CPTreeNode.h): routing, the requests every item answers,
// the notifications it relays to the host's main window, naming and paths, the writable and
// editable rules, rename and move with the owner change they may imply.
#include "CPTreeNode.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"

#include <AdWorkspaceFunctions.h>
#include <KeMsgException.h>
#include <afxdlgs.h>

// Routes requests between the workspace tree, its items and the main window, and holds the naming,
// permission, rename and move logic the item kinds share. Nodes reach the session and the form
// manager by sending a command to this one static tree control, so without it they have neither.
// OnCmdMsg relays view notifications to the main window and leaves other ids to the message maps,
// whose handlers answer through the extra pointer or the return value. Rename checks rights and
// name clashes before it writes, and GiveTo carries an owner change down the subtree.
CTreeCtrl *CPTreeNode::m_pWorkspaceTree = nullptr;

IMPLEMENT_DYNAMIC(CPTreeNode, CCmdTarget)

BEGIN_MESSAGE_MAP(CPTreeNode, CCmdTarget)
ON_COMMAND_PEXTRA(UM_GETDBID, OnGetDbId)
ON_COMMAND_PEXTRA(UM_GETSESSION, OnGetSession)
ON_COMMAND_PEXTRA(UM_HASMASTERSHIP, OnHasMastership)
ON_COMMAND_PEXTRA(UM_GETDBNAME, OnGetDbName)
ON_COMMAND_PEXTRA(UM_GETFORMMGR, OnGetFormMgr)
END_MESSAGE_MAP()

CPTreeNode::CPTreeNode() = default;

CPTreeNode::~CPTreeNode() = default;

// For the relayed ids the command code and the extra pointer are reused as wParam and lParam.
// These ids count as handled even when there is no main window, so they do not travel further
// along the command route.
BOOL CPTreeNode::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    HWND mainWindow = CWnd::GetSafeHwndOf(AfxGetMainWnd());
    WPARAM wParam = static_cast<WPARAM>(nCode);
    LPARAM lParam = reinterpret_cast<LPARAM>(pExtra);
    switch (nID) {
    case UM_RECORDCOUNT:
    case UM_UPDATETOOLBAR:
        // Posted: both carry plain values.
        if (mainWindow != nullptr)
            ::PostMessageW(mainWindow, nID, wParam, lParam);
        return TRUE;
    case UM_RECORDSELECTION:
        // The selection record lives in the view, which may be gone by the time a posted
        // message arrives: the main window reads it during the send instead.
        if (mainWindow != nullptr)
            ::SendMessageW(mainWindow, nID, wParam, lParam);
        return TRUE;
    case UM_UPDATETITLEBAR:
        if (mainWindow != nullptr)
            ::SendMessageW(mainWindow, nID, 0, 0);
        return TRUE;
    // Sent rather than posted, because lParam can be the address of a caller's local that receives
    // the answer, as in CPQueryList::AnyModified.
    case UM_FORMMSG:
        if (mainWindow != nullptr)
            ::SendMessageW(mainWindow, nID, wParam, lParam);
        return TRUE;
    case UM_RUNTEMPQUERY: {
        if (nCode != 0) {
            // The code carries the address of the caller's AdQueryDefPtr, not the definition
            // itself. Copying the handle gives this call its own reference while the query runs.
            AdQueryDefPtr query = *reinterpret_cast<AdQueryDefPtr *>(nCode);
            CUtils(GetSession()).RunQuery(query, static_cast<const wchar_t *>(pExtra), TRUE);
        }
        return TRUE;
    }
    case UM_RUNTEMPREPORT:
        // Unlike the query case, the code here is the CCReport pointer itself, with no handle in
        // between.
        if (nCode != 0)
            CUtils(GetSession())
                .RunReport(reinterpret_cast<CCReport *>(nCode), TRUE,
                           static_cast<const wchar_t *>(pExtra), FALSE);
        return TRUE;
    default:
        // Ids such as UM_GETDBID and UM_SAVE reach their handlers from here, those of the most
        // derived message map first.
        return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }
}

// ---- the base operations ----

BOOL CPTreeNode::Copy(const CPTreeNode *, CPTreeNode **copy) {
    // The out pointer is cleared even though nothing is copied, so a caller that looks at it after
    // FALSE finds null and no stale address.
    if (copy != nullptr)
        *copy = nullptr;
    return FALSE;
}

BOOL CPTreeNode::Delete() { return FALSE; }

BOOL CPTreeNode::Edit(unsigned) { return FALSE; }

BOOL CPTreeNode::SetEditTab() { return FALSE; }

void CPTreeNode::Revert() {}

BOOL CPTreeNode::Run(long, int, HWND) { return FALSE; }

BOOL CPTreeNode::Save(int) { return FALSE; }

void CPTreeNode::SetItem(HTREEITEM item) { m_hItem = item; }

void CPTreeNode::SetModified(int modified) { m_modified = modified; }

// The tree's command route fills in the local handle. It stays null when no tree is set or nothing
// answers, so callers that need a session test it.
AdSessionPtr CPTreeNode::GetSession() {
    AdSessionPtr session;
    if (m_pWorkspaceTree != nullptr)
        m_pWorkspaceTree->OnCmdMsg(UM_GETSESSION, 0, &session, nullptr);
    return session;
}

CPFormMgr *CPTreeNode::GetFormMgr() {
    CPFormMgr *manager = nullptr;
    if (m_pWorkspaceTree != nullptr)
        m_pWorkspaceTree->OnCmdMsg(UM_GETFORMMGR, 0, &manager, nullptr);
    return manager;
}

// ---- names and paths ----

CString CPTreeNode::GetName() {
    // The label comes first, because it is what the person sees; the stored name and then m_name
    // serve items without an entry. A modified item labelled "Sales *" gives "Sales".
    if (m_hItem != nullptr && m_pWorkspaceTree != nullptr) {
        CString label = m_pWorkspaceTree->GetItemText(m_hItem);
        // Only a modified item's label carries the mark; any other name may end in "*".
        if (m_modified && label.GetLength() > 1 && label.Right(2) == L" *")
            label = label.Left(label.GetLength() - 2);
        return label;
    }
    if (m_bucketId != 0) {
        AdSessionPtr session = GetSession();
        if (session) {
            AdBucketPtr stored = CPBuckets(session).GetBucket(m_bucketId);
            if (stored)
                return stored->GetName();
        }
    }
    // Reached by an item that was not stored yet, and also by one whose stored record could not be
    // read.
    return m_name;
}

CString CPTreeNode::MakeFullPathName() {
    CString path = GetName();
    if (m_hItem == nullptr || m_pWorkspaceTree == nullptr)
        return path;
    // Climbs from the entry to the root and puts each ancestor in front: "Orders" becomes
    // "Sales\Orders" and then "Public\Sales\Orders". An item without an entry has returned its
    // bare name above.
    for (HTREEITEM parent = m_pWorkspaceTree->GetParentItem(m_hItem); parent != nullptr;
         parent = m_pWorkspaceTree->GetParentItem(parent)) {
        auto *node = reinterpret_cast<CPTreeNode *>(m_pWorkspaceTree->GetItemData(parent));
        // An entry without a node ends the climb, and the path then starts below it.
        if (node == nullptr)
            break;
        CString label =
            node->m_name.IsEmpty() ? m_pWorkspaceTree->GetItemText(parent) : node->m_name;
        path = label + L"\\" + path;
    }
    return path;
}

// Builds the path from the stored parents instead of the tree entries, so it also works for an
// item with no entry. The global GetBucket is used because CPBuckets::GetBucket would show a
// failure in a message box.
CString CPTreeNode::GetFullPathNameFromBucket() {
    AdSessionPtr session = GetSession();
    if (!session || m_bucketId == 0)
        return CString();
    return DeskpanesSilent<CString>([&] {
        CString path;
        for (AdBucketPtr stored = ::GetBucket(session, m_bucketId); stored;
             stored = stored->GetParent())
            path = path.IsEmpty() ? stored->GetName() : stored->GetName() + L"\\" + path;
        return path;
    });
}

// ---- writable, editable ----

CPTreeNode *CPTreeNode::ParentNode() const {
    if (m_hItem == nullptr || m_pWorkspaceTree == nullptr)
        return nullptr;
    HTREEITEM parent = m_pWorkspaceTree->GetParentItem(m_hItem);
    if (parent == nullptr)
        return nullptr;
    return reinterpret_cast<CPTreeNode *>(m_pWorkspaceTree->GetItemData(parent));
}

// The cast is needed because GetSession is not const. Without a session the answer is FALSE, so
// nothing counts as writable while the tree is missing.
BOOL CPTreeNode::IsFolderWritable(long folderId) const {
    AdSessionPtr session = const_cast<CPTreeNode *>(this)->GetSession();
    return session && CPBuckets(session).IsFolderWritable(folderId);
}

// A folder is judged by its own stored id, any other kind by the folder its entry sits in. A leaf
// without an entry or at the top of the tree is therefore not writable.
BOOL CPTreeNode::IsWritable() const {
    if (const_cast<CPTreeNode *>(this)->GetType() == AD_BUCKET_TYPE_FOLDER)
        return IsFolderWritable(m_bucketId);
    CPTreeNode *parent = ParentNode();
    return parent != nullptr && IsFolderWritable(parent->m_bucketId);
}

// The right to change an item comes from its parent, even for a folder: a writable folder inside a
// read-only one cannot be renamed or moved. Top-level entries have no parent entry and are not
// editable.
BOOL CPTreeNode::IsEditable() {
    if (m_hItem == nullptr || m_pWorkspaceTree == nullptr)
        return FALSE;
    HTREEITEM parentItem = m_pWorkspaceTree->GetParentItem(m_hItem);
    if (parentItem == nullptr)
        return FALSE;
    auto *parent = reinterpret_cast<CPTreeNode *>(m_pWorkspaceTree->GetItemData(parentItem));
    BOOL writable = parent != nullptr ? parent->IsWritable() : IsWritable();
    return writable && m_mastership;
}

void CPTreeNode::CopyNodeFields(const CPTreeNode &source) {
    m_name = source.m_name;
    m_modified = source.m_modified;
    m_hItem = source.m_hItem;
    m_bucketId = source.m_bucketId;
    // The flag is worked out anew from the source's folder instead of copied from its field. This
    // asks the store, so copying a node is more than a memory copy.
    m_writable = source.IsWritable() ? 1 : 0;
}

// ---- rename, move, owner ----

void CPTreeNode::Refuse(UINT message, const CString &first) {
    CString text;
    AfxFormatString1(text, message, first);
    AfxMessageBox(text, MB_OK);
}

void CPTreeNode::Refuse(UINT message, const CString &first, const CString &second) {
    CString text;
    AfxFormatString2(text, message, first, second);
    AfxMessageBox(text, MB_OK);
}

UINT CPTreeNode::ExistsMessage() {
    return GetType() == AD_BUCKET_TYPE_FOLDER ? IDS_FOLDER_EXISTS : IDS_QUERY_EXISTS;
}

// Hands the item to the tree window and waits for its answer. Callers take nonzero as stored, and
// 0 covers a missing window as well as a refusal.
LRESULT CPTreeNode::AddNode(CPTreeNode *source, CPTreeNode *item) {
    CTreeCtrl *tree = m_pWorkspaceTree;
    if (tree == nullptr || tree->GetSafeHwnd() == nullptr)
        return 0;
    return tree->SendMessage(UM_ADDNODE, reinterpret_cast<WPARAM>(source),
                             reinterpret_cast<LPARAM>(item));
}

BOOL CPTreeNode::StoreCopy(CPTreeNode *copy, int saveAs) {
    // A copy made from this node still has the original's id and entry. Both are cleared before
    // the tree sees it, so that it is taken as a new item and not as the original.
    copy->m_bucketId = 0;
    copy->m_hItem = nullptr;
    if (AddNode(this, copy) == 0)
        return FALSE;
    if (saveAs)
        copy->SetReadOnly(FALSE);
    return TRUE;
}

void CPTreeNode::NotifyModified() {
    if (m_pWorkspaceTree == nullptr || m_pWorkspaceTree->GetSafeHwnd() == nullptr)
        return;
    // The local must live until the send returns, since the message carries only a pointer to its
    // text. A receiver that wants to keep the path has to copy it.
    const CString path = MakeFullPathName();
    m_pWorkspaceTree->SendMessage(UM_ITEMMODIFIED, 0,
                                  reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(path)));
}

// Runs the checks that copying shares for all kinds: the target is readable, writable and free of
// the name. The callback is called only after all of them pass, and its result is returned as it
// is; a null means refused or failed.
AdBucketPtr
CPTreeNode::CopyIntoFolder(const CPTreeNode *target,
                           const std::function<AdBucketPtr(CPBuckets &, AdBucketPtr)> &copy) {
    if (target == nullptr)
        return AdBucketPtr();
    CPBuckets buckets(GetSession());
    AdBucketPtr folder = buckets.GetBucket(target->GetBucketID());
    if (!folder)
        return AdBucketPtr();
    if (!target->IsWritable()) {
        Refuse(IDS_DIRECTORY_READ_ONLY, folder->GetName());
        return AdBucketPtr();
    }
    // The lookup goes by the stored item's name and also finds the item itself, so copying an item
    // into the folder it already lies in is refused as a clash.
    if (buckets.BucketExists(folder, m_bucketId) != 0) {
        AdBucketPtr stored = buckets.GetBucket(m_bucketId);
        Refuse(ExistsMessage(), stored ? stored->GetName() : GetName(), folder->GetName());
        return AdBucketPtr();
    }
    return copy(buckets, folder);
}

// Works in one of two ways: with a new parent it moves the item and ignores newName, without one
// it renames. Both only prepare the stored item in their branch; the write comes once at the end.
BOOL CPTreeNode::Rename(const CPTreeNode *newParent, CString *newName) {
    AdSessionPtr session = GetSession();
    CPBuckets buckets(session);
    AdBucketPtr stored;
    long owner = 0; // the owner the item goes to; 0 while it keeps its own
    bool ownerChanged = false;
    if (newParent != nullptr) {
        AdBucketPtr target = buckets.GetBucket(newParent->GetBucketID());
        stored = target ? buckets.GetBucket(m_bucketId) : AdBucketPtr();
        if (!target || !stored)
            return FALSE;
        if (!newParent->IsWritable()) {
            Refuse(IDS_DIRECTORY_READ_ONLY, target->GetName());
            return FALSE;
        }
        if (!IsEditable()) {
            Refuse(IDS_FILE_READ_ONLY, stored->GetName());
            return FALSE;
        }
        if (buckets.BucketExists(target, m_bucketId) != 0) {
            Refuse(ExistsMessage(), stored->GetName(), target->GetName());
            return FALSE;
        }
        owner = target->GetUserId();
        // Compared before the move is written, because a different owner means that the whole
        // subtree has to change hands and not just this item.
        ownerChanged = stored->GetUserId() != owner;
        stored->SetParent(target);
    } else {
        if (newName == nullptr)
            return FALSE;
        // Trims the caller's own string, so the caller afterwards sees the name as it was checked
        // and stored.
        newName->Trim();
        stored = buckets.GetBucket(m_bucketId);
        if (!stored)
            return FALSE;
        if (!IsEditable() || !m_mastership) {
            Refuse(IDS_FILE_READ_ONLY, stored->GetName());
            return FALSE;
        }
        // An empty name is left to the store, whose refusal is shown.
        if (!newName->IsEmpty() && !buckets.CheckItemName(*newName))
            return FALSE;
        // The folder is null when the item has no parent or the parent cannot be read; the clash
        // message then shows an empty folder name.
        AdBucketPtr folder = DeskpanesSilent<AdBucketPtr>([&] { return stored->GetParent(); });
        long found = buckets.IsNameUnique(folder, *newName);
        // Finding the item itself is no clash: if item 42 is given the name it already has, the
        // lookup answers 42 and the rename goes on.
        if (found != 0 && found != m_bucketId) {
            Refuse(ExistsMessage(), *newName, folder ? folder->GetName() : CString());
            return FALSE;
        }
        try {
            stored->SetName(*newName);
        } catch (KeMsgException *refused) {
            deskpanes::ReportCaught(refused);
            return FALSE;
        } catch (CException *other) {
            // MFC exceptions caught by pointer have to be released with Delete, or the object
            // leaks.
            other->Delete();
            return FALSE;
        }
    }
    // A new owner is given by ChangeUser, which lists the children under the owner they are
    // stored with (the item's own, until it is given away).
    bool written = ownerChanged ? GiveTo(stored, owner) : DeskpanesReported<bool>([&] {
        stored->Update();
        return true;
    });
    // A moved item leaves its entry (the tree inserts it again under the new folder) only once
    // it is stored there.
    if (written && newParent != nullptr)
        m_hItem = nullptr;
    return written ? TRUE : FALSE;
}

void CPTreeNode::ChangeUser(AdBucketPtr stored, long newUser) { GiveTo(stored, newUser); }

// Changes the owner depth first: for folder 5 with items 6 and 7, both items are written under the
// new user before the folder. Each level lists its children under the owner its item still has, so
// the item's own owner must change last.
bool CPTreeNode::GiveTo(AdBucketPtr stored, long newUser) {
    if (!stored)
        return false;
    AdSessionPtr session = GetSession();
    CDWordArray children;
    DeskpanesReported<int>([&] {
        ::GetBucketIds(session, stored->GetUserId(), stored, CPBUCKET_MASK_TREE, nullptr, children);
        return 0;
    });
    CPBuckets buckets(session);
    for (INT_PTR index = 0; index < children.GetSize(); ++index)
        GiveTo(buckets.GetBucket(static_cast<long>(children[index])), newUser);
    // Setting the owner and writing it stand in one reported step; a failure in either gives
    // false. A move's new parent, set by Rename on the same object, is written by this Update too.
    return DeskpanesReported<bool>([&] {
        stored->SetUserId(newUser);
        stored->Update();
        return true;
    });
}

// ---- the requests every item answers ----

BOOL CPTreeNode::OnGetSession(void *extra) {
    if (extra != nullptr)
        *static_cast<AdSessionPtr *>(extra) = GetSession();
    return TRUE;
}

// Returns FALSE when there is no manager, whereas OnGetSession returns TRUE even when the session
// it hands out is null.
BOOL CPTreeNode::OnGetFormMgr(void *extra) {
    if (extra == nullptr)
        return FALSE;
    CPFormMgr *manager = GetFormMgr();
    *static_cast<CPFormMgr **>(extra) = manager;
    return manager != nullptr;
}

// The extra pointer must be a CString. It is left untouched for an item that is not stored or
// cannot be read, so the caller should pass it in empty.
BOOL CPTreeNode::OnGetDbId(void *extra) {
    if (extra != nullptr && m_bucketId != 0) {
        AdBucketPtr stored = CPBuckets(GetSession()).GetBucket(m_bucketId);
        // The id is a long: formatted whole, never cut to an int.
        if (stored)
            static_cast<CString *>(extra)->Format(L"%ld", static_cast<long>(stored->GetDbId()));
    }
    return TRUE;
}

BOOL CPTreeNode::OnGetDbName(void *extra) {
    CWinApp *app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(UM_GETDBNAME, 0, extra, nullptr);
}

BOOL CPTreeNode::OnHasMastership(void *extra) {
    if (extra != nullptr)
        *static_cast<int *>(extra) = m_mastership;
    return TRUE;
}

// ---- leaves ----

IMPLEMENT_DYNAMIC(CPTreeLeaf, CPTreeNode)

BEGIN_MESSAGE_MAP(CPTreeLeaf, CPTreeNode)
ON_COMMAND_PEXTRA(UM_GETDISPLAYNAME, OnGetDisplayName)
ON_COMMAND_PEXTRA(UM_GETFULLPATHNAME, OnGetFullPathName)
ON_COMMAND_PEXTRA(UM_ISMODIFIED, OnIsModified)
ON_COMMAND_PEXTRA(UM_SETMODIFIED, OnSetModified)
ON_COMMAND_PEXTRA(UM_ISWRITABLE, OnIsWritable)
ON_COMMAND_PEXTRA(UM_ISREVERTABLE, OnIsRevertable)
ON_COMMAND_PEXTRA(UM_REVERT, OnRevert)
ON_COMMAND_PEXTRA(UM_DELETE, OnDelete)
ON_COMMAND_PEXTRA(UM_EDIT, OnEdit)
ON_COMMAND_PEXTRA(UM_RUN, OnRun)
ON_COMMAND_PEXTRA(UM_SAVE, OnSave)
ON_COMMAND_PEXTRA(UM_REQUERY, OnRequery)
END_MESSAGE_MAP()

CPTreeLeaf::CPTreeLeaf() = default;

CPTreeLeaf::~CPTreeLeaf() = default;

int CPTreeLeaf::Export() { return 0; }

// There must be a stored version to go back to, so a new item is not revertable however much it
// was changed.
int CPTreeLeaf::IsRevertable() { return m_bucketId != 0 && m_modified; }

BOOL CPTreeLeaf::Delete() {
    if (m_bucketId != 0) {
        CPBuckets buckets(GetSession());
        // The entry and its item stay when the stored item could not be deleted; one already
        // gone (deleted in another window) counts as deleted.
        if (!buckets.DeleteBucket(m_bucketId) && buckets.IsBucket(m_bucketId))
            return FALSE;
        // The id is kept in a local because ForgetStored still needs it after the member is
        // cleared.
        const long id = m_bucketId;
        m_bucketId = 0;
        ForgetStored(buckets, id);
    }
    // The item must have been made with new. After TRUE the caller's pointer is dead, while after
    // FALSE the item is still whole.
    delete this;
    return TRUE;
}

// The titles are refreshed only after a successful change, since both a rename and a move alter
// the path of the item.
BOOL CPTreeLeaf::Rename(const CPTreeNode *newParent, CString *newName) {
    if (!CPTreeNode::Rename(newParent, newName))
        return FALSE;
    deskpanes::RefreshItemTitles(this);
    return TRUE;
}

int CPTreeLeaf::Requery(int, int) { return FALSE; }

AdBucketPtr CPTreeLeaf::BuildBucket(CPTreeFolder *, CString &) { return AdBucketPtr(); }

BOOL CPTreeLeaf::StoreInto(AdBucketPtr) { return FALSE; }

void CPTreeLeaf::JoinOpenItems() {
    if (!CUtils::IsLeafListEmpty())
        CUtils::GetLeafList().AddLeaf(this);
}

void CPTreeLeaf::LeaveOpenItems() {
    if (!CUtils::IsLeafListEmpty())
        CUtils::GetLeafList().RemoveLeaf(this);
}

void CPTreeLeaf::CloseDocuments() { deskpanes::CloseItemDocuments(this); }

// An empty result means that the person cancelled, so callers must test for it before they write
// anything.
CString CPTreeLeaf::ChooseExportPath(UINT title, const wchar_t *extension, const wchar_t *filter) {
    CString caption;
    caption.LoadString(title);
    CFileDialog dialog(FALSE, extension, GetName(),
                       OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                       m_pWorkspaceTree);
    // The structure holds just the pointer, so the caption has to stay alive until DoModal
    // returns.
    dialog.m_ofn.lpstrTitle = caption;
    if (dialog.DoModal() != IDOK)
        return CString();
    return dialog.GetPathName();
}

void CPTreeLeaf::SetItem(HTREEITEM item) {
    CPTreeNode::SetItem(item);
    // The new entry's label has not been marked by this item yet. Clearing the flag first lets
    // SyncLabelMark add the mark when the item is already modified.
    m_labelMarked = false;
    SyncLabelMark();
}

void CPTreeLeaf::SyncLabelMark() {
    if (m_hItem == nullptr || m_pWorkspaceTree == nullptr)
        return;
    CString label = m_pWorkspaceTree->GetItemText(m_hItem);
    // The flag tells a mark added here from a name that really ends in " *": an unmodified item
    // named "Top *" keeps its label. "Orders" becomes "Orders *" when modified and "Orders" again
    // afterwards.
    const bool marked = m_labelMarked && label.GetLength() > 1 && label.Right(2) == L" *";
    if (m_modified && !marked)
        label += L" *";
    else if (!m_modified && marked)
        label = label.Left(label.GetLength() - 2);
    else
        return;
    m_labelMarked = m_modified != 0;
    m_pWorkspaceTree->SetItemText(m_hItem, label);
    deskpanes::RefreshItemTitles(this);
}

BOOL CPTreeLeaf::OnGetDisplayName(void *extra) {
    // The label exactly as shown (with its modified mark) while the item has an entry.
    if (extra != nullptr)
        *static_cast<CString *>(extra) = (m_hItem != nullptr && m_pWorkspaceTree != nullptr)
                                             ? m_pWorkspaceTree->GetItemText(m_hItem)
                                             : GetName();
    return TRUE;
}

// The path is built on GetName, so it lacks the modified mark that the display name shows.
BOOL CPTreeLeaf::OnGetFullPathName(void *extra) {
    if (extra != nullptr)
        *static_cast<CString *>(extra) = MakeFullPathName();
    return TRUE;
}

// The answer is the return value itself; the extra pointer is not used.
BOOL CPTreeLeaf::OnIsModified(void *) { return m_modified; }

BOOL CPTreeLeaf::OnSetModified(void *extra) {
    // The flag itself travels as the pointer.
    SetModified(extra != nullptr ? 1 : 0);
    return TRUE;
}

// Stricter than IsWritable alone: an item whose folder is writable still answers FALSE when it
// lacks mastership.
BOOL CPTreeLeaf::OnIsWritable(void *) { return IsWritable() && m_mastership ? TRUE : FALSE; }

BOOL CPTreeLeaf::OnIsRevertable(void *) { return IsRevertable(); }

BOOL CPTreeLeaf::OnRevert(void *) {
    Revert();
    return TRUE;
}

// After TRUE from CPTreeLeaf::Delete the object no longer exists, so the sender must not send it
// anything more.
BOOL CPTreeLeaf::OnDelete(void *) { return Delete(); }

// The number travels in the pointer value and is not an address. TRUE says that the request was
// handled, not that Edit succeeded.
BOOL CPTreeLeaf::OnEdit(void *extra) {
    Edit(static_cast<unsigned>(reinterpret_cast<UINT_PTR>(extra)));
    return TRUE;
}

// Here the pointer is a real address of a long, unlike in OnEdit and OnSave; null stands for 0.
BOOL CPTreeLeaf::OnRun(void *extra) {
    long temporary = extra != nullptr ? *static_cast<long *>(extra) : 0;
    return Run(temporary, FALSE, nullptr);
}

// The save-as flag is the pointer value itself, so a null pointer asks for a plain save.
BOOL CPTreeLeaf::OnSave(void *extra) {
    return Save(static_cast<int>(reinterpret_cast<INT_PTR>(extra)));
}

BOOL CPTreeLeaf::OnRequery(void *) { return Requery(FALSE, FALSE); }
