// The item picker's tree: a read-only view of the workspace (the public folder and the user's
// personal folder) that reads each folder only when it is opened and shows only the item kinds
// and the record type its owner asked for. Dialogs bind it to a tree control of their own or
// create it as a child window; CPDisplayTreeNode and CPDisplayTreeFolder are its entries, held
// as the item data of the tree items and owned by the tree.
#pragma once

#include "DeskpanesApi.h"

#include <AdBucket.h>
#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxcmn.h>
#include <afxwin.h>

class AdEntityDef;
class CDisplayWkspTree;

// One picker entry: a leaf (query, chart, report, report format) or, as CPDisplayTreeFolder, a
// folder.
class DESKPANES_API CPDisplayTreeNode : public CCmdTarget {
    DECLARE_DYNAMIC(CPDisplayTreeNode)

public:
    explicit CPDisplayTreeNode(long bucketId);
    ~CPDisplayTreeNode() override;

    // The most recently filled picker tree; entries that are not held by a tree ask it for
    // their labels, parents and session.
    static CDisplayWkspTree *m_pWorkspaceTree;

    virtual void SetItem(HTREEITEM item);
    // The entry's label (picker labels are stored names, which carry no modified mark); an
    // entry not yet in a tree gives its item's stored name, or its name text without an id.
    virtual CString GetName();
    virtual int HasMastership();
    virtual void SetMastership(int mastership);

    HTREEITEM GetItem() const { return m_hItem; }
    long GetBucketID() const { return m_bucketId; }
    void SetBucketID(long id) { m_bucketId = id; }
    // Whether the entry may be changed here: its folder is writable (a top-level folder asks
    // itself) and the local site masters the item.
    int IsEditable();
    // The labels of the folders above the entry from the top-level folder down, each followed
    // by "\", then the entry's name.
    CString MakeFullPathName();

    int IsLoaded() const { return m_loaded; }
    void SetLoaded(int loaded) { m_loaded = loaded; }
    // The tree that holds the entry (set when it is inserted); the static tree otherwise.
    CDisplayWkspTree *Tree() const;
    void SetTree(CDisplayWkspTree *tree) { m_pTree = tree; }

protected:
    CString m_name;
    int m_loaded = 1;
    HTREEITEM m_hItem = nullptr;
    long m_bucketId = 0;
    int m_mastership = 0;

private:
    CDisplayWkspTree *m_pTree = nullptr;
};

class DESKPANES_API CPDisplayTreeFolder : public CPDisplayTreeNode {
    DECLARE_DYNAMIC(CPDisplayTreeFolder)

public:
    CPDisplayTreeFolder(long bucketId, int writable);
    ~CPDisplayTreeFolder() override;

    void SetWritableFlag(int writable) { m_writable = writable; }
    int GetWritableFlag() const { return m_writable; }
    // Asks the store each time whether the session's user may place items in the folder.
    int IsWritable();

private:
    int m_writable = 0;
};

class DESKPANES_API CDisplayWkspTree : public CTreeCtrl {
    DECLARE_DYNCREATE(CDisplayWkspTree)

public:
    // The leaves a picker shows; folders are always shown.
    enum Kinds_to_Show : int {
        ALL_KINDS = 0,
        CHARTS = 1,
        REPORTS = 2,
        REPORT_FORMATS = 3,
        GRID_QUERIES = 4,
        GRID_QUERIES_WITHOUT_SQL = 5,
        FOLDERS_ONLY = 6,
    };

    // Image indexes of the item image list (deskpanes::LoadItemImages).
    enum Images : int {
        IMAGE_OPEN_FOLDER = 1,
        IMAGE_CLOSED_FOLDER = 2,
        IMAGE_QUERY = 3,
    };

    CDisplayWkspTree();
    // A null record type shows items of every record type.
    CDisplayWkspTree(AdEntityDef *recordType, Kinds_to_Show kinds);
    ~CDisplayWkspTree() override;

    void SetSession(AdSessionPtr session) { m_session = session; }
    AdSessionPtr GetSession() const { return m_session; }
    Kinds_to_Show GetKinds() const { return m_kinds; }
    AdEntityDef *GetRecordType() const { return m_recordType; }

