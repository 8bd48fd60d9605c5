// CPTreeNode and CPTreeLeaf: the workspace items. A node ties together the tree entry that shows
// it, the stored workspace item (its bucket id; 0 means never stored) and the documents opened
// for it; documents and views reach it only through OnCmdMsg requests. A leaf is an item that
// can be opened, run and saved; every leaf registers itself in the library's list of open items
// while it lives.
#pragma once

#include "DeskpanesApi.h"

#include <AdBucket.h>
#include <AdSession.h>
#include <afxcmn.h>
#include <afxwin.h>

#include <functional>

class CPBuckets;
class CPFormMgr;
class CPTreeFolder;

class DESKPANES_API CPTreeNode : public CCmdTarget {
    DECLARE_DYNAMIC(CPTreeNode)

public:
    CPTreeNode();
    ~CPTreeNode() override;

    // The workspace tree; set by the tree while its window exists. Items ask it for the session
    // and the form manager (OnCmdMsg) and send it UM_ADDNODE and UM_ITEMMODIFIED.
    static CTreeCtrl *m_pWorkspaceTree;

    // Notifications are relayed to the main window and always answered; every other id goes
    // through the message maps (code 0 only).
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

    // The operations of every item; the base refuses (FALSE) where it says nothing else.
    // Copies the item into the folder `target`; `copy` receives the new node (null on failure).
    virtual BOOL Copy(const CPTreeNode *target, CPTreeNode **copy);
    // Deletes the stored item and then the node itself: callers must not use it afterwards.
    virtual BOOL Delete();
    virtual BOOL Edit(unsigned value);
    virtual BOOL SetEditTab();
    // With a null `newParent` renames the item in place to `newName` (trimmed, as the caller
    // then sees it); with a folder moves the item into that folder (the tree inserts the entry
    // again). TRUE on success; every refusal is shown in an OK box.
    virtual BOOL Rename(const CPTreeNode *newParent, CString *newName);
    virtual void Revert();
    virtual BOOL Run(long temporary, int quiet, HWND owner);
    virtual BOOL Save(int saveAs);
    virtual void SetItem(HTREEITEM item);
    virtual void SetModified(int modified);
    // The item's name without the modified mark: its tree label when it has an entry, else the
    // stored item's name, else the name it was made with.
    virtual CString GetName();
    virtual unsigned long GetType() = 0;
    // The session and the form manager, asked of the workspace tree (empty without one).
    virtual AdSessionPtr GetSession();
    virtual CPFormMgr *GetFormMgr();

    int IsModified() const { return m_modified; }
    HTREEITEM GetItem() const { return m_hItem; }
    long GetBucketID() const { return m_bucketId; }
    void SetBucketID(long id) { m_bucketId = id; }
    // Stores the negation: a read-only item is not writable.
    void SetReadOnly(int readOnly) { m_writable = !readOnly; }
    int HasMastership() const { return m_mastership; }
    void SetMastership(int mastership) { m_mastership = mastership; }
    // Whether the folder that holds the item (a folder: the folder itself) may be written; FALSE
    // when it cannot be found.
    BOOL IsWritable() const;
    // Whether the item may be changed here: it has a parent entry, that folder is writable and
    // the item is mastered at this site.
    BOOL IsEditable();
    // The tree labels from the top-level folder down to the item, joined by "\"; the name alone
    // for an item that has no tree entry.
    CString MakeFullPathName();
    // The stored names from the root of the stored parent chain down to the item, joined by
    // "\"; empty when the store cannot tell.
    CString GetFullPathNameFromBucket();
    // Gives the stored item and its whole subtree the owner `newUser`, children first. The
    // children are listed under the owner they are stored with, so a subtree whose top was
    // already given to the new owner is still found whole.
    void ChangeUser(AdBucketPtr stored, long newUser);

    // True from the start of the item's destruction: a request that reaches the item then (a
    // closing document's UM_CLOSE) must not free it a second time.
    bool IsBeingDestroyed() const { return m_destroying; }

protected:
    // Destructors that close documents call this first, before anything that may re-enter.
    void BeginDestruction() { m_destroying = true; }

