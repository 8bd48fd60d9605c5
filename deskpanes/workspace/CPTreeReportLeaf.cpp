// What the report and report-format items share (see CPTreeReportLeaf.h).
#include "CPTreeReportLeaf.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"

#include <AdWorkspaceFunctions.h>

IMPLEMENT_DYNAMIC(CPTreeReportLeaf, CPTreeLeaf)

BEGIN_MESSAGE_MAP(CPTreeReportLeaf, CPTreeLeaf)
ON_COMMAND_PEXTRA(UM_CLOSE, OnClose)
END_MESSAGE_MAP()

CPTreeReportLeaf::CPTreeReportLeaf(long bucketId) {
    m_bucketId = bucketId;
    JoinOpenItems();
}

CPTreeReportLeaf::CPTreeReportLeaf(CObject *object, const wchar_t *name, int temporary)
    : m_object(object), m_temporary(temporary) {
    if (name != nullptr && !CUtils::IsLeafListEmpty())
        m_name = CUtils::GetLeafList().MakeUniqueName(name);
    else if (name != nullptr)
        m_name = name;
    JoinOpenItems();
}

CPTreeReportLeaf::CPTreeReportLeaf(CPTreeReportLeaf &source) : m_temporary(source.m_temporary) {
    CopyNodeFields(source);
    // The name as shown, for a copy of an item whose name field the tree has emptied.
    m_name = source.GetName();
    m_new = source.m_new;
    JoinOpenItems();
}

CPTreeReportLeaf::~CPTreeReportLeaf() {
    // Out of the list first: nothing the closing documents set off finds a half-destroyed item.
    BeginDestruction();
    LeaveOpenItems();
    CloseDocuments();
    ReleaseObject();
}

CObject *CPTreeReportLeaf::LoadObject() {
    if (m_object != nullptr || m_bucketId == 0)
        return m_object;
    AdSessionPtr session = GetSession();
    auto read = [&]() -> CObject * {
        AdBucketPtr stored = CPBuckets(session).GetBucket(m_bucketId);
        return stored ? ReadStored(stored) : nullptr;
    };
    m_object = DeskpanesReadTwice<CObject *>(read, InvalidMessage());
    return m_object;
}

void CPTreeReportLeaf::ReleaseObject() {
    CObject *object = m_object;
    m_object = nullptr;
    DeskpanesSilent<int>([&] {
        delete object;
        return 0;
    });
}

// ---- saving ----

BOOL CPTreeReportLeaf::SaveInPlace() {
    if (m_bucketId == 0) {
        if (AddNode(nullptr, this) == 0)
            return FALSE;
        SetModified(FALSE);
        return TRUE;
    }
    if (!m_modified)
        return TRUE;
    return SaveStored();
}

BOOL CPTreeReportLeaf::SaveStored() {
    AdSessionPtr session = GetSession();
    bool missing = false;
    AdBucketPtr stored = DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr found = ::GetBucket(session, m_bucketId);
        missing = !found;
        return found;
    });
    if (missing) {
        // Deleted meanwhile (in another window or by another user): nothing was saved.
        AfxMessageBox(InvalidMessage(), MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    if (!stored || m_object == nullptr || !WriteObject(stored))
        return FALSE;
    SetModified(FALSE);
    return TRUE;
}

bool CPTreeReportLeaf::WriteObject(AdBucketPtr &stored) {
    return DeskpanesReported<bool>([&] {
        WriteStored(stored);
        stored->Update();
        return true;
    });
}

BOOL CPTreeReportLeaf::StoreInto(AdBucketPtr existing) {
    if (!existing || LoadObject() == nullptr)
        return FALSE;
    return WriteObject(existing) ? TRUE : FALSE;
}

// ---- modified flag and label ----

void CPTreeReportLeaf::StoreModified(int modified) {
    m_modified = modified;
    SyncLabelMark();
    NotifyModified();
}

void CPTreeReportLeaf::SetLabel(const CString &label) {
    if (m_hItem == nullptr || m_pWorkspaceTree == nullptr)
        return;
    m_pWorkspaceTree->SetItemText(m_hItem, label);
    m_labelMarked = false;
    SyncLabelMark();
}

void CPTreeReportLeaf::Revert() {
    if (m_bucketId == 0)
        return;
    CWaitCursor wait;
    AdSessionPtr session = GetSession();
    CObject *stored = DeskpanesReported<CObject *>([&]() -> CObject * {
        AdBucketPtr item = ::GetBucket(session, m_bucketId);
        return item ? ReadStored(item) : nullptr;
    });
    if (stored == nullptr)
        return;
    // Documents keep what they were given (a format copy and the query), never the held object,
    // so the one replaced can go.
    ReleaseObject();
    m_object = stored;
    m_modified = 0;
    SyncLabelMark();
}

// ---- copy, export ----

BOOL CPTreeReportLeaf::Copy(const CPTreeNode *target, CPTreeNode **out) {
    CWaitCursor wait;
    if (out != nullptr)
        *out = nullptr;
    // After the folder's checks the held object must be there to copy (no message when not).
    AdBucketPtr copy = CopyIntoFolder(target, [&](CPBuckets &buckets, AdBucketPtr folder) {
        return LoadObject() != nullptr ? CopyStored(buckets, folder) : AdBucketPtr();
    });
    if (!copy)
        return FALSE;
    if (out != nullptr)
        *out = MakeItem(copy->GetDbId());
    return TRUE;
}

int CPTreeReportLeaf::Export() {
    const CString path = ChooseExportPath(ExportTitle(), ExportExtension(), ExportFilter());
    if (path.IsEmpty() || LoadObject() == nullptr)
        return FALSE;
    // lmcrdoc writes beside the file and renames: a failed export leaves no partial file.
    return DeskpanesReported<int>([&] {
        ExportTo(path);
        return TRUE;
    });
}

// ---- requests ----

BOOL CPTreeReportLeaf::OnClose(void *) {
    // The document closing may be part of this item's own destruction.
    if (IsBeingDestroyed())
        return TRUE;
    if (GoesWithDocument() && m_bucketId == 0 && m_hItem == nullptr) {
        Delete();
        return TRUE;
    }
    ReleaseObject();
    return TRUE;
}
