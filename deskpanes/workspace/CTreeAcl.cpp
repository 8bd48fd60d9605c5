// The permission trees of the folder permissions dialog and of its preview (see CTreeAcl.h).
#include "CTreeAcl.h"

#include "AclWkspace.h"
#include "DeskpanesIds.h"
#include "DeskpanesStrings.h"

#include <AdAccessControl.h>
#include <AdBucketMgr.h>
#include <AdMessageUtil.h>
#include <AdStringList.h>
#include <LMHelp.h>

#include <utility>
#include <vector>

namespace {

// The images of the tree's image list.
enum : int { kImageOpenFolder = 0, kImageClosedFolder = 1, kImagePermission = 2 };

// Source name of the trees' failed consistency checks.
constexpr const wchar_t *kAclCheckSource = L"aclwkstree";

// The children of `item` as they are now, so that a walk may insert or delete below it.
std::vector<HTREEITEM> ChildrenOf(const CTreeCtrl &tree, HTREEITEM item) {
    // Following sibling handles while items are deleted would step from a handle that is gone, and
    // inserted lines would turn up in the same walk.
    std::vector<HTREEITEM> children;
    for (HTREEITEM child = tree.GetChildItem(item); child != nullptr;
         child = tree.GetNextSiblingItem(child))
        children.push_back(child);
    return children;
}

} // namespace

CString ChangePermissionText() {
    CString text;
    text.LoadString(IDS_ACLTREE_CHANGE_PERMISSION);
    return text;
}

// ---------------------------------------------------------------------------------------------
// CTreeAcl

