// A tree for tests of the workspace items themselves, in place of the workspace pane: a tree window
// in the main frame that is the items' CPTreeNode::m_pWorkspaceTree while it exists (the client
// then logs on without filling its own tree). Unlike the pane it shows any stored folder, another
// user's too, wherever a test puts it. It answers what the items ask of the tree - the logged-on
// session, the form manager (none until the record form exists) - records their modified notices,
// stores a never-saved item it is handed (UM_ADDNODE) under a name that stands in for the save
// dialog's, and shows stored folders as entries whose item data are their nodes, so that a test can
// build a small tree. The tree owns the nodes of its entries.
#pragma once

#include "CPTreeNode.h"

#include <afxcmn.h>

#include <vector>

class CPTreeFolder;

// One UM_ADDNODE as it arrived.
struct DeskClientAddNode {
    CPTreeNode *source = nullptr;
    CPTreeNode *item = nullptr;
    LRESULT answer = 0;
};

class CItemTestTree : public CTreeCtrl {
public:
    CItemTestTree();
    ~CItemTestTree() override;

    // Creates the window in `parent`; the items reach it from then on.
    BOOL CreateIn(CWnd *parent);

    // Shows the stored folder `folderId` as an entry under `parent` with everything below it,
    // each entry's item data its node (folders, grid queries, charts, reports and report
    // formats). Null when the folder cannot be read.
    HTREEITEM ShowFolder(long folderId, HTREEITEM parent = TVI_ROOT);
    // The node an entry shows (null for none).
    CPTreeNode *NodeOf(HTREEITEM entry) const;
    // The entry whose labels from the top down are `path` ("Folder\Sub\Name"); null when none.
    HTREEITEM FindEntry(const CString &path) const;
    // Takes the entry (and those below it) out of the tree without freeing their nodes: for an
    // entry whose node has already gone (a successful Delete).
    void RemoveEntry(HTREEITEM entry);
    // Frees every entry's node and empties the tree.
    void EmptyTree();
    // The id of the session user's personal top-level folder; 0 when there is none.
    static long PersonalFolderId(AdSessionPtr session);

    // UM_ADDNODE: the name the save dialog would give; empty means the person cancels.
    CString m_saveName;
    std::vector<DeskClientAddNode> m_addNodes;
    // UM_ITEMMODIFIED: the full paths, in order.
    std::vector<CString> m_modifiedPaths;

    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Stores the item under m_saveName in the user's personal folder and shows it there; 0 when
    // cancelled or failed.
    LRESULT AddNode(CPTreeNode *item);
    void FreeNodes(HTREEITEM first);
};
