// AclWkspace: the folder permissions dialog. A person looks at, and where allowed changes, the
// group permissions of a workspace folder and of every folder below it. Four pieces share one
// state, the selected folder: the folder tree (CTreeAcl), the permissions grid (CGXGridWndder),
// the preview (PreviewDialog) and the XML report (Save Report).
//
// Grid changes go into the selected folder's held permissions at once; only Apply (or OK after
// confirmation) commits them, Revert (or Cancel after confirmation, or No on OK) drops them. The
// tree, the labels, the preview and the report always show committed permissions: while changes
// are pending, each of them takes the folder's held permissions, reverts the folder, does its
// work and puts the held permissions back (WithCommittedPermissions), also when the work throws.
//
// The enabled state of the Preview button stands for "changes are pending"; Preview, Apply and
// Revert are enabled and disabled together.
#pragma once

#include "CGXGridWndder.h"
#include "CTreeAcl.h"
#include "DeskpanesApi.h"

#include <AdFolder.h>
#include <AdSession.h>
#include <afxcoll.h>
#include <afxtempl.h>
#include <afxwin.h>

#include <functional>
#include <memory>

class PreviewDialog;

// The dialog's template and controls.
enum : UINT {
    IDD_ACL_WKSPACE = 119,
    IDD_ACL_PREVIEW = 120,
    IDD_ACL_ON_OK = 122,
    IDD_ACL_ON_CANCEL = 123,
    IDR_ACL_GRID_POPUP = 121,
};
enum : int {
    IDC_ACL_INFO_EFFECTIVE = 8,  // third information line: the user's effective permission
    IDC_ACL_INFO_MAY_CHANGE = 9, // second line: whether the user may change permissions here
    IDC_ACL_APPLY = 10,
    IDC_ACL_PREVIEW = 12,
    IDC_ACL_INFO_PATH = 13, // first line: the selected folder's path
    IDC_ACL_REVERT = 14,
    IDC_ACL_SAVE_REPORT = 15,
    IDC_ACL_HELP = 20,
    IDC_ACL_FILTER_GROUP = 5325,
    IDC_ACL_FILTER_USER = 5326,
    IDC_ACL_GROUPS = 5327,
    IDC_ACL_USERS = 5328,
    IDC_ACL_TREE = 5329,
    IDC_ACL_PREVIEW_BEFORE = 5330,
    IDC_ACL_GRID = 5333,
    IDC_ACL_SHOW_CHANGE = 5338,
    IDC_ACL_SHOW_EFFECTIVE = 5534,
};

// The display text of a permission's kind: "No-Access", "Read-Only", "Read-Write",
// "Read-Limited"; the empty text for a null permission, kind 0, kind 5 (change permission) and
// any other value.
DESKPANES_API void PermissionToText(AdPermissionPtr permission, CString &text);

// A folder's path as a person reads it: the folders' plain names from the top-level folder down,
// joined by "/" (the store's path quotes "%", "/" and "\"; this one does not). Empty for null.
DESKPANES_API CString PlainFolderPath(AdFolderPtr folder);

class DESKPANES_API AclWkspace : public CDialog {
public:
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/u_vw_chng_add_perms.htm";

    AclWkspace(AdSessionPtr session, AdBucketPtr folderItem, CWnd *parent = nullptr);
    ~AclWkspace() override;

    // Whether the database keeps folder permissions (the caller shows 1909 otherwise).
    int IsSecurityEnabled();

    // The folders. GetSelectedFolder and GetRootFolder throw (a failed consistency check) on an
    // empty pointer.
    AdFolderPtr GetSelectedFolder();
    AdFolderPtr GetRootFolder();
    void SetSelectedFolder(AdFolderPtr folder, int editEnabled);
    void ResetSelectedFolder();
    int IsSelectedFolderNull() const;
    int IsEditEnabled() const { return m_editEnabled; }
    void SetEditEnabled(int enabled) { m_editEnabled = enabled; }
    AdSessionPtr GetSession() const { return m_session; }

    // Forwarders to the selected folder.
    int CanChangePermissions();
    int CanGroupChangePermissions(long groupId);
    int IsFolderMastered();
    AdPermissionPtr LookupAppliedCPPermForGroup(long groupId);
    AdPermissionPtr GetPermission();
    AdPermissionPtr GetPermissionForGroup(long groupId);

