// CPTreeNode and CPTreeLeaf: the workspace items. A node ties together the tree entry that shows
// it, the stored workspace item (its bucket id; 0 means never stored) and the documents opened
// for it; documents and views reach it only through OnCmdMsg requests. A leaf is an item that
// can be opened, run and saved; every leaf registers itself in the library's list of open items
// while it lives.
#pragma once

#include "DeskpanesApi.h"

#include <AdSession.h>
#include <afxcmn.h>
#include <afxwin.h>

class CPFormMgr;

class DESKPANES_API CPTreeNode : public CCmdTarget {
    DECLARE_DYNAMIC(CPTreeNode)

public:
    CPTreeNode();
    ~CPTreeNode() override;

    // The workspace tree; set by the tree while its window exists. Items ask it for the session
    // and the form manager.
    static CTreeCtrl *m_pWorkspaceTree;

    // Notifications are relayed to the main window and always answered; every other id goes
    // through the message maps.
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

    virtual BOOL Delete() { return FALSE; }
    virtual BOOL Edit(unsigned) { return FALSE; }
    virtual void Revert() {}
    virtual BOOL Run(long, int, HWND) { return FALSE; }
    virtual BOOL Save(int) { return FALSE; }
    virtual void SetItem(HTREEITEM item) { m_hItem = item; }
    virtual void SetModified(int modified) { m_modified = modified; }
    // The item's name without the modified mark: its tree label when it has an entry, else the
    // stored item's name, else the name it was made with.
    virtual CString GetName();
    virtual unsigned long GetType() = 0;
    virtual AdSessionPtr GetSession();
    virtual CPFormMgr *GetFormMgr();

    int IsModified() const { return m_modified; }
    HTREEITEM GetItem() const { return m_hItem; }
    long GetBucketID() const { return m_bucketId; }
    void SetBucketID(long id) { m_bucketId = id; }
    int HasMastership() const { return m_mastership; }
    void SetMastership(int mastership) { m_mastership = mastership; }
    // The tree labels from the top-level folder down to the item, joined by "\"; the name alone
    // for an item that has no tree entry.
    CString MakeFullPathName();

    // True from the start of the item's destruction: a request that reaches the item then (a
    // closing document's UM_CLOSE) must not free it a second time.
    bool IsBeingDestroyed() const { return m_destroying; }

protected:
    // Leaf destructors call this first, before anything that may re-enter the item.
    void BeginDestruction() { m_destroying = true; }

    BOOL OnGetSession(void *extra);
    BOOL OnGetFormMgr(void *extra);
    BOOL OnGetDbId(void *extra);
    BOOL OnGetDbName(void *extra);
    BOOL OnHasMastership(void *extra);

    DECLARE_MESSAGE_MAP()

    CString m_name;
    int m_writable = 1;
    int m_modified = 0;
    HTREEITEM m_hItem = nullptr;
    long m_bucketId = 0;
    int m_mastership = 1;

private:
    bool m_destroying = false;
};

class DESKPANES_API CPTreeLeaf : public CPTreeNode {
    DECLARE_DYNAMIC(CPTreeLeaf)

public:
    CPTreeLeaf();
    ~CPTreeLeaf() override;

    // Set while the item has just been made and not yet edited.
    int IsNew() const { return m_new; }
    void SetNew(int isNew) { m_new = isNew; }

    // Re-executes the item in its open document (refresh: update the views first; refreshOnly:
    // only that).
    virtual int Requery(int refresh, int refreshOnly) = 0;

protected:
    // Registers in the list of open items (constructors) and leaves it (destructors).
    void JoinOpenItems();
    void LeaveOpenItems();
    // Closes the documents opened for the item (its destructor does, so that no document keeps
    // a dangling item).
    void CloseDocuments();

    // The requests every leaf answers alike.
    BOOL OnGetDisplayName(void *extra);
    BOOL OnGetFullPathName(void *extra);
    BOOL OnIsModified(void *extra);
    BOOL OnSetModified(void *extra);

    DECLARE_MESSAGE_MAP()

    int m_new = 0;
};
