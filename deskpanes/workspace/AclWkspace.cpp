// The folder permissions dialog (see AclWkspace.h): opening, the grid's rows and the information
// lines, applying and removing grid changes on the selected folder, Apply, Revert, OK and Cancel,
// the filters and show options over the committed permissions, and the two closing questions.
// The XML report's members are in AclReport.cpp.
#include "AclWkspace.h"

#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdBucketMgr.h>
#include <AdMessageUtil.h>
#include <LMHelp.h>

#include <list>
#include <vector>

namespace {

// The dialog's designed size and the places of its tree and grid, in pixels (the template gives
// no positions): tall enough for twelve grid rows and wide enough for every grid column.
const CRect kDialogRect(0, 0, 820, 475);
// The tree ends at x 270 and the grid starts at 285, so 15 pixels separate them, and the grid's
// right edge at 805 leaves the same 15 before the dialog's width of 820. A change to one rectangle
// has to be balanced in the others.
const CRect kTreeRect(10, 70, 270, 400);
const CRect kGridRect(285, 70, 805, 330);

// Moves without repainting, which is enough because it runs while the dialog is being initialized.
// An id with no window in the template is passed over.
void PlaceChild(CWnd &dialog, int id, const CRect &rect) {
    if (CWnd *child = dialog.GetDlgItem(id))
        child->MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), FALSE);
}

// The display texts of the access kinds 1 to 4, in kind order.
constexpr int kAccessKinds = 4;
// The index is the kind minus one. PermissionToText reads the table to show a kind and
// PermissionKindFromText searches it to turn a grid text back into one, so a changed order would
// alter both what is shown and what is applied.
const UINT kAccessTextIds[kAccessKinds] = {IDS_ACL_NO_ACCESS, IDS_ACL_READ_ONLY, IDS_ACL_READ_WRITE,
                                           IDS_ACL_READ_LIMITED};

// "(Yes)": the group may change permissions, through a right that is not applied to this folder.
CString InheritedYes() { return L"(" + DeskpanesText(IDS_ACL_YES) + L")"; }

} // namespace

// The text is emptied first, so a caller's earlier value never survives a null permission or a
// kind outside 1 to 4. Kind 3, for example, takes index 2 and gives the read-write text, while
// kind 5 leaves the text empty.
void PermissionToText(AdPermissionPtr permission, CString &text) {
    text.Empty();
    if (!permission)
        return;
    const int kind = static_cast<int>(permission->GetKind());
    if (kind >= 1 && kind <= kAccessKinds)
        text = DeskpanesText(kAccessTextIds[kind - 1]);
}

// Walks from the folder up to the top and puts each name at the front of the list, so C inside B
// inside A is collected as A, B, C and gives "A/B/C". A null folder never enters the loop and
// gives an empty path.
CString PlainFolderPath(AdFolderPtr folder) {
    std::list<CString> names;
    for (AdFolderPtr step = folder; step; step = step->LookupParentFolder())
        names.push_front(step->GetName());
    CString path;
    for (const CString &name : names) {
        if (!path.IsEmpty())
            path += L"/";
        path += name;
    }
    return path;
}

BEGIN_MESSAGE_MAP(AclWkspace, CDialog)
ON_BN_CLICKED(IDC_ACL_FILTER_USER, OnFilterByUser)
ON_BN_CLICKED(IDC_ACL_FILTER_GROUP, OnFilterByGroup)
ON_BN_CLICKED(IDC_ACL_PREVIEW, OnPreview)
ON_BN_CLICKED(IDC_ACL_APPLY, OnApply)
ON_BN_CLICKED(IDC_ACL_REVERT, OnRevert)
ON_BN_CLICKED(IDC_ACL_HELP, OnHelp)
ON_BN_CLICKED(IDC_ACL_SAVE_REPORT, OnSaveReport)
ON_BN_CLICKED(IDC_ACL_SHOW_EFFECTIVE, OnShowOptionChanged)
ON_BN_CLICKED(IDC_ACL_SHOW_CHANGE, OnShowOptionChanged)
ON_CBN_SELCHANGE(IDC_ACL_USERS, OnUserChanged)
ON_CBN_SELCHANGE(IDC_ACL_GROUPS, OnGroupChanged)
ON_MESSAGE(UM_ACLCHANGED, OnGridNotify)
ON_MESSAGE(UM_ACLUNCHANGED, OnGridNotify)
ON_MESSAGE(UM_ACLBLOCKED, OnGridNotify)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