    // The grid's change permission text of the group on the selected folder: "No", "Yes", or
    // "(Yes)" when the right is not applied to this folder.
    CString ChangeTextForGroup(long groupId);
    // Fills the grid with one row per known group for the selected folder.
    void FillGroupsGrid();
    // Sets the three information lines for the selected folder.
    void UpdateFolderInfo();
    // Applies (group, value) pairs to the selected folder's held permissions.
    void ApplyGridChanges(CStringArray &groups, CStringArray &values, int count);
    // Removes the (group, value) permissions from the selected folder's held permissions.
    void RemoveGroupPermissions(CStringArray &groups, CStringArray &values);
    // Commit or revert the selected folder, then read it again (null when it has gone); the root
    // folder, when it is the same folder, is the object read again too.
    void CommitSelectedFolder();
    void RevertSelectedFolder();
    // The kind of a display text: "" 0, "No-Access" 1, "Read-Only" 2, "Read-Write" 3,
    // "Read-Limited" 4, "Yes", "No", "(Yes)" 5; any other text -1.
    static int PermissionKindFromText(const CString &text);

    // Fills a filter list (the dialog's and the preview's): an empty entry (item data 0), then
    // each name with its id as item data.
    static void FillFilterList(CComboBox *list, const CArray<long, long> &ids,
                               const CStringArray &names);

    // Whether changes are pending (the Preview button is enabled).
    BOOL HasPendingChanges();
    // Runs `work` over the committed permissions: when changes are pending, the selected folder's
    // held permissions are taken, the folder reverted, `work` run and the held permissions put
    // back, also when `work` throws (the exception then goes on).
    void WithCommittedPermissions(const std::function<void()> &work);

    // The grid, the tree and the static lines, for the pieces that share the dialog.
    CGXGridWndder &GetGrid() { return m_grid; }
    CTreeAcl &GetTree() { return m_tree; }

    // The XML report (Save Report): fills the report group lists and the whole report text for
    // `root`; AppendFolderReport appends the body of one folder at `depth`. A folder below the
    // root whose name holds a character XML cannot hold (a control character other than TAB, CR
    // and LF, U+FFFE, U+FFFF) is left out with everything below it and named in
    // GetReportLeftOut (text 1934 each); such a character in the root's name, its path or a
    // group's name cannot be written: BuildReport throws (a CUserException after telling the
    // person).
    void BuildReport(AdFolderPtr root);
    void AppendFolderReport(AdFolderPtr folder, int depth);
    const CString &GetReportText() const { return m_report; }
    const CStringArray &GetReportLeftOut() const { return m_reportLeftOut; }
    // Writes the report text to `path` through a temporary file renamed over it; FALSE (after
    // telling the person) when it cannot be written.
    BOOL WriteReport(const CString &path);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnFilterByUser();
    afx_msg void OnFilterByGroup();
    afx_msg void OnPreview();
    afx_msg void OnApply();
    afx_msg void OnRevert();
    afx_msg void OnHelp();
    afx_msg void OnSaveReport();
    afx_msg void OnShowOptionChanged();
    afx_msg void OnUserChanged();
    afx_msg void OnGroupChanged();
    afx_msg LRESULT OnGridNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // CommitSelectedFolder and RevertSelectedFolder alike: `commit` chooses the platform call.
    void SettleSelectedFolder(bool commit);
    // The same, a failure reported to the person (IDS_ACL_NOT_CHANGED); whether it succeeded.
    bool SettleReported(bool commit);
    // Apply and Revert alike: `commit` chooses the platform call.
    void ApplyOrRevert(bool commit);
    // Enables or disables Preview, Apply and Revert together.
    void EnablePending(BOOL enable);

    std::unique_ptr<PreviewDialog> m_preview;
    CString m_report;
    CTreeAcl m_tree;
    AdSessionPtr m_session;
    CStatic m_infoEffective; // 8
    CStatic m_infoMayChange; // 9
    CStatic m_infoPath;      // 13
    CGXGridWndder m_grid;
    int m_editEnabled = 1;
    CArray<long, long> m_reportGroupIds;
    CStringArray m_reportGroupNames;
    CStringArray m_reportLeftOut;

public:
    AdFolderPtr m_ObjRootFolder;
    AdFolderPtr m_ObjSelectedFolder;
};

// The confirmation dialogs of OK ("Apply Changes?") and Cancel ("Discard Changes?"): Yes is IDOK,
// No is IDCANCEL.
class DESKPANES_API OnOkDialog : public CDialog {
public:
    explicit OnOkDialog(CWnd *parent = nullptr);
};

class DESKPANES_API OnCancelDialog : public CDialog {
public:
    explicit OnCancelDialog(CWnd *parent = nullptr);
};
