// The folder item (see CPTreeFolder.h).
#include "CPTreeFolder.h"

#include "CPBuckets.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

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
    m_name = other.m_name;
    m_modified = other.m_modified;
    m_hItem = other.m_hItem;
    m_bucketId = other.m_bucketId;
    m_childrenLoaded = other.m_childrenLoaded;
    m_writable = other.IsWritable();
}

BOOL CPTreeFolder::Copy(const CPTreeNode *target, CPTreeNode **copy) {
    if (copy != nullptr)
        *copy = nullptr;
    if (target == nullptr || copy == nullptr)
        return FALSE;
    CPBuckets buckets(GetSession());
    AdBucketPtr folder = buckets.GetBucket(target->GetBucketID());
    if (!folder)
        return FALSE;
    if (!target->IsWritable()) {
        Refuse(IDS_DIRECTORY_READ_ONLY, folder->GetName());
        return FALSE;
    }
    if (buckets.BucketExists(folder, m_bucketId) != 0) {
        AdBucketPtr stored = buckets.GetBucket(m_bucketId);
        Refuse(IDS_FOLDER_EXISTS, stored ? stored->GetName() : GetName(), folder->GetName());
        return FALSE;
    }
    AdBucketPtr made = buckets.CopyBucket(folder, m_bucketId, AdQueryDefPtr());
    if (!made)
        return FALSE;
    *copy = new CPTreeFolder(made->GetDbId());
    return TRUE;
}

BOOL CPTreeFolder::Delete() {
    CPBuckets buckets(GetSession());
    if (!IsEditable() || !m_mastership) {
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
    if (m_pWorkspaceTree == nullptr)
        return FALSE;
    LRESULT stored = m_pWorkspaceTree->SendMessage(UM_ADDNODE, 0, reinterpret_cast<LPARAM>(this));
    if (stored != 0)
        SetModified(0);
    return stored != 0 ? TRUE : FALSE;
}

void CPTreeFolder::SetModified(int modified) {
    if (!IsWritable() || m_modified == modified)
        return;
    m_modified = modified;
    if (m_pWorkspaceTree != nullptr) {
        CString path = MakeFullPathName();
        m_pWorkspaceTree->SendMessage(UM_ITEMMODIFIED, 0,
                                      reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(path)));
    }
}
