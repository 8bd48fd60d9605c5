// CPTreeReportLeaf: what the report and report-format items share. Each holds one object of the
// report library (a report or a report format) that it owns: read from its stored item on first
// use (once more after a first failure), freed when the document that used it closes, written
// back when the item is saved. The item classes say how their object is read, written, copied
// into a folder and exported.
#pragma once

#include "CPTreeNode.h"

class CPBuckets;

class DESKPANES_API CPTreeReportLeaf : public CPTreeLeaf {
    DECLARE_DYNAMIC(CPTreeReportLeaf)

public:
    // Closes the item's documents and frees the held object.
    ~CPTreeReportLeaf() override;

    int IsTemporary() const { return m_temporary; }

    BOOL Copy(const CPTreeNode *target, CPTreeNode **copy) override;
    void Revert() override;
    int Export() override;
    // Reports and formats have nothing to re-execute.
    int Requery(int, int) override { return TRUE; }
    BOOL StoreInto(AdBucketPtr existing) override;

protected:
    CPTreeReportLeaf(long bucketId);
    // The item takes the object over; a name is made unique among the open items.
    CPTreeReportLeaf(CObject *object, const wchar_t *name, int temporary);
    // Copies the source's name, flags, tree item and id, and its writability as the source
    // sees it; the object is the copying class's to give.
    CPTreeReportLeaf(CPTreeReportLeaf &source);

    // How the kinds differ.
    // The object a stored item holds (throws CException* when it cannot be read).
    virtual CObject *ReadStored(AdBucketPtr &stored) = 0;
    // Writes the held object into the stored item (the caller writes the item).
    virtual void WriteStored(AdBucketPtr &stored) = 0;
    // A stored copy of the item in `folder` holding the held object; null on failure.
    virtual AdBucketPtr CopyStored(CPBuckets &buckets, AdBucketPtr folder) = 0;
    // A new item of the same class for a stored item.
    virtual CPTreeReportLeaf *MakeItem(long bucketId) = 0;
    // Shown (stop icon) when the stored item cannot be read.
    virtual UINT InvalidMessage() const = 0;
    // The export file dialog's default extension, filter and title, and the file written.
    virtual const wchar_t *ExportExtension() const = 0;
    virtual const wchar_t *ExportFilter() const = 0;
    virtual UINT ExportTitle() const = 0;
    virtual void ExportTo(const CString &path) = 0;
    // Whether a never-stored item without a tree entry goes when its document closes.
    virtual bool GoesWithDocument() const = 0;

    // The held object, read when none is held (null when it cannot be read).
    CObject *LoadObject();
    // Frees the held object (a failure of its destructor is dropped) and holds none.
    void ReleaseObject();

    // Save without a copy: a never-stored item is handed to the tree, a modified stored one is
    // written into its stored item.
    BOOL SaveInPlace();
    // Stores the flag, updates the label mark and tells the tree.
    void StoreModified(int modified);
    // A new label without the mark (a rename), marked again when modified.
    void SetLabel(const CString &label);

    BOOL OnClose(void *extra);

    DECLARE_MESSAGE_MAP()

    CObject *m_object = nullptr;
    int m_temporary = 0;

private:
    BOOL SaveStored();
    // Writes the held object into the stored item; false when the store refused, which it has
    // shown.
    bool WriteObject(AdBucketPtr &stored);
};