AclWkspace::AclWkspace(AdSessionPtr session, AdBucketPtr folderItem, CWnd *parent)
    : CDialog(IDD_ACL_WKSPACE, parent), m_session(session) {
    // Selection and root start as the same object. SettleSelectedFolder later has to keep them the
    // same when it reads the folder again.
    m_ObjRootFolder = AdFolder::GetFolderFromBucket(folderItem);
    m_ObjSelectedFolder = m_ObjRootFolder;
}

AclWkspace::~AclWkspace() {
    m_ObjSelectedFolder = AdFolderPtr();
    m_ObjRootFolder = AdFolderPtr();
    CGXGridWnd::UnregisterClass();
}

// These controls are bound during CDialog::OnInitDialog, so none of them can be used before that
// call returns. The grid is not among them: OnInitDialog subclasses it by hand.
void AclWkspace::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ACL_TREE, m_tree);
    DDX_Control(pDX, IDC_ACL_INFO_EFFECTIVE, m_infoEffective);
    DDX_Control(pDX, IDC_ACL_INFO_MAY_CHANGE, m_infoMayChange);
    DDX_Control(pDX, IDC_ACL_INFO_PATH, m_infoPath);
}

// The order matters: the base call binds the controls, the grid is set up before rows are written,
// and the selection is reset before anything asks for the selected folder. The preview is made
// last, so a failure on the way leaves m_preview null.
BOOL AclWkspace::OnInitDialog() {
    CDialog::OnInitDialog();
    MoveWindow(kDialogRect.left, kDialogRect.top, kDialogRect.Width(), kDialogRect.Height(), FALSE);
    PlaceChild(*this, IDC_ACL_TREE, kTreeRect);
    PlaceChild(*this, IDC_ACL_GRID, kGridRect);
    try {
        m_grid.SubclassDlgItem(IDC_ACL_GRID, this);
        m_grid.Initialize();
        CGXGridParam *param = m_grid.GetParam();
        // Undo recording is off while the grid is set up and filled, and on again afterwards, so
        // that a person cannot undo the initial fill.
        param->EnableUndo(FALSE);
        param->EnableSelection(GX_SELCELL | GX_SELDRAG | GX_SELSHIFT | GX_SELROW | GX_SELCOL |
                               GX_SELMULTIPLE);
        param->SetActivateCellFlags(GX_CAFOCUS_NONE);
        param->SetSpecialMode(GX_MODELBOX_MS);
        param->SetHideCurrentCell(GX_HIDE_INACTIVEFRAME);
        param->SetActivateCellFlags(GX_CAFOCUS_DBLCLICKONCELL);
        param->SetSortRowsOnDblClk(TRUE);
        m_grid.SetRowCapacity(16);
        m_grid.SetRowCount(16, GX_UPDATENOW);
        m_grid.SetColCount(5, GX_UPDATENOW);
        m_grid.SetupColumns();

        // The selection goes back to the root first, because FillGroupsGrid reads its rows and
        // information lines from the selected folder.
        ResetSelectedFolder();
        FillGroupsGrid();
        param->EnableUndo(TRUE);

        m_tree.LoadImages();
        m_tree.SetDialogMode(1);
        m_tree.Load(GetRootFolder());
        if (HTREEITEM root = m_tree.GetRootItem()) {
            m_tree.Expand(root, TVE_EXPAND);
            // Existing permission lines are removed before all of them are added, so no line can
            // appear twice. ApplyOrRevert and ShowChosenLines keep the same order.
            m_tree.RemovePermissionLines(root);
            m_tree.AddAllPermissionLines(root);
            m_tree.SelectItem(root);
        }

        m_infoPath.SetWindowText(PlainFolderPath(GetSelectedFolder()));
        CString permission;
        PermissionToText(GetSelectedFolder()->GetPermission(), permission);
        m_infoEffective.SetWindowText(DeskpanesText(IDS_ACL_YOUR_EFFECTIVE) + permission);

        // Nothing is pending yet. The buttons must say so, because HasPendingChanges reads their
        // state and OK or Cancel would otherwise ask about changes nobody made.
        EnablePending(FALSE);
        GetDlgItem(IDC_ACL_USERS)->EnableWindow(FALSE);
        GetDlgItem(IDC_ACL_GROUPS)->EnableWindow(TRUE);
        CheckDlgButton(IDC_ACL_FILTER_GROUP, BST_CHECKED);
        OnFilterByGroup();

        m_preview = std::make_unique<PreviewDialog>(this);
    } catch (...) {
        // A failed opening leaves the buttons disabled and the information lines blank, so no
        // half-read folder is described, and the exception then goes on to the caller.
        EnablePending(FALSE);
        GetDlgItem(IDC_ACL_USERS)->EnableWindow(FALSE);
        GetDlgItem(IDC_ACL_GROUPS)->EnableWindow(TRUE);
        m_infoPath.SetWindowText(L"");
        m_infoMayChange.SetWindowText(L"");
        m_infoEffective.SetWindowText(L"");
        throw;
    }
    return TRUE;
}

