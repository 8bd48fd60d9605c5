// CTreeAcl: the folder tree of the folder permissions dialog (AclWkspace): the folder the dialog
// was opened on with all its subfolders, each folder optionally followed by the person's own
// effective permission and change right, and first under each folder one line per permission
// applied to it ("group:permission") for all groups, one group or one user. Choosing a folder
// makes it the dialog's selected folder; choosing a permission line shows that line's folder in
// the grid, read only; both are refused while changes are pending.
//
// CTreePreview is the same tree with a tree control's plain mouse behaviour; PreviewDialog shows
// two of them side by side, the selected folder's permissions before and after the pending
// changes.
//
// Item data: a folder item holds its folder's database id, a permission line kPermissionLine (2);
// 0 and 2 mean the item has no folder.
#pragma once

#include "DeskpanesApi.h"

#include <AdFolder.h>
#include <AdSession.h>
#include <afxcmn.h>
#include <afxcoll.h>
#include <afxwin.h>

class AclWkspace;

// The text of a change permission in tree lines, folder labels and the permissions report
// ("Change-Permission").
DESKPANES_API CString ChangePermissionText();

// The bitmaps of the permission trees (the folder pictures are the workspace tree's).
enum : UINT {
    IDB_ACL_OPEN_FOLDER = 143,
    IDB_ACL_CLOSED_FOLDER = 141,
    IDB_ACL_PERMISSION = 124,
};

class DESKPANES_API CTreeAcl : public CTreeCtrl {
public:
    static constexpr DWORD_PTR kPermissionLine = 2;
    // Bits of the folder-label flags.
    static constexpr int kShowEffective = 1;
    static constexpr int kShowChange = 2;

    CTreeAcl();
    ~CTreeAcl() override;

    void LoadImages();
    // 1 in the permissions dialog, 0 in the preview; set before the tree is first loaded.
    void SetDialogMode(int mode) { m_dialogMode = mode; }
    int GetDialogMode() const { return m_dialogMode; }

    // Fills an empty tree with `root` and its subtree.
    void Load(AdFolderPtr root);
    void FillChildren(HTREEITEM item, AdFolderPtr folder);
    void RemovePermissionLines(HTREEITEM item);
    void AddAllPermissionLines(HTREEITEM item);
    void AddGroupPermissionLines(HTREEITEM item, long groupId);
    void AddUserPermissionLines(HTREEITEM item, long userId);
    // Which applied permissions a line list shows.
    enum class Query { kForGroup, kForUser };
    void BuildPermissionLines(CStringArray &lines, AdFolderPtr &folder, Query query, long id);
    void RelabelFolders(HTREEITEM item, int flags);
    int SelectFolderItem(HTREEITEM item, AdFolderPtr folder);
    int GetFolderForItem(HTREEITEM item, AdFolderPtr &folder);
    void SetItemFolder(HTREEITEM item, AdFolderPtr folder);
    // The session of the loaded root; throws (a failed consistency check) without one.
    AdSessionPtr GetSession();
    HTREEITEM GetSelectedFolderItem() const { return m_selectedFolderItem; }
    // Deletes every item.
    void DeleteAll();

    // A folder item's label: the folder's name and the suffix for `flags`.
    CString FolderLabel(AdFolderPtr folder, int flags);

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

    // The permissions dialog that owns the tree; null outside one (and in the preview).
    AclWkspace *Dialog() const;
    // The label flags as the dialog's check boxes say (0 outside dialog mode).
    int DialogFlags() const;
    // Adds the lines of `query`/`id` under `item` and its subtree.
    void AddPermissionLines(HTREEITEM item, Query query, long id);

    int m_dialogMode = 0;
    HTREEITEM m_selectedFolderItem = nullptr;
    CString m_rootName;
    CImageList *m_images;
    AdSessionPtr m_session;
    // The folder object the tree was loaded from: the root item answers with it rather than with
    // a fresh copy, so that permissions held in it but not yet committed (the preview's after
    // tree) are what its lines and label show.
    AdFolderPtr m_rootFolder;
};

class DESKPANES_API CTreePreview : public CTreeAcl {
protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()
};

class DESKPANES_API PreviewDialog : public CDialog {
public:
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/u_preview_permissions.htm";

    explicit PreviewDialog(CWnd *parent = nullptr);
    ~PreviewDialog() override;

    CTreePreview &GetBeforeTree() { return m_before; }
    CTreePreview &GetAfterTree() { return m_after; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnFilterByGroup();
    afx_msg void OnGroupChanged();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // The permissions dialog this preview belongs to (its owner).
    AclWkspace *Owner() const;
    // Loads both trees over the owner's selected folder: the after tree with the pending
    // changes, the before tree without them; `groupId` -1 shows every group with plain labels.
    void LoadTrees(long groupId);

    CTreePreview m_after;  // 5329
    CTreePreview m_before; // 5330
};