BEGIN_MESSAGE_MAP(CTreeAcl, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CTreeAcl::CTreeAcl() : m_images(new CImageList) {}

// The control does not own its image list, so the list is detached while the window still exists
// and then freed here. If the window has already gone, freeing the list is all that is left.
CTreeAcl::~CTreeAcl() {
    if (GetSafeHwnd() != nullptr) {
        DeleteAllItems();
        SetImageList(nullptr, TVSIL_NORMAL);
    }
    delete m_images;
}

void CTreeAcl::LoadImages() {
    // The preview's trees get a new window each time the preview opens; the list is made once.
    if (m_images->GetSafeHandle() == nullptr && m_images->Create(16, 16, ILC_MASK, 2, 3)) {
        // The order of the bitmaps gives the image indexes 0, 1 and 2 and must match the image
        // enum above. White becomes the transparent colour.
        for (UINT id : {IDB_ACL_OPEN_FOLDER, IDB_ACL_CLOSED_FOLDER, IDB_ACL_PERMISSION}) {
            CBitmap bitmap;
            bitmap.LoadBitmap(id);
            m_images->Add(bitmap, RGB(255, 255, 255));
        }
    }
    SetImageList(m_images, TVSIL_NORMAL);
}

// The permissions dialog around this tree, or null when the tree is not in dialog mode or its
// parent is another window. Callers take null as a tree that stands alone, with no flags and no
// selected folder to keep in step.
AclWkspace *CTreeAcl::Dialog() const {
    if (!m_dialogMode)
        return nullptr;
    return dynamic_cast<AclWkspace *>(GetParent());
}

int CTreeAcl::DialogFlags() const {
    AclWkspace *dialog = Dialog();
    if (dialog == nullptr)
        return 0;
    int flags = 0;
    if (dialog->IsDlgButtonChecked(IDC_ACL_SHOW_EFFECTIVE))
        flags |= kShowEffective;
    if (dialog->IsDlgButtonChecked(IDC_ACL_SHOW_CHANGE))
        flags |= kShowChange;
    return flags;
}

// For a folder Public with the permission text Read, kShowEffective gives "Public ( Read ) ". With
// kShowChange as well, the change text follows after a comma if the folder's permissions may be
// changed. With kShowChange alone the brackets hold just that text, and with neither flag the
// label is the plain name.
CString CTreeAcl::FolderLabel(AdFolderPtr folder, int flags) {
    CString label = folder->GetName();
    const bool change = (flags & kShowChange) && folder->CanChangePermissions();
    if (flags & kShowEffective) {
        CString effective;
        PermissionToText(folder->GetPermission(), effective);
        label += L" ( " + effective;
        if (change)
            label += L" , " + ChangePermissionText();
        label += L" ) ";
    } else if (change) {
        label += L" ( " + ChangePermissionText() + L" ) ";
    }
    return label;
}

// Builds the tree under one root and settles which item is selected. It does not clear earlier
// items, so a filled tree goes through DeleteAll first; otherwise a second root would be added
// beside the old one.
void CTreeAcl::Load(AdFolderPtr root) {
    m_rootName = root->GetName();
    m_session = root->GetSession();
    m_rootFolder = AdFolderPtr();
    // A root that is gone leaves no root folder and no selected item, while the name and session
    // just read are kept.
    if (root->DeletedOrUnloaded()) {
        if (HTREEITEM existing = GetRootItem())
            DeleteItem(existing);
        m_selectedFolderItem = nullptr;
        return;
    }
    m_rootFolder = root;
    HTREEITEM rootItem =
        InsertItem(TVIF_TEXT, FolderLabel(root, DialogFlags()), 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
    SetItemFolder(rootItem, root);

    // Null serves as "not found yet": the test of the root here or FillChildren below may set it,
    // and the check after them relies on that.
    m_selectedFolderItem = nullptr;
    AclWkspace *dialog = Dialog();
    if (dialog != nullptr && !dialog->IsSelectedFolderNull() &&
        dialog->GetSelectedFolder()->GetDbId() == dialog->GetRootFolder()->GetDbId())
        m_selectedFolderItem = rootItem;
    FillChildren(rootItem, root);
    if (m_selectedFolderItem == nullptr) {
        // The dialog's selected folder is not in the tree (any more): the root stands for it.
        m_selectedFolderItem = rootItem;
        if (dialog != nullptr && !dialog->IsSelectedFolderNull())
            dialog->ResetSelectedFolder();
    }
    SelectItem(m_selectedFolderItem);
    Expand(m_selectedFolderItem, TVE_EXPAND);
}

// Adds the whole folder branch below the item, depth first, with siblings sorted by label. On the
// way it looks for the dialog's selected folder by database id, since the folder objects read here
// may be different ones.
void CTreeAcl::FillChildren(HTREEITEM item, AdFolderPtr folder) {
    AdFolderSetPtr subfolders = folder->GetSubfolders();
    AclWkspace *dialog = Dialog();
    const int flags = DialogFlags();
    for (int i = 0; subfolders && i < subfolders->GetLength(); ++i) {
        AdFolderPtr subfolder(subfolders->GetItem(i));
        HTREEITEM child =
            InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, FolderLabel(subfolder, flags),
                       kImageClosedFolder, kImageOpenFolder, 0, 0, 0, item, TVI_SORT);
        SetItemFolder(child, subfolder);
        if (dialog != nullptr && !dialog->IsSelectedFolderNull() &&
            dialog->GetSelectedFolder()->GetDbId() == subfolder->GetDbId()) {
            m_selectedFolderItem = child;
            // Gives the dialog the folder object just read in place of the one it held, so that
            // tree and dialog work with the same object.
            dialog->SetSelectedFolder(subfolder, 1);
        }
        FillChildren(child, subfolder);
    }
}

// Takes out the permission lines of the whole branch and leaves its folders. Run it before adding
// lines again, because the adding methods do not look for lines already there.
void CTreeAcl::RemovePermissionLines(HTREEITEM item) {
    for (HTREEITEM child : ChildrenOf(*this, item)) {
        if (GetItemData(child) == kPermissionLine)
            DeleteItem(child);
        else
            RemovePermissionLines(child);
    }
}

void CTreeAcl::AddAllPermissionLines(HTREEITEM item) {
    // Uses the group query with id 0 instead of a particular group's id.
    AddPermissionLines(item, Query::kForGroup, 0);
}

void CTreeAcl::AddGroupPermissionLines(HTREEITEM item, long groupId) {
    AddPermissionLines(item, Query::kForGroup, groupId);
}

void CTreeAcl::AddUserPermissionLines(HTREEITEM item, long userId) {
    AddPermissionLines(item, Query::kForUser, userId);
}

// Adds the lines of the item's folder, then does the same for each child. The children are listed
// before the first insert, so the recursion does not visit the new lines. An item without a folder
// gets no lines.
void CTreeAcl::AddPermissionLines(HTREEITEM item, Query query, long id) {
    const std::vector<HTREEITEM> children = ChildrenOf(*this, item);
    AdFolderPtr folder;
    if (GetFolderForItem(item, folder)) {
        CStringArray lines;
        BuildPermissionLines(lines, folder, query, id);
        // The first line goes to the top and each further one after the line before it. That keeps
        // the sorted order of the texts and puts them above the subfolders.
        HTREEITEM after = TVI_FIRST;
        for (int i = 0; i < lines.GetSize(); ++i)
            after = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, lines[i],
                               kImagePermission, kImagePermission, 0, 0,
                               static_cast<LPARAM>(kPermissionLine), item, after);
    }
    for (HTREEITEM child : children)
        AddPermissionLines(child, query, id);
}

