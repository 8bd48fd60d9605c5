// The workspace tree: the tree window of the workspace pane that shows the logged-on user's
// workspace - one root, under it the personal and the public folder, below them folders, grid
// queries, charts, reports and report formats. Each folder is read from the store when it is
// first opened and compared with the store whenever it is opened again. Every entry except the
// root and the placeholder children holds its workspace item (CPTreeFolder, CPTreeQuery,
// CPTreeReport, CPTreeReportFormat) as item data and owns it; the items reach the session and the
// form manager through the tree (CPTreeNode::m_pWorkspaceTree).
//
// The tree's work is spread over files by concern: loading and the building blocks
// (CWkspTreeLoad.cpp), the commands, keys, mouse and context menu (CWkspTreeCommands.cpp),
// favourites, start-up items and the query menu (CWkspTreeFavorites.cpp), dragging and the
// clipboard (CWkspTreeMoves.cpp), new and imported items and first saves (CWkspTreeNew.cpp), the
// host's entry points and the "wksptree" window class (CWkspTreeHost.cpp), result export, chart
// view, mastership and permissions (CWkspTreeHandOff.cpp), the remembered expanded folders
// (CTreeExpandState.cpp); the class, its map and its lifetime are in CWkspTree.cpp.
#pragma once

#include "DeskpanesApi.h"

#include <AdBucket.h>
#include <AdSession.h>
#include <afxcmn.h>
#include <afxwin.h>

#include <unordered_map>

class CPBuckets;
class CPFormMgr;
class CPTreeFolder;
class CPTreeLeaf;
class CPTreeNode;

// The kind of an entry as the tree names it to the host (with paths, and for the selection).
enum ITEMKIND : int {
    ITEMKIND_GRID_QUERY = 0,
    ITEMKIND_CHART = 1,
    ITEMKIND_REPORT = 2,
    ITEMKIND_REPORT_FORMAT = 3,
    ITEMKIND_FOLDER = 4, // a folder or the root
};

// Control id of the tree inside the workspace pane.
constexpr UINT IDC_WORKSPACE_TREE = 33261;

// The query-menu commands: favourite i runs as command kFirstFavoriteCommand + i, at most
// kMaxFavorites of them.
constexpr UINT kFirstFavoriteCommand = 33001;
constexpr UINT kMaxFavorites = 30;

class DESKPANES_API CWkspTree : public CTreeCtrl {
    DECLARE_DYNCREATE(CWkspTree)

public:
    // Image indexes of the item image list (deskpanes::LoadItemImages); the leaf images are
    // deskpanes::ItemImage's.
    enum Images : int {
        IMAGE_PLACEHOLDER = 0,
        IMAGE_OPEN_FOLDER = 1,
        IMAGE_CLOSED_FOLDER = 2,
    };

    CWkspTree();
    // Frees both image lists, forgets the favourites and clears CPTreeNode::m_pWorkspaceTree
    // when it is this tree.
    ~CWkspTree() override;

    // --- Session, form manager and loading ---------------------------------------------------
    // A copy of the session the tree works in (empty before InitTree).
    virtual AdSessionPtr GetSession();
    // Stores the session without reading anything.
    void SetSession(AdSessionPtr session);
    CPFormMgr *&GetFormMgr() { return m_pFormMgr; }
    int IsFarlinkEnabled() const { return m_bFarlinkEnabled; }
    // Fills the tree: asks the host application for the session (UM_GETSESSION) and loads with
    // it as the second form does.
    void InitTree();
    // Fills the tree in `session`: the root, the personal folder above the public one (each made
    // when missing), then the remembered open folders of this database, else the personal folder
    // opened (the public one when the personal folder is empty).
    void InitTree(AdSessionPtr session);
    // Remembers the open folders, then deletes every entry and frees every item object (the
    // stored items stay). The host calls it before a second InitTree.
    void EmptyTree();
    // The item of the selected entry; null without a selection or for the root.
    CPTreeNode *CurrentSelection();
    // The entry anywhere below the root whose item has the stored item's id; null when none.
    HTREEITEM GetTreeItemForBucket(AdBucketPtr bucket);

    // The entries the tree keeps: the root and the two top-level folders (null when missing).
    HTREEITEM GetRootEntry() const { return m_hRoot; }
    HTREEITEM GetPublicFolderEntry() const { return m_hPublicFolder; }
    HTREEITEM GetPersonalFolderEntry() const { return m_hPersonalFolder; }
    // The item an entry holds; null for the root, a placeholder and a null entry.
    CPTreeNode *NodeOf(HTREEITEM entry) const;

