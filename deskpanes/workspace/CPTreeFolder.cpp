// The folder item (see CPTreeFolder.h).
#include "CPTreeFolder.h"

#include "CPBuckets.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

// Carries the folder operations of the workspace tree from a node to the store, through a
// CPBuckets built on the node's session. Copy makes a new stored folder and hands back a fresh
// node for it. Delete removes the stored folder and then the node itself. Save either updates the
// stored record or asks the tree to store the node.
IMPLEMENT_DYNAMIC(CPTreeFolder, CPTreeNode)

CPTreeFolder::CPTreeFolder() = default;

CPTreeFolder::CPTreeFolder(long bucketId) { m_bucketId = bucketId; }

CPTreeFolder::CPTreeFolder(const CPTreeFolder &other) : CPTreeNode() { CopyFrom(other); }

CPTreeFolder &CPTreeFolder::operator=(const CPTreeFolder &other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

CPTreeFolder::~CPTreeFolder() = default;

void CPTreeFolder::CopyFrom(const CPTreeFolder &other) {
    CopyNodeFields(other);
    m_childrenLoaded = other.m_childrenLoaded;
}

BOOL CPTreeFolder::Copy(const CPTreeNode *target, CPTreeNode **copy) {
    if (copy != nullptr)
        *copy = nullptr;
    if (copy == nullptr)
        return FALSE;
    AdBucketPtr made = CopyIntoFolder(target, [&](CPBuckets &buckets, AdBucketPtr folder) {
        // The empty definition lets the copied item keep its own; one given here would replace it.
        return buckets.CopyBucket(folder, m_bucketId, AdQueryDefPtr());
    });
    if (!made)
        return FALSE;
    *copy = new CPTreeFolder(made->GetDbId());
    return TRUE;
}

BOOL CPTreeFolder::Delete() {
    CPBuckets buckets(GetSession());
    if (!IsEditable() || !m_mastership) {
        // The refusal needs a stored item to name, so a folder that the lookup no longer finds is
        // not refused here.
        AdBucketPtr stored = m_bucketId != 0 ? buckets.LookupBucket(m_bucketId) : AdBucketPtr();
        if (stored) {
            Refuse(IDS_DIRECTORY_READ_ONLY, stored->GetName());
            return FALSE;
        }
    }
    if (m_hItem != nullptr && m_pWorkspaceTree != nullptr &&
        m_pWorkspaceTree->GetChildItem(m_hItem) != nullptr)
        return TRUE;
    // A failed delete keeps the folder and its node: the entry still shows what is stored.
    if (m_bucketId != 0 && !buckets.DeleteBucket(m_bucketId))
        return FALSE;
    m_bucketId = 0;
    // The node must have been made with new, and nothing may touch its members from here on.
    delete this;
    return TRUE;
}

BOOL CPTreeFolder::Save(int) {
    CWaitCursor wait;
    if (m_bucketId != 0 && m_modified) {
        // A stored folder that cannot be read is not reported as saved.
        AdBucketPtr stored = CPBuckets(GetSession()).GetBucket(m_bucketId);
        if (!stored)
            return FALSE;
        bool written = DeskpanesReported<bool>([&] {
            stored->Update();
            return true;
        });
        if (written)
            SetModified(0);
        return written ? TRUE : FALSE;
    }
    // The tree answers nonzero once it has taken the node. A 0 also comes back when there is no
    // tree window, and the modified flag then stays set.
    LRESULT stored = AddNode(nullptr, this);
    if (stored != 0)
        SetModified(0);
    return stored != 0 ? TRUE : FALSE;
}

void CPTreeFolder::SetModified(int modified) {
    // Leaving on an equal flag spares the tree a repeated UM_ITEMMODIFIED.
    if (!IsWritable() || m_modified == modified)
        return;
    m_modified = modified;
    NotifyModified();
}