// Turns the applied permissions of one folder into texts of the form group:permission. The id is
// read as a group's or a user's depending on the query.
void CTreeAcl::BuildPermissionLines(CStringArray &lines, AdFolderPtr &folder, Query query,
                                    long id) {
    AdPermissionSetPtr permissions = query == Query::kForGroup
                                         ? folder->GetAppliedPermissionsForGroup(id)
                                         : folder->GetAppliedPermissionsForUser(id);
    for (int i = 0; permissions && i < permissions->GetLength(); ++i) {
        AdPermissionPtr permission(permissions->GetItem(i));
        CString text;
        PermissionToText(permission, text);
        // A permission with no text of its own is shown with the change-permission text, so that
        // no line ends at the colon.
        if (text.IsEmpty())
            text = ChangePermissionText();
        lines.Add(permission->GetGroupName(3) + L":" + text);
    }
    // Several permissions can give the same group and text; after sorting they leave one line.
    AdSortStrings(lines, AD_SORT_CASE_INSENSITIVE, AD_SORT_ASCENDING, AD_SORT_DROP_DUPLICATES);
}

// Rewrites the labels of the item, of the siblings after it and of everything below them.
// Permission lines have no folder and keep their text.
void CTreeAcl::RelabelFolders(HTREEITEM item, int flags) {
    // Siblings in a loop, children by recursion: the depth stays that of the folder tree.
    for (; item != nullptr; item = GetNextSiblingItem(item)) {
        AdFolderPtr folder;
        if (!GetFolderForItem(item, folder))
            continue;
        SetItemText(item, FolderLabel(folder, flags));
        RelabelFolders(GetChildItem(item), flags);
    }
}

// Searches the branch depth first for the folder's database id and selects the first match,
// telling the dialog as well. Returns 1 when found, else 0; a permission line or a missing folder
// also gives 0.
int CTreeAcl::SelectFolderItem(HTREEITEM item, AdFolderPtr folder) {
    AdFolderPtr itemFolder;
    if (item == nullptr || !folder || !GetFolderForItem(item, itemFolder))
        return 0;
    if (itemFolder->GetDbId() == folder->GetDbId()) {
        if (AclWkspace *dialog = Dialog())
            dialog->SetSelectedFolder(folder, 1);
        m_selectedFolderItem = item;
        SelectItem(item);
        Expand(item, TVE_EXPAND);
        return 1;
    }
    for (HTREEITEM child : ChildrenOf(*this, item)) {
        if (SelectFolderItem(child, folder))
            return 1;
    }
    return 0;
}

// Finds the folder behind an item from the id kept as its item data. Returns 0 when there is no
// id, when the item is a permission line or when the lookup finds nothing. In the first two cases
// the caller's folder is left untouched.
int CTreeAcl::GetFolderForItem(HTREEITEM item, AdFolderPtr &folder) {
    const DWORD_PTR data = GetItemData(item);
    if (data == 0 || data == kPermissionLine)
        return 0;
    // The root is answered with the folder object given to Load, without a lookup.
    if (m_rootFolder && data == static_cast<DWORD_PTR>(m_rootFolder->GetDbId()) &&
        item == GetRootItem()) {
        folder = m_rootFolder;
        return 1;
    }
    folder = AdWorkspaceMgr::Get(GetSession())->LookupFolder(static_cast<long>(data));
    return folder ? 1 : 0;
}

// Stores the id, not a pointer, so an item keeps no folder object alive. The marker
// kPermissionLine shares this field and must not equal a folder's id.
void CTreeAcl::SetItemFolder(HTREEITEM item, AdFolderPtr folder) {
    SetItemData(item, static_cast<DWORD_PTR>(folder->GetDbId()));
}

// Throws when Load has not yet supplied a session, so callers need no null check. DeleteAll does
// not clear the session.
AdSessionPtr CTreeAcl::GetSession() {
    if (!m_session)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"m_session != 0", kAclCheckSource, __LINE__);
    return m_session;
}