    // Answers the items' requests UM_GETSESSION and UM_GETFORMMGR (code 0, the out pointer as
    // pExtra); everything else goes the usual way.
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

    // --- Favourites, start-up items and the query menu ----------------------------------------
    // Runs the user's start-up items quietly, in order (once, after the tree was filled).
    void RunStartUpQuery();
    // Fills the host's query menu with the favourites from the CCmdUI's position (update handler
    // of command 33001); 1 when favourites were listed.
    int UpdateQueryMenu(CCmdUI *pCmdUI);
    // Runs favourite `index` of the last UpdateQueryMenu (command id less 33001).
    void RunByIndex(UINT index);

    // --- Host entry points -------------------------------------------------------------------
    // Registers the window class "wksptree" (a copy of the tree-view class whose windows become
    // CWkspTreeExported objects) in the current module; non-zero when it is registered.
    static int RegisterControlClass();
    // Passes a WM_COMMAND to the tree's command handling and answers its result.
    int OnCommandPublic(WPARAM wParam, LPARAM lParam);
    // 1 when the tree was activated by the mouse since it last lost the focus, or a label is
    // being edited.
    int HasFocus();
    int GoUpOneLevel();
    int CanGoUpOneLevel();
    int CanRunSelectedItem();
    int CanEditSelectedItem();
    int CanCutSelectedItem();
    int CanDeleteSelectedItem();
    int OnBucketEditable();
    int CanCopySelectedItem();
    int CanPasteSelectedItem();
    // `point` in client coordinates.
    int CanRenameSelectedItem(CPoint point);
    int CanChangeMastership();
    // The entry at `path` (labels joined by "\", without the root's) below `start`: only a
    // whole-path match; null when nothing matches.
    HTREEITEM PathName2HTREEITEM(CString path, HTREEITEM start);
    int IsItemModified(CString path);
    int SetItemModified(CString path, int modified);
    int IsItemModifiable(CString path);
    // Selects the entry at `path`; with `addIfMissing` an item found in the store by its path is
    // shown at its real place with its real mastership. 1 when selected.
    int WkspSelectItem(CString path, int addIfMissing);
    CString GetSelectedItemFullPathName();
    ITEMKIND GetSelectedItemKind();
    int IsPublicBucket(AdBucketPtr bucket);

    // --- New items ---------------------------------------------------------------------------
    // Makes a report format in the personal folder and lets the person design it at once.
    void OnQueryNewReportFormat();