int AclWkspace::IsSecurityEnabled() { return GetSelectedFolder()->IsSecurityEnabled() ? 1 : 0; }

AdFolderPtr AclWkspace::GetSelectedFolder() {
    if (!m_ObjSelectedFolder)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"m_ObjSelectedFolder != 0", L"aclwksp", __LINE__);
    return m_ObjSelectedFolder;
}

AdFolderPtr AclWkspace::GetRootFolder() {
    if (!m_ObjRootFolder)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"m_ObjRootFolder != 0", L"aclwksp", __LINE__);
    return m_ObjRootFolder;
}

void AclWkspace::SetSelectedFolder(AdFolderPtr folder, int editEnabled) {
    m_ObjSelectedFolder = folder;
    m_editEnabled = editEnabled;
}

void AclWkspace::ResetSelectedFolder() { m_ObjSelectedFolder = m_ObjRootFolder; }

// Tests the pointer directly, because GetSelectedFolder throws on an empty one. The selection can
// be empty after a commit or revert whose folder could not be found again.
int AclWkspace::IsSelectedFolderNull() const { return m_ObjSelectedFolder ? 0 : 1; }

int AclWkspace::CanChangePermissions() {
    return GetSelectedFolder()->CanChangePermissions() ? 1 : 0;
}

int AclWkspace::CanGroupChangePermissions(long groupId) {
    return GetSelectedFolder()->CanGroupChangePermissions(groupId) ? 1 : 0;
}

int AclWkspace::IsFolderMastered() { return GetSelectedFolder()->IsMasteredHere() ? 1 : 0; }

AdPermissionPtr AclWkspace::LookupAppliedCPPermForGroup(long groupId) {
    return GetSelectedFolder()->LookupAppliedCPPermForGroup(groupId);
}

AdPermissionPtr AclWkspace::GetPermission() { return GetSelectedFolder()->GetPermission(); }

AdPermissionPtr AclWkspace::GetPermissionForGroup(long groupId) {
    return GetSelectedFolder()->GetPermissionForGroup(groupId);
}

// Each row pairs the permission applied on this folder with the effective one, so a group without
// an applied permission here can have an empty first text and still show an effective one. The row
// number is the group's index in the list of known groups.
void AclWkspace::FillGroupsGrid() {
    // With the root deleted or unloaded the grid is left with no rows, and the return comes before
    // the information lines are touched.
    if (GetRootFolder()->DeletedOrUnloaded()) {
        m_grid.SetRowCount(0, GX_UPDATENOW);
        return;
    }
    AdFolderPtr folder = GetSelectedFolder();
    CArray<long, long> ids;
    CStringArray names;
    AdAccessControlMgr::Get(m_session)->GetAllKnownGroups(ids, names, 1, 3);
    m_grid.SetGroupCount(static_cast<unsigned long>(names.GetSize()));
    UpdateFolderInfo();
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        long id = ids[i];
        CString permission, effective;
        PermissionToText(folder->LookupAppliedAccessPermForGroup(id), permission);
        PermissionToText(folder->GetPermissionForGroup(id), effective);
        m_grid.AddGroupRow(static_cast<int>(i), names[i], permission, effective,
                           ChangeTextForGroup(id));
    }
}