    // Builds the item image list and makes it the tree's normal image list.
    void LoadBitmaps();
    // Fills the tree: the root, the public and the personal folder (made when the user has
    // none); a non-zero flag opens the personal folder (else the public one).
    void InitTree(int openPersonal);
    // Reads (or, once read, refreshes) a folder entry: 1 for the root and for a folder whose
    // item has gone (the entry is removed), 0 for an entry that is no folder, else the number
    // of items listed in the folder.
    int ExpandDirectory(HTREEITEM item);

    // The selected entry; null for no selection or the root.
    CPDisplayTreeNode *CurrentSelection() const;
    long GetSelectedBucketID() const;
    // The full path of the selected leaf (folder), empty for anything else.
    CString GetSelectedQueryPath() const;
    CString GetSelectedFolderPath() const;
    // The definition of the selected leaf (with a non-zero flag only in a writable folder);
    // null for anything else.
    AdQueryDefPtr GetSelectedQueryDef(int writableOnly);
    // The definition of the query (chart, for a chart picker) at `path` of that record type,
    // the user's items first, then the public ones; message 1649 and null when none is there.
    AdQueryDefPtr GetSelectedQueryDef(const wchar_t *recordTypeName, const wchar_t *path);

    // Stores a new query item in the folder (the name made unique there); 1, or 0 after
    // telling the person why nothing was stored.
    int SaveQuery(long folderId, CString name, AdQueryDefPtr queryDef);
    // Stores the definition into the existing item; 1, or 0 when nothing was stored (no such
    // item, or a failure that is shown).
    int SaveQuery(long bucketId, AdQueryDefPtr queryDef);

    int IsPublicBucket(AdBucketPtr bucket);
    // The entry of that id anywhere below the root; null when none.
    HTREEITEM FindFolder(long bucketId) const;
    // 1 when both entries lie under the same top-level folder.
    int IsSameRoots(HTREEITEM first, HTREEITEM second) const;
    // Deletes the root with every entry.
    void EmptyTree();
    // The image of an item by its type alone: 1 for a folder, 3 for anything else.
    int GetImage(AdBucketPtr bucket);

    HTREEITEM GetRootEntry() const { return m_hRoot; }
    // The node an entry holds (null for the root and the placeholder).
    CPDisplayTreeNode *NodeOf(HTREEITEM item) const;
    // The root, or an entry showing the open or closed folder image.
    BOOL IsFolderEntry(HTREEITEM item) const;
    // The writable test of an entry: a folder asks itself, a leaf its folder; the root is not.
    int IsEntryWritable(HTREEITEM item) const;
    // Removes the entry with its subtree, freeing their nodes; a parent left without children
    // shows the closed folder again and is collapsed.
    void DeleteNode(HTREEITEM item);

    // The sort callback: folders before leaves, the user's folders before others', then labels
    // without case.
    static int CALLBACK CompareDisplayTreeItems(LPARAM first, LPARAM second, LPARAM context);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT createStruct);
    afx_msg void OnDestroy();
    afx_msg void OnItemExpanded(NMHDR *header, LRESULT *result);
    afx_msg BOOL OnDoubleClick(NMHDR *header, LRESULT *result);
    DECLARE_MESSAGE_MAP()

private:
    HTREEITEM LoadTopFolder(long owner, const CString &label);
    HTREEITEM AddFolder(HTREEITEM parent, long id, const CString &label, HTREEITEM after,
                        int readOnly, int mastered, int placeholder);
    HTREEITEM AddLeaf(HTREEITEM parent, long id, const CString &label, int image, int mastered);
    void RemoveVanishedChildren(HTREEITEM folder);
    bool FilterBuckets(const AdBucketPtr &item, int kind) const;
    void SortFolder(HTREEITEM folder);
    void FreeNodes(HTREEITEM first);
    AdQueryDefPtr QueryDefByPath(const wchar_t *recordTypeName, const wchar_t *path,
                                 const wchar_t *typeName);

    Kinds_to_Show m_kinds = ALL_KINDS;
    AdEntityDef *m_recordType = nullptr;
    CImageList m_images;
    HTREEITEM m_hRoot = nullptr;
    AdSessionPtr m_session;
};