// Also works when the window does not exist; the folder reference and the item handle are dropped
// either way, as the handle means nothing once the items are gone.
void CTreeAcl::DeleteAll() {
    if (GetSafeHwnd() != nullptr)
        DeleteAllItems();
    m_selectedFolderItem = nullptr;
    m_rootFolder = AdFolderPtr();
}

void CTreeAcl::OnLButtonDown(UINT nFlags, CPoint point) {
    // Only a press on an item reaches the control (which selects it); elsewhere it is swallowed.
    UINT where = 0;
    if (HitTest(point, &where) != nullptr && (where & TVHT_ONITEM))
        CTreeCtrl::OnLButtonDown(nFlags, point);
}

void CTreeAcl::OnLButtonUp(UINT nFlags, CPoint point) {
    UINT where = 0;
    HTREEITEM item = HitTest(point, &where);
    // Acts when the button is released over the selected item. A press on one item that is
    // released over another changes nothing in the dialog.
    if (item == nullptr || !(where & TVHT_ONITEM) || item != GetSelectedItem())
        return;
    AclWkspace *dialog = Dialog();
    if (dialog == nullptr) {
        CTreeCtrl::OnLButtonUp(nFlags, point);
        return;
    }
    AdFolderPtr folder;
    const bool folderItem = GetFolderForItem(item, folder) != 0;
    if (folderItem || GetItemData(item) == kPermissionLine) {
        // Another folder would take the grid away from changes that are not applied yet.
        if (dialog->HasPendingChanges()) {
            dialog->SendMessage(UM_ACLBLOCKED, 0, UM_ACLBLOCKED);
            AfxMessageBox(IDS_ACLTREE_APPLY_FIRST, MB_OK);
            // The press has already moved the highlight, so it is put back on the last folder item
            // chosen.
            SelectItem(m_selectedFolderItem);
            return;
        }
        if (folderItem) {
            dialog->SetSelectedFolder(folder, 1);
            // Set for folder items alone: after a click on a permission line it still names the
            // folder item chosen before.
            m_selectedFolderItem = item;
        } else {
            // A permission line carries no folder id, so its folder comes from the parent item. A
            // parent without a folder breaks the tree's structure and is thrown as a failed check.
            if (!GetFolderForItem(GetParentItem(item), folder))
                AdThrowMsgExcept(AdGetBadValue0MsgID(), L"GetFolderForItem(ParentItem, fol)",
                                 kAclCheckSource, __LINE__);
            // A permission line shows its folder in the grid, read only.
            dialog->SetSelectedFolder(folder, 0);
        }
        // Both calls read the dialog's selected folder, so they follow SetSelectedFolder.
        dialog->FillGroupsGrid();
        dialog->UpdateFolderInfo();
        if (folderItem)
            dialog->SendMessage(UM_ACLUNCHANGED, 0, UM_ACLUNCHANGED);
    }
    CTreeCtrl::OnLButtonUp(nFlags, point);
}

// ---------------------------------------------------------------------------------------------
// CTreePreview: the plain mouse behaviour of a tree control.

BEGIN_MESSAGE_MAP(CTreePreview, CTreeAcl)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CTreePreview::OnLButtonDown(UINT nFlags, CPoint point) {
    // Calls CTreeCtrl directly and skips CTreeAcl, whose handlers filter clicks and drive the
    // permissions dialog.
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

void CTreePreview::OnLButtonUp(UINT nFlags, CPoint point) { CTreeCtrl::OnLButtonUp(nFlags, point); }

// ---------------------------------------------------------------------------------------------
// PreviewDialog

BEGIN_MESSAGE_MAP(PreviewDialog, CDialog)
ON_COMMAND(IDOK, OnOK)
ON_BN_CLICKED(IDC_ACL_FILTER_GROUP, OnFilterByGroup)
ON_CBN_SELCHANGE(IDC_ACL_GROUPS, OnGroupChanged)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

PreviewDialog::PreviewDialog(CWnd *parent) : CDialog(IDD_ACL_PREVIEW, parent) {}

PreviewDialog::~PreviewDialog() {
    m_after.DeleteAll();
    m_before.DeleteAll();
}

// Finds the permissions dialog that the preview reads from: first the parent given at
// construction, then the window's owner. It throws when neither is one, so the result is not null.
AclWkspace *PreviewDialog::Owner() const {
    auto *owner = dynamic_cast<AclWkspace *>(m_pParentWnd);
    if (owner == nullptr && GetSafeHwnd() != nullptr)
        owner = dynamic_cast<AclWkspace *>(GetOwner());
    if (owner == nullptr)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"owner != 0", kAclCheckSource, __LINE__);
    return owner;
}