// Two questions give three answers: a group without the right gets "No", one with the right
// applied on this folder gets "Yes", and one with the right but nothing applied here gets "(Yes)".
// ApplyGridChanges relies on the brackets to tell the last two apart.
CString AclWkspace::ChangeTextForGroup(long groupId) {
    if (!CanGroupChangePermissions(groupId))
        return DeskpanesText(IDS_ACL_NO);
    return LookupAppliedCPPermForGroup(groupId) ? DeskpanesText(IDS_ACL_YES) : InheritedYes();
}

void AclWkspace::UpdateFolderInfo() {
    m_infoPath.SetWindowText(PlainFolderPath(GetSelectedFolder()));
    m_infoMayChange.SetWindowText(
        DeskpanesText(CanChangePermissions() ? IDS_ACL_MAY_MODIFY : IDS_ACL_MAY_NOT_MODIFY));
    CString permission;
    PermissionToText(GetPermission(), permission);
    m_infoEffective.SetWindowText(DeskpanesText(IDS_ACL_YOUR_EFFECTIVE) + permission);
}

// The comparison is exact, against the same loaded strings the grid shows. Kind 5 covers three
// texts, so a caller that gets 5 must look at the text again to know whether the right is given,
// taken away or only inherited.
int AclWkspace::PermissionKindFromText(const CString &text) {
    if (text.IsEmpty())
        return 0;
    for (int kind = 1; kind <= kAccessKinds; ++kind) {
        if (text == DeskpanesText(kAccessTextIds[kind - 1]))
            return kind;
    }
    if (text == DeskpanesText(IDS_ACL_YES) || text == DeskpanesText(IDS_ACL_NO) ||
        text == InheritedYes())
        return 5;
    return -1;
}

namespace {

// A permission of the named group on the folder, of the kind the text names.
AdPermissionPtr GridPermission(AdAccessControlMgr *access, const AdFolderPtr &folder,
                               const CString &group, const CString &value) {
    // The kind comes straight from the text, so callers skip empty values first: an empty text
    // would build a permission of kind 0.
    AdPermissionPtr permission = access->BuildPermission();
    permission->SetKind(AclWkspace::PermissionKindFromText(value));
    permission->SetGroup(access->GetGroupByName(group));
    permission->SetObjectType(2);
    permission->SetObjectId(folder->GetDbId());
    return permission;
}

} // namespace

// Works on the held permissions only; nothing is committed here. With the values "Read-Only", "No"
// and an empty text, an administrator's call removes the second group's change right at once,
// skips the third, and adds the first group's kind 2 permission after the loop.
void AclWkspace::ApplyGridChanges(CStringArray &groups, CStringArray &values, int count) {
    if (count <= 0)
        return;
    AdAccessControlMgr *access = AdAccessControlMgr::Get(m_session);
    AdFolderPtr folder = GetSelectedFolder();
    std::vector<AdPermissionPtr> added;
    for (int i = 0; i < count; ++i) {
        if (values[i].IsEmpty())
            continue;
        AdPermissionPtr permission = GridPermission(access, folder, groups[i], values[i]);
        // Kind 5 is the change right, and its text decides what happens: "No" removes it, "(Yes)"
        // is skipped, and "Yes" falls through to be added with the access permissions.
        if (permission->GetKind() == 5) {
            // Only administrators give or take the right to change permissions here; "(Yes)"
            // comes from elsewhere and is never applied.
            if (!m_session->IsSecurityAdmin() && !m_session->IsPublicFolderAdmin())
                continue;
            if (values[i] == DeskpanesText(IDS_ACL_NO)) {
                folder->RemovePermissions(access->BuildPermissionSet(&permission, 1));
                continue;
            }
            if (values[i] == InheritedYes())
                continue;
        }
        added.push_back(permission);
    }
    // The additions go to the folder in one set, after any removals made in the loop. With nothing
    // collected the folder is not called at all.
    if (!added.empty())
        folder->AddPermissions(
            access->BuildPermissionSet(added.data(), static_cast<int>(added.size())));
}