    // --- Hooks -------------------------------------------------------------------------------
    // Called after a selection change and when the tree is activated; does nothing here.
    virtual void UpdateToolbar(CPTreeNode *node);

protected:
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
    BOOL PreTranslateMessage(MSG *pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- Building blocks (loading) -----------------------------------------------------------
    HTREEITEM MakeRootNode();
    // Inserts an entry under `parent` after `after` showing `image` (also as selected image)
    // and `text` ("unknown" when empty), holding `data`.
    HTREEITEM MakeNode(HTREEITEM parent, int image, const CString &text, LPARAM data,
                       HTREEITEM after);
    HTREEITEM AddDirectory(HTREEITEM parent, long id, const CString &name, HTREEITEM after,
                           int mastership, int addPlaceholder);
    HTREEITEM AddLeaf(HTREEITEM parent, long id, const CString &name, int image, int isNew,
                      int readOnly, int mastership);
    // 0: the personal folder; 1: the public folder; null when none.
    HTREEITEM GetUserFolder(int other);
    HTREEITEM LoadTopLevelFolder(long ownerId, const CString &name);
    // Reads (or compares again) a folder: 1 when done (also for the root and for a folder whose
    // item has gone, whose entry is removed), 0 for an entry without a folder item.
    int ExpandDirectory(HTREEITEM entry);
    // Removes the entries whose item has gone or been renamed; `listed`, the folder's items by id
    // when the caller read them, spares a store read per entry still in the folder.
    void RemoveNonexistantNodes(HTREEITEM folder,
                                const std::unordered_map<long, AdBucketPtr> *listed = nullptr);
    HTREEITEM NodeExists(HTREEITEM entry, long id, int descend);
    void SortChildren(HTREEITEM folder);
    static int CALLBACK CompareWorkspaceItems(LPARAM first, LPARAM second, LPARAM tree);
    int IsWritable(HTREEITEM entry);
    int IsEditable(HTREEITEM entry);
    int IsWholeSubTreeEditable(HTREEITEM entry);
    int IsFolder(HTREEITEM entry);
    int IsSameRoots(HTREEITEM first, HTREEITEM second);
    int IsChildNodeOf(HTREEITEM entry, HTREEITEM other);
    int GetImage(AdBucketPtr bucket);
    // Removes the entry with its subtree (children first); see the loading file for the flags.
    void DeleteNode(HTREEITEM entry, int freeItems, int deleteStored, int force);
    void DeleteItemData(HTREEITEM entry, int deleteStored);
    // The entry's label without the modified mark " *".
    CString GetItemTextReal(HTREEITEM entry);

    // --- Entries leaving the control (loading) -----------------------------------------------
    // Call before `entry` leaves the control, whoever removes it: clears every member that holds
    // the entry or one below it - the paste source (a pending cut is cancelled), the dragged
    // entry (the drag ends) and the drop target, the entry being edited, the root and top-level
    // folders, the writable cache - so that no removed handle is used again.
    void ForgetEntry(HTREEITEM entry);

    // --- Remembered open folders -------------------------------------------------------------
    void SaveExpandedFolders();
    int ExpandSavedFolders();

    // --- Commands ----------------------------------------------------------------------------
    // Opens or runs the selected leaf (`modifier`: Shift or Ctrl was held).
    void OpenLeafNode(int modifier);
    // Builds the context menu of `entry` into `menu` (an empty popup).
    void BuildPopupMenu(CMenu &menu, HTREEITEM entry);
    // The kind of a leaf's item as sent with paths (ITEMKIND).
    static ITEMKIND KindOf(CPTreeNode *node);

    // --- Moves and the clipboard -------------------------------------------------------------
    int OKtoDrop(HTREEITEM entry);
    int MoveItem(HTREEITEM target, HTREEITEM source, HTREEITEM *newEntry);
    int CopyItem(HTREEITEM target, HTREEITEM source, HTREEITEM *newEntry);
    HTREEITEM MoveTreeNodes(HTREEITEM newParent, HTREEITEM entry);
    void CancelCut();
    // Ends a drag (a drop or Escape): image ended, status line idle, capture released, no drop
    // highlight.
    void EndDragging();

    // --- Moves and the clipboard: helpers ------------------------------------------------------
    // Whether `source` may not go onto `target`: the entry itself, one inside its subtree, and
    // with `refuseParent` the folder that already holds it.
    bool IsRefusedTarget(HTREEITEM target, HTREEITEM source, bool refuseParent);
    // Moves `source` onto `target`, or copies it when asked, when its subtree holds anything
    // not editable here, or when the target lies under the other top-level folder.
    int MoveOrCopy(HTREEITEM target, HTREEITEM source, bool copyAsked, HTREEITEM *newEntry);
    // Whether the remembered entry may be pasted into `target`.
    bool CanPasteInto(HTREEITEM target);

    // --- Favourites --------------------------------------------------------------------------
    // An item object for a stored item that is not in the tree; null when it cannot be made.
    CPTreeLeaf *GetTreeLeafbyID(long id);
    // (favourites and start-up items) The open item of that id, else a detached one.
    CPTreeLeaf *OpenItemOrDetached(long id);
    // (favourites) 1 when the entry's item may be made a favourite: a leaf the user owns, the
    // user's record mastered here, the entry editable.
    int MayMarkFavorite(HTREEITEM entry);
    // (commands) The selected leaf's item with a pending cut cancelled; null without one.
    CPTreeLeaf *SelectedLeafForCommand();
    // (commands) Reads the folder and every folder below it that was not read yet, so that a
    // deletion judges each stored item by its own entry.
    void ReadSubtree(HTREEITEM folder);

    // --- New items ---------------------------------------------------------------------------
    void OnFileNewQuery(int image, CString name);
    void OnFileNewReport(int image, CString name);
    void OnFileNewReportFormat(int image, CString name);
    void OnQueryNewReportFormat(int image, CString name);
    void BuildReportFormatAux(int image, CString name, HTREEITEM target, CPTreeNode *targetNode,
                              int designNow);
    // --- New items: helpers --------------------------------------------------------------------
    // The folder a new item goes into: the selection (its folder for a leaf), the personal
    // folder without one (`rootMeansPersonal`: also for the root); null when it has no item.
    HTREEITEM NewItemTarget(bool rootMeansPersonal);
    // Whether the user may store items into `folder`; when not, says so (1602 with its name).
    bool CanStoreInto(HTREEITEM folder);
    // Whether a new item named `name` may be stored into `folder` (a folder entry or null):
    // CanStoreInto, then the one name check; each refusal shown.
    bool MayStoreNamed(HTREEITEM folder, CPBuckets &buckets, const CString &name);
    // Reads the folder a new item goes into; its item, null when the folder has gone.
    CPTreeNode *ReadTargetFolder(HTREEITEM folder);
    // Scrolls a new entry into view and selects it; `editLabel` starts the label edit on it.
    void ShowNewEntry(HTREEITEM entry, bool editLabel);
    // The last four characters of the path when they name a file kind the import reads (with
    // case), else empty.
    static CString ImportedKind(const CString &path);
    // Reads the item file `path` of `kind` and stores it in `folder` under the file's base name;
    // the stored item, or null when the file or the name was refused or nothing was stored.
    AdBucketPtr ImportFile(const CString &path, const CString &kind, HTREEITEM folder,
                           CString &name, int &image);
    // UM_ADDNODE when the save dialog replaced the stored item `id` in place: `item` takes it
    // over (see OnAddNode); 1.
    LRESULT AdoptReplacedItem(CPTreeLeaf *item, long id, HTREEITEM folder);

    // --- Host entry points and hand-offs (CWkspTreeHost.cpp, CWkspTreeHandOff.cpp) -----------
    // Opens the folders that hold stored item `id`, from its top-level folder down, reading each,
    // and answers the item's entry there; null when it cannot be shown.
    HTREEITEM OpenStoredPlace(long id);
    // Reads a folder's entries afresh after its permissions changed.
    void ReloadFolder(HTREEITEM folder);

    // --- Message and command handlers (the map is in CWkspTree.cpp) -------------------------
public:
    afx_msg int OnCreate(LPCREATESTRUCT createStruct);
    afx_msg void OnDestroy();
    afx_msg void OnItemExpanded(NMHDR *header, LRESULT *result);
    afx_msg void OnBegindrag(NMHDR *header, LRESULT *result);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg int OnMouseActivate(CWnd *desktop, UINT hitTest, UINT message);
    afx_msg void OnKillFocus(CWnd *newWindow);
    afx_msg void OnActivate(UINT state, CWnd *other, BOOL minimized);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnBeginLabelEdit(NMHDR *header, LRESULT *result);
    afx_msg void OnEndLabelEdit(NMHDR *header, LRESULT *result);
    afx_msg void OnSelChanged(NMHDR *header, LRESULT *result);
    afx_msg BOOL OnHelpInfo(HELPINFO *info);
    afx_msg LRESULT OnAddNode(WPARAM wParam, LPARAM lParam);

    afx_msg void OnFileRun();
    afx_msg void OnUpdateFileRun(CCmdUI *pCmdUI);
    afx_msg void OnUpdateFileOpen(CCmdUI *pCmdUI);
    afx_msg void OnEditProperties();
    afx_msg void OnUpdateEditProperties(CCmdUI *pCmdUI);
    afx_msg void OnEditModify();
    afx_msg void OnUpdateEditModify(CCmdUI *pCmdUI);
    afx_msg void OnFileSaveHandler();
    afx_msg void OnUpdateFileSave(CCmdUI *pCmdUI);
    afx_msg void OnFileSaveAllHandler();
    afx_msg void OnUpdateFileSaveAll(CCmdUI *pCmdUI);
    afx_msg void OnFileRevert();
    afx_msg void OnUpdateFileRevert(CCmdUI *pCmdUI);
    afx_msg void OnFileExport();
    afx_msg void OnUpdateFileExport(CCmdUI *pCmdUI);
    afx_msg void OnEditRename();
    afx_msg void OnUpdateEditRename(CCmdUI *pCmdUI);
    afx_msg void OnEditDelete();
    afx_msg void OnUpdateEditDelete(CCmdUI *pCmdUI);
    afx_msg void OnUpdateFilePrint(CCmdUI *pCmdUI);
    afx_msg void OnHelp();
    afx_msg void OnUpdateHelp(CCmdUI *pCmdUI);
    // The answers to the tree's own messages (WindowProc).
    void OnFileOpenObject();
    void OnFileSave();
    void OnFileSaveAll();

    afx_msg void OnFileNewFolder();
    afx_msg void OnFileNewList();
    afx_msg void OnFileNewChart();
    afx_msg void OnFileNewReport();
    afx_msg void OnFileNewReportFormat();
    afx_msg void OnUpdateFileNew(CCmdUI *pCmdUI);
    afx_msg void OnFileImport();
    afx_msg void OnUpdateFileImport(CCmdUI *pCmdUI);

    afx_msg void OnEditCopy();
    afx_msg void OnUpdateEditCopy(CCmdUI *pCmdUI);
    afx_msg void OnEditCut();
    afx_msg void OnUpdateEditCut(CCmdUI *pCmdUI);
    afx_msg void OnEditPaste();
    afx_msg void OnUpdateEditPaste(CCmdUI *pCmdUI);

    afx_msg void OnFileFavorite();
    afx_msg void OnUpdateFileFavorite(CCmdUI *pCmdUI);
    afx_msg void OnFileStartUp();
    afx_msg void OnUpdateFileStartUp(CCmdUI *pCmdUI);

    afx_msg void OnEditMastership();
    afx_msg void OnUpdateEditMastership(CCmdUI *pCmdUI);
    afx_msg void OnAccessCtrl();
    afx_msg void OnUpdateAccessCtrl(CCmdUI *pCmdUI);
    afx_msg void OnExportResultSet();
    afx_msg void OnUpdateExportResultSet(CCmdUI *pCmdUI);
    afx_msg void OnShowAsChart();
    afx_msg void OnUpdateShowAsChart(CCmdUI *pCmdUI);

protected:
    DECLARE_MESSAGE_MAP()

    CImageList *m_pImageList = nullptr;
    CImageList *m_pDragImage = nullptr;
    HTREEITEM m_hRoot = nullptr;
    HTREEITEM m_hPublicFolder = nullptr;
    HTREEITEM m_hPersonalFolder = nullptr;
    HTREEITEM m_hPasteSource = nullptr;
    HTREEITEM m_hDragItem = nullptr;
    HTREEITEM m_hDropTarget = nullptr;
    int m_bDragging = 0;
    int m_bCutPending = 0;
    HTREEITEM m_hEditItem = nullptr;
    int m_bMouseActive = 0;
    CDWordArray m_arrFavoriteIds;
    int m_bFarlinkEnabled = 0;
    AdSessionPtr m_session;
    CPFormMgr *m_pFormMgr = nullptr;

    // The writable answer last given for a non-folder entry, kept by entry handle.
    HTREEITEM m_hWritableCached = nullptr;
    int m_writableCached = 0;

    // --- Loading: private helpers --------------------------------------------------------------
private:
    // What became of an entry's item when it was freed.
    enum class ItemFate { None, Freed, Removed, Kept };
    // Frees (or, with deleteStored, deletes) the item of `entry` alone; Removed when the entry
    // went with it, Kept when the stored item could not be deleted.
    ItemFate FreeItemOf(HTREEITEM entry, int deleteStored);
    // Forgets the entry, detaches the items of it and its subtree (each item that still points
    // at its entry) and removes it.
    void RemoveEntry(HTREEITEM entry);
    void DetachItems(HTREEITEM entry);
    // Before entries below `entry` (and it) are removed to be read again: a leaf with open
    // documents leaves its entry but lives on in the open-item list, so that its windows and
    // unsaved changes stay and the next read of its folder gives it its entry back.
    void DetachOpenItems(HTREEITEM entry);
    // Reads and opens a top-level folder at start; whether it shows children.
    bool OpenFolderAtStart(HTREEITEM folder);
    // A new item object of the kind the leaf image stands for.
    static CPTreeLeaf *MakeLeafItem(long id, int image);
    // The item of `id` from the open-item list when no entry of this tree holds it.
    CPTreeLeaf *OpenItemWithoutEntry(long id);
    // The settings value that holds this database's open folders; empty without a session.
    CString ExpandedStateValueName();

    // The owners of folder items met while one SortChildren runs (read once per sort).
    struct SortOwners;
    SortOwners *m_pSortOwners = nullptr;
};

// A workspace tree made from a "wksptree" window of a dialog: the window becomes this object on
// its first message and deletes it when it goes.
class DESKPANES_API CWkspTreeExported : public CWkspTree {
    DECLARE_DYNAMIC(CWkspTreeExported)

public:
    // The tree-view class's window procedure, kept when "wksptree" is registered.
    static WNDPROC lpfnSuperEdit;
    static LRESULT CALLBACK WndProcHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    afx_msg BOOL OnNcCreate(LPCREATESTRUCT createStruct);

protected:
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()
};