void PreviewDialog::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ACL_TREE, m_after);
    DDX_Control(pDX, IDC_ACL_PREVIEW_BEFORE, m_before);
}

BOOL PreviewDialog::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches both tree objects; the image lists and
    // folders below need those windows.
    CDialog::OnInitDialog();
    // The template gives no positions: the preview takes its designed size (443 by 319 units),
    // the two trees side by side and tall enough for a folder tree with its permission lines.
    MoveWindow(0, 0, 775, 640, FALSE);
    for (const auto &[id, left] : {std::pair<int, int>{IDC_ACL_PREVIEW_BEFORE, 10},
                                   std::pair<int, int>{IDC_ACL_TREE, 392}}) {
        // The before tree spans 10 to 382 and the after tree 392 to 764, which leaves 10 pixels
        // between them within the width of 775.
        if (CWnd *tree = GetDlgItem(id))
            tree->MoveWindow(left, 40, 372, 540, FALSE);
    }
    m_after.LoadImages();
    m_before.LoadImages();
    LoadTrees(-1);
    CheckRadioButton(IDC_ACL_FILTER_GROUP, IDC_ACL_FILTER_GROUP, IDC_ACL_FILTER_GROUP);
    // Checking a radio button from code sends no click, so the handler is called directly to
    // enable and fill the group list.
    OnFilterByGroup();
    return TRUE;
}

// Rebuilds both trees for one group, or with every folder's lines unfiltered when the id is
// negative. Filtered trees also show the effective permission in their folder labels.
void PreviewDialog::LoadTrees(long groupId) {
    AclWkspace *owner = Owner();
    m_after.DeleteAll();
    m_before.DeleteAll();
    auto fill = [groupId](CTreePreview &tree, AdFolderPtr folder) {
        // Outside dialog mode, Load neither reads the check boxes nor changes the owner's selected
        // folder.
        tree.SetDialogMode(0);
        tree.Load(folder);
        HTREEITEM root = tree.GetRootItem();
        if (root == nullptr)
            return;
        tree.Expand(root, TVE_EXPAND);
        // Old lines go before new ones are added, and the labels are written last with the flags
        // for this view.
        tree.RemovePermissionLines(root);
        if (groupId < 0) {
            tree.AddAllPermissionLines(root);
            tree.RelabelFolders(root, 0);
        } else {
            tree.AddGroupPermissionLines(root, groupId);
            tree.RelabelFolders(root, CTreeAcl::kShowEffective);
        }
    };
    // The after tree reads the selected folder while it still holds the pending changes; the
    // before tree reads it with them taken out (and put back afterwards).
    fill(m_after, owner->GetSelectedFolder());
    // The labels and lines are copied as text inside the call, so the before tree keeps the
    // committed state on screen after the pending changes return.
    owner->WithCommittedPermissions([&] { fill(m_before, owner->GetSelectedFolder()); });
}

void PreviewDialog::OnFilterByGroup() {
    auto *groups = static_cast<CComboBox *>(GetDlgItem(IDC_ACL_GROUPS));
    if (groups == nullptr)
        return;
    groups->EnableWindow(TRUE);
    CArray<long, long> ids;
    CStringArray names;
    AdAccessControlMgr::Get(Owner()->GetSession())->GetAllKnownGroups(ids, names, 1, 3);
    AclWkspace::FillFilterList(groups, ids, names);
}

void PreviewDialog::OnGroupChanged() {
    auto *groups = static_cast<CComboBox *>(GetDlgItem(IDC_ACL_GROUPS));
    if (groups == nullptr)
        return;
    CString text;
    groups->GetWindowText(text);
    const int chosen = groups->GetCurSel();
    // Empty text or no selection means no filter. Otherwise the entry's item data is the group id.
    if (text.IsEmpty() || chosen < 0)
        LoadTrees(-1);
    else
        LoadTrees(static_cast<long>(groups->GetItemData(chosen)));
}

void PreviewDialog::OnOK() {
    // The trees are emptied while their windows still exist, which also releases their root
    // folders. DoModal then returns 0, not IDOK.
    m_after.DeleteAll();
    m_before.DeleteAll();
    EndDialog(0);
}

LRESULT PreviewDialog::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kHelpTopic);
    // A nonzero result tells MFC that the help request was handled, so it is not passed on to the
    // parent window.
    return 1;
}