// Collects a permission for each pair with a value and removes them in one call. The arrays run in
// parallel, so values must have at least as many entries as groups.
void AclWkspace::RemoveGroupPermissions(CStringArray &groups, CStringArray &values) {
    INT_PTR count = groups.GetSize();
    if (count == 0)
        return;
    AdAccessControlMgr *access = AdAccessControlMgr::Get(m_session);
    AdFolderPtr folder = GetSelectedFolder();
    std::vector<AdPermissionPtr> removed;
    for (INT_PTR i = 0; i < count; ++i) {
        if (!values[i].IsEmpty())
            removed.push_back(GridPermission(access, folder, groups[i], values[i]));
    }
    if (!removed.empty())
        folder->RemovePermissions(
            access->BuildPermissionSet(removed.data(), static_cast<int>(removed.size())));
}

// Session and id are taken from the folder before it is settled, because the object is then
// replaced by one looked up under that id. Pointers to the selected folder that a caller took
// earlier still refer to the old object, so they must be fetched again.
void AclWkspace::SettleSelectedFolder(bool commit) {
    AdFolderPtr folder = GetSelectedFolder();
    AdSessionPtr session = folder->GetSession();
    long id = folder->GetDbId();
    if (commit)
        folder->CommitPermissions();
    else
        folder->RevertPermissions();
    m_ObjSelectedFolder = AdWorkspaceMgr::Get(session)->LookupFolder(id);
    // The tree draws the top folder from the root folder: when that is the selected one, it
    // must be the object read again, not one holding the permissions of before.
    if (m_ObjSelectedFolder && m_ObjRootFolder && m_ObjRootFolder->GetDbId() == id)
        m_ObjRootFolder = m_ObjSelectedFolder;
}

// The lambda reaches its true only when settling did not throw. Apply, Revert and OK come through
// here to tell the person of a failure, while WithCommittedPermissions uses the plain revert and
// lets the exception pass to its caller.
bool AclWkspace::SettleReported(bool commit) {
    return DeskpanesReported<bool>(
        [&] {
            SettleSelectedFolder(commit);
            return true;
        },
        IDS_ACL_NOT_CHANGED);
}

void AclWkspace::CommitSelectedFolder() { SettleSelectedFolder(true); }

void AclWkspace::RevertSelectedFolder() { SettleSelectedFolder(false); }

// There is no separate flag, so enabling or disabling the Preview button changes the answer. Do it
// only through EnablePending, which keeps the three buttons in step.
BOOL AclWkspace::HasPendingChanges() {
    CWnd *preview = GetDlgItem(IDC_ACL_PREVIEW);
    return CWnd::GetSafeHwndOf(preview) != nullptr && preview->IsWindowEnabled();
}

