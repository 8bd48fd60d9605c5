// CPTreeFolder: the workspace item of a folder. It answers only the requests every item answers;
// it is copied (with everything below it), deleted once its entry has no children left, saved
// and marked modified. Folders show no modified mark.
#pragma once

#include "CPTreeNode.h"

class DESKPANES_API CPTreeFolder : public CPTreeNode {
    DECLARE_DYNAMIC(CPTreeFolder)

public:
    CPTreeFolder();
    explicit CPTreeFolder(long bucketId);
    // Copies name, modified flag, tree item, bucket id and the children-loaded flag; the writable
    // field takes the source's IsWritable(); the mastership starts at 1.
    CPTreeFolder(const CPTreeFolder &other);
    CPTreeFolder &operator=(const CPTreeFolder &other);
    ~CPTreeFolder() override;

    unsigned long GetType() override { return 4; }

    // Copies the stored folder and its subtree into the folder `target`; `copy` receives a new
    // node of the copy, which the caller inserts.
    BOOL Copy(const CPTreeNode *target, CPTreeNode **copy) override;
    // Deletes the stored folder and the node once the entry has no children; TRUE with nothing
    // deleted while it still has some (the tree deletes them first).
    BOOL Delete() override;
    // Writes a stored, modified folder back; a never-stored one is given to the tree to store.
    BOOL Save(int saveAs) override;
    // Stores the flag and tells the tree (UM_ITEMMODIFIED), only for a writable folder whose
    // flag changes.
    void SetModified(int modified) override;

    // Set by the tree once it has read the folder's children; cleared to force a re-read.
    int AreChildrenLoaded() const { return m_childrenLoaded; }
    void SetChildrenLoaded(int loaded) { m_childrenLoaded = loaded; }

private:
    void CopyFrom(const CPTreeFolder &other);

    int m_childrenLoaded = 0;
};