    // What a copy of an item takes from its source: name, modified flag, tree entry and stored
    // id; the writable field gets the source's IsWritable() (the mastership stays 1).
    void CopyNodeFields(const CPTreeNode &source);
    // The node shown by the parent entry of this node's entry; null without one.
    CPTreeNode *ParentNode() const;
    // Whether the stored folder `folderId` may be written by the session's user.
    BOOL IsFolderWritable(long folderId) const;
    // Shows `message` with its one or two inserts in an OK box.
    static void Refuse(UINT message, const CString &first);
    static void Refuse(UINT message, const CString &first, const CString &second);
    // 1525 for a folder, 1541 for any other item.
    UINT ExistsMessage();
    // Sends the tree UM_ADDNODE with `source` (or null) and the item to store: non-zero when
    // stored; 0 without a tree.
    static LRESULT AddNode(CPTreeNode *source, CPTreeNode *item);
    // Hands `copy`, a copy of this item, to the tree to be stored as a new item (AddNode): it
    // forgets the stored id and the entry it copied first. TRUE when stored (after Save As the
    // copy is writable); FALSE when not, and the caller deletes the copy.
    BOOL StoreCopy(CPTreeNode *copy, int saveAs);
    // Sends the tree UM_ITEMMODIFIED with the item's full path (nothing without a tree).
    void NotifyModified();
    // ChangeUser; whether the item's own write succeeded.
    bool GiveTo(AdBucketPtr stored, long newUser);
    // A copy of this stored item into the folder `target`: the folder must exist, be writable
    // (else 1602) and hold no item of this name (else ExistsMessage()), each refusal shown; then
    // `copy` makes the stored copy in the folder. The copy, or null when refused or failed.
    AdBucketPtr CopyIntoFolder(const CPTreeNode *target,
                               const std::function<AdBucketPtr(CPBuckets &, AdBucketPtr)> &copy);

public:
    // Handlers of the requests every item answers (map entries of code 0).
    BOOL OnGetSession(void *extra);
    BOOL OnGetFormMgr(void *extra);
    BOOL OnGetDbId(void *extra);
    BOOL OnGetDbName(void *extra);
    BOOL OnHasMastership(void *extra);

protected:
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

    // Deletes the stored item first; only when that worked (or it had already gone) does the
    // item forget it and delete itself. A failed delete keeps the item as it was.
    BOOL Delete() override;
    // Renames or moves the item (see CPTreeNode::Rename); its documents' titles follow.
    BOOL Rename(const CPTreeNode *newParent, CString *newName) override;
    // Non-zero when the item has been stored before and is modified.
    virtual int IsRevertable();

    // The operations every leaf adds. The leaf classes give them their meaning; the base
    // refuses (0, FALSE or null).
    // Writes the item to a file the person chooses; non-zero when written.
    virtual int Export();
    // Re-executes the item in its open document (refresh: update the views first; refreshOnly:
    // only that).
    virtual int Requery(int refresh, int refreshOnly);
    // Builds the stored item of this leaf in `folder` under `name` (made unique there and
    // written back); null on failure.
    virtual AdBucketPtr BuildBucket(CPTreeFolder *folder, CString &name);
    // Writes the item's definition into `existing`, a stored item of the same kind that the item
    // replaces in place (it keeps its id); the item itself is left as it was. A failure is shown
    // by the store's own report and leaves `existing` as it was stored.
    virtual BOOL StoreInto(AdBucketPtr existing);

    // The requests every leaf answers alike; the leaf classes' maps may name them for ids they
    // route themselves.
    BOOL OnGetDisplayName(void *extra);
    BOOL OnGetFullPathName(void *extra);
    BOOL OnIsModified(void *extra);
    BOOL OnSetModified(void *extra);
    // IsWritable() AND the mastership flag, as a logical AND (1 or 0).
    BOOL OnIsWritable(void *extra);
    BOOL OnIsRevertable(void *extra);
    BOOL OnRevert(void *extra);
    // Delete(), after which the item is gone.
    BOOL OnDelete(void *extra);
    // Edit with the value; TRUE whatever Edit answered.
    BOOL OnEdit(void *extra);
    // Run with the long pExtra points to (0 when null), not quiet, no owner.
    BOOL OnRun(void *extra);
    // Save with the value (0 save, 1 save as).
    BOOL OnSave(void *extra);
    // Requery(FALSE, FALSE).
    BOOL OnRequery(void *extra);

    // A new entry shows the stored name, without the modified mark.
    void SetItem(HTREEITEM item) override;

protected:
    // Puts the modified mark " *" on the entry's label or takes it away, as the modified flag
    // says, and has the documents' titles rebuilt when the label changed. Only the mark this
    // item added is taken away: a name may itself end in " *".
    void SyncLabelMark();
    // Registers in the list of open items (constructors) and leaves it (destructors).
    void JoinOpenItems();
    void LeaveOpenItems();
    // Closes the documents opened for the item (its destructor does, so that no document keeps
    // a dangling item).
    void CloseDocuments();
    // Drops what the store keeps of the item beside it, once the item is deleted.
    virtual void ForgetStored(CPBuckets &, long) {}
    // Asks for the file an export writes (the dialog titled `title`, owned by the tree, offering
    // `extension` and `filter`, asking before it overwrites); empty when cancelled.
    CString ChooseExportPath(UINT title, const wchar_t *extension, const wchar_t *filter);

    DECLARE_MESSAGE_MAP()

    int m_new = 0;
    // Whether the entry's label carries the mark this item added.
    bool m_labelMarked = false;
};