void AclWkspace::WithCommittedPermissions(const std::function<void()> &work) {
    if (!HasPendingChanges()) {
        work();
        return;
    }
    // The folder's held permissions are what is pending, removals included (a removed permission
    // leaves nothing in the grid to apply again), so they are what is put back.
    m_grid.LeaveCurrentCell();
    // Taken before the revert, which drops the held permissions. The current cell is left even
    // earlier, so whatever that step does to the folder is already in this set.
    AdPermissionSetPtr pending = GetSelectedFolder()->GetAppliedPermissionsForGroup(0);
    RevertSelectedFolder();
    // The folder is fetched anew because the revert replaced the object. The committed permissions
    // are removed before the pending ones are added: if A and B are committed and B's removal is
    // pending, adding A alone would leave B in place and lose the removal.
    auto putBack = [&] {
        AdFolderPtr folder = GetSelectedFolder();
        folder->RemovePermissions(folder->GetAppliedPermissionsForGroup(0));
        folder->AddPermissions(pending);
    };
    try {
        work();
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
}

void AclWkspace::EnablePending(BOOL enable) {
    for (int id : {IDC_ACL_PREVIEW, IDC_ACL_APPLY, IDC_ACL_REVERT}) {
        if (CWnd *button = GetDlgItem(id))
            button->EnableWindow(enable);
    }
}

// After a successful settle the tree, the grid and the filter are all rebuilt, since they were
// drawn from the state before it.
void AclWkspace::ApplyOrRevert(bool commit) {
    // Read before settling, because afterwards the selected folder may be gone and could no longer
    // name its parent. Zero means there is no parent to fall back on.
    long parentId = 0;
    if (AdFolderPtr parent = GetSelectedFolder()->LookupParentFolder())
        parentId = parent->GetDbId();
    // A failed commit or revert changes nothing: the grid keeps its marks and values, the held
    // changes stay pending and the buttons stay enabled.
    if (!SettleReported(commit))
        return;
    EnablePending(FALSE);

    m_tree.DeleteAll();
    m_tree.Load(GetRootFolder());
    HTREEITEM root = m_tree.GetRootItem();
    if (root)
        m_tree.RemovePermissionLines(root);
    AdFolderPtr parent =
        parentId != 0 ? AdWorkspaceMgr::Get(m_session)->LookupFolder(parentId) : AdFolderPtr();
    // Only when the selected folder was not found again is its parent selected in its place;
    // otherwise the selection stays as it was.
    if (root && parent && !GetRootFolder()->DeletedOrUnloaded() && IsSelectedFolderNull())
        m_tree.SelectFolderItem(root, parent);
    if (root)
        m_tree.AddAllPermissionLines(root);
    FillGroupsGrid();

    // CheckDlgButton sends no click message, so the handler is called directly to switch the two
    // lists and refill the group list.
    CheckDlgButton(IDC_ACL_FILTER_GROUP, BST_CHECKED);
    CheckDlgButton(IDC_ACL_FILTER_USER, BST_UNCHECKED);
    OnFilterByGroup();
}

void AclWkspace::OnApply() { ApplyOrRevert(true); }

void AclWkspace::OnRevert() { ApplyOrRevert(false); }

// Yes commits and No reverts, and both then close the dialog. With nothing pending it closes
// without a question.
void AclWkspace::OnOK() {
    if (HasPendingChanges()) {
        OnOkDialog ask(nullptr);
        if (ask.DoModal() == IDOK) {
            // A commit that failed keeps the dialog open with the changes pending.
            if (!SettleReported(true))
                return;
        } else {
            RevertSelectedFolder();
        }
    }
    // The tree is emptied while its window still exists. OK and Cancel both end with 0, so the
    // caller cannot tell them apart by the result.
    m_tree.DeleteAll();
    EndDialog(0);
}

// Any answer but Yes keeps the dialog open with the changes still pending.
void AclWkspace::OnCancel() {
    if (HasPendingChanges()) {
        OnCancelDialog ask(nullptr);
        if (ask.DoModal() != IDOK)
            return;
        RevertSelectedFolder();
    }
    m_tree.DeleteAll();
    EndDialog(0);
}

void AclWkspace::FillFilterList(CComboBox *list, const CArray<long, long> &ids,
                                const CStringArray &names) {
    list->SendMessage(WM_CLEAR);
    list->ResetContent();
    // The blank entry at index 0 is the choice that shows the lines of every group, so names start
    // one place later: names[0] goes to index 1.
    list->InsertString(0, L"");
    list->SetItemData(0, 0);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        // InsertString does not sort, unlike AddString, so the entries keep the order of the
        // arrays. The id is stored at the index the list returns, which ties it to its own name.
        int at = list->InsertString(static_cast<int>(i + 1), names[i]);
        list->SetItemData(at, static_cast<DWORD_PTR>(ids[i]));
    }
}

// Switches the lists and refills this one only; the tree's lines stay as they are until an entry
// is chosen.
void AclWkspace::OnFilterByGroup() {
    GetDlgItem(IDC_ACL_USERS)->EnableWindow(FALSE);
    GetDlgItem(IDC_ACL_GROUPS)->EnableWindow(TRUE);
    CArray<long, long> ids;
    CStringArray names;
    AdAccessControlMgr::Get(m_session)->GetAllKnownGroups(ids, names, 1, 3);
    FillFilterList(static_cast<CComboBox *>(GetDlgItem(IDC_ACL_GROUPS)), ids, names);
}

void AclWkspace::OnFilterByUser() {
    GetDlgItem(IDC_ACL_GROUPS)->EnableWindow(FALSE);
    GetDlgItem(IDC_ACL_USERS)->EnableWindow(TRUE);
    CArray<long, long> ids;
    CStringArray names;
    AdAccessControlMgr::Get(m_session)->GetAllKnownUsers(ids, names, 1, 3);
    FillFilterList(static_cast<CComboBox *>(GetDlgItem(IDC_ACL_USERS)), ids, names);
}

namespace {

// The tree's permission lines for the list's chosen group or user (`query`), or of every group
// when the empty entry is chosen; drawn over the committed permissions.
void ShowChosenLines(AclWkspace &dialog, CComboBox *list, CTreeAcl::Query query) {
    // With nothing chosen GetCurSel gives -1, the text stays empty, and the call ends in the same
    // branch as the blank entry.
    CString text;
    long id = 0;
    int chosen = list->GetCurSel();
    if (chosen >= 0) {
        list->GetLBText(chosen, text);
        id = static_cast<long>(list->GetItemData(chosen));
    }
    CTreeAcl &tree = dialog.GetTree();
    dialog.WithCommittedPermissions([&] {
        HTREEITEM root = tree.GetRootItem();
        if (!root)
            return;
        tree.RemovePermissionLines(root);
        if (text.IsEmpty())
            tree.AddAllPermissionLines(root);
        else if (query == CTreeAcl::Query::kForGroup)
            tree.AddGroupPermissionLines(root, id);
        else
            tree.AddUserPermissionLines(root, id);
    });
}

} // namespace

void AclWkspace::OnGroupChanged() {
    ShowChosenLines(*this, static_cast<CComboBox *>(GetDlgItem(IDC_ACL_GROUPS)),
                    CTreeAcl::Query::kForGroup);
}

void AclWkspace::OnUserChanged() {
    ShowChosenLines(*this, static_cast<CComboBox *>(GetDlgItem(IDC_ACL_USERS)),
                    CTreeAcl::Query::kForUser);
}

// Both check boxes come here, so the flags are built afresh from the two states on each click.
// With neither checked they are 0.
void AclWkspace::OnShowOptionChanged() {
    int flags = 0;
    if (IsDlgButtonChecked(IDC_ACL_SHOW_EFFECTIVE) == BST_CHECKED)
        flags |= CTreeAcl::kShowEffective;
    if (IsDlgButtonChecked(IDC_ACL_SHOW_CHANGE) == BST_CHECKED)
        flags |= CTreeAcl::kShowChange;
    // Relabeling runs over the committed permissions, so pending grid changes do not show in the
    // labels.
    WithCommittedPermissions([&] {
        if (HTREEITEM root = m_tree.GetRootItem())
            m_tree.RelabelFolders(root, flags);
    });
}

void AclWkspace::OnPreview() {
    if (m_preview)
        m_preview->DoModal();
}

void AclWkspace::OnHelp() { LMHelp::LMShowHelp(kHelpTopic); }

LRESULT AclWkspace::OnCommandHelp(WPARAM, LPARAM) {
    OnHelp();
    return 1;
}

// Three messages share this handler, so the event is read from lParam and not from the message
// number. A change refreshes the computed columns before the buttons are enabled; the blocked
// event falls to the default and changes nothing.
LRESULT AclWkspace::OnGridNotify(WPARAM, LPARAM lParam) {
    switch (static_cast<UINT>(lParam)) {
    case UM_ACLCHANGED:
        m_grid.RefreshComputedColumns();
        EnablePending(TRUE);
        break;
    case UM_ACLUNCHANGED:
        EnablePending(FALSE);
        break;
    default:
        break;
    }
    return 0;
}

OnOkDialog::OnOkDialog(CWnd *parent) : CDialog(IDD_ACL_ON_OK, parent) {}

OnCancelDialog::OnCancelDialog(CWnd *parent) : CDialog(IDD_ACL_ON_CANCEL, parent) {}
