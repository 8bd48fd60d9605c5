// The report-format item (see CPTreeReportFormat.h).
#include "CPTreeReportFormat.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeFolder.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"
#include "ReportItemSupport.h"

#include <AdMessageUtil.h>
#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>

#include <memory>

namespace items = deskpanes::reportitems;

IMPLEMENT_DYNAMIC(CPTreeReportFormat, CPTreeLeaf)

// Only what differs from every leaf; CPTreeLeaf's map answers the rest.
BEGIN_MESSAGE_MAP(CPTreeReportFormat, CPTreeLeaf)
ON_COMMAND_PEXTRA(UM_GETQUERYDEF, OnGetQueryDef)
ON_COMMAND_PEXTRA(UM_CLOSE, OnClose)
END_MESSAGE_MAP()

namespace {

// The charset the item's database stores texts in (UTF-8 without a session).
AdCharset DataCharset(AdSessionPtr session) {
    return session ? session->GetDataCharset() : AdCharset::getUTF8Charset();
}

} // namespace

CPTreeReportFormat::CPTreeReportFormat(long bucketId) {
    m_bucketId = bucketId;
    JoinOpenItems();
}

CPTreeReportFormat::CPTreeReportFormat(CReportFormat *format, const wchar_t *name, int temporary)
    : m_format(format), m_temporary(temporary) {
    if (name != nullptr && !CUtils::IsLeafListEmpty())
        m_name = CUtils::GetLeafList().MakeUniqueName(name);
    else if (name != nullptr)
        m_name = name;
    JoinOpenItems();
}

CPTreeReportFormat::CPTreeReportFormat(CPTreeReportFormat &source)
    : m_temporary(source.m_temporary) {
    m_name = source.GetName();
    m_modified = source.m_modified;
    m_hItem = source.m_hItem;
    m_bucketId = source.m_bucketId;
    m_new = source.m_new;
    m_writable = source.IsWritable() ? 1 : 0;
    AdSessionPtr session = source.GetSession();
    m_format = DeskpanesReported<CReportFormat *>(
        [&] { return CopyReportFormat(source.m_format, DataCharset(session)); });
    JoinOpenItems();
}

CPTreeReportFormat::~CPTreeReportFormat() {
    // Out of the list first: nothing the closing documents set off finds a half-destroyed item.
    BeginDestruction();
    LeaveOpenItems();
    CloseDocuments();
    ReleaseFormat();
}

CReportFormat *CPTreeReportFormat::GetReportFormat() {
    if (m_format != nullptr || m_bucketId == 0)
        return m_format;
    AdSessionPtr session = GetSession();
    auto read = [&]() -> CReportFormat * {
        AdBucketPtr stored = CPBuckets(session).GetBucket(m_bucketId);
        return stored ? ::GetReportFormat(stored) : nullptr;
    };
    m_format = DeskpanesReadTwice<CReportFormat *>(read, IDS_REPORT_FORMAT_INVALID);
    return m_format;
}

void CPTreeReportFormat::ReleaseFormat() {
    CReportFormat *format = m_format;
    m_format = nullptr;
    DeskpanesSilent<int>([&] {
        delete format;
        return 0;
    });
}

// ---- running and editing ----

BOOL CPTreeReportFormat::Run(long, int, HWND) {
    if (m_bucketId == 0)
        return FALSE;
    AdSessionPtr session = GetSession();
    AdBucketPtr stored = CPBuckets(session).GetBucket(m_bucketId);
    if (!stored)
        return FALSE;
    if (stored->IsMasteredHere()) {
        if (GetReportFormat() == nullptr)
            return FALSE;
        Edit(0);
        return TRUE;
    }
    AdReplica *local = session->GetLocalReplica();
    if (local == nullptr)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"pLocalReplica != 0", L"treeobj", __LINE__);
    AdReplica *master = stored->GetMastership();
    if (master == nullptr)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"pMasterReplica != 0", L"treeobj", __LINE__);
    CString pattern, text;
    pattern.LoadString(IDS_EDIT_NOT_MASTERED);
    text.Format(pattern, static_cast<LPCTSTR>(master->GetName()),
                static_cast<LPCTSTR>(local->GetName()));
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    return FALSE;
}

BOOL CPTreeReportFormat::Edit(unsigned) {
    CWaitCursor wait;
    if (GetReportFormat() == nullptr)
        return FALSE;
    const CString oldName = GetName();
    CString name = oldName;
    CReportFormat *format = m_format;
    if (!CUtils(GetSession()).DefineReportFormat(name, format, m_bucketId, 1))
        return FALSE;
    // The dialog may have replaced the format; the one it replaced is the dialog's.
    m_format = format;
    if (name != oldName && CPTreeNode::Rename(nullptr, &name) && m_hItem != nullptr &&
        m_pWorkspaceTree != nullptr) {
        m_pWorkspaceTree->SetItemText(m_hItem, name);
        m_labelMarked = false;
        items::SyncLabelMark(*this, m_labelMarked);
    }
    m_new = 0;
    return TRUE;
}

// ---- saving ----

BOOL CPTreeReportFormat::Save(int saveAs) {
    CWaitCursor wait;
    if (saveAs || m_temporary)
        return SaveAsCopy(saveAs);
    if (m_bucketId == 0) {
        if (items::AddNode(nullptr, this) == 0)
            return FALSE;
        SetModified(FALSE);
        return TRUE;
    }
    if (!m_modified)
        return TRUE;
    return SaveStored();
}

BOOL CPTreeReportFormat::SaveAsCopy(int saveAs) {
    auto *copy = new CPTreeReportFormat(*this);
    copy->m_temporary = 0;
    copy->m_bucketId = 0;
    copy->m_hItem = nullptr;
    if (items::AddNode(this, copy) == 0) {
        delete copy;
        return FALSE;
    }
    if (saveAs)
        copy->SetReadOnly(FALSE);
    SetModified(FALSE);
    // The copy holds its own format; no document uses this one.
    ReleaseFormat();
    copy->SetModified(FALSE);
    return TRUE;
}

BOOL CPTreeReportFormat::SaveStored() {
    AdSessionPtr session = GetSession();
    bool missing = false;
    AdBucketPtr stored = DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr found = ::GetBucket(session, m_bucketId);
        missing = !found;
        return found;
    });
    if (missing) {
        // Deleted meanwhile (in another window or by another user): nothing was saved.
        AfxMessageBox(IDS_REPORT_FORMAT_INVALID, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    if (!stored || m_format == nullptr)
        return FALSE;
    const bool written = DeskpanesReported<bool>([&] {
        PutReportFormat(m_format, stored);
        stored->Update();
        return true;
    });
    if (!written)
        return FALSE;
    SetModified(FALSE);
    return TRUE;
}

// ---- modified flag and label ----

void CPTreeReportFormat::SetModified(int modified) {
    if (m_temporary || !IsWritable() || m_modified == modified)
        return;
    m_modified = modified;
    items::SyncLabelMark(*this, m_labelMarked);
    items::NotifyModified(*this);
}

void CPTreeReportFormat::SetItem(HTREEITEM item) {
    CPTreeNode::SetItem(item);
    // A new entry shows the stored name, without a mark.
    m_labelMarked = false;
    items::SyncLabelMark(*this, m_labelMarked);
}

BOOL CPTreeReportFormat::Rename(const CPTreeNode *newParent, CString *newName) {
    if (!CPTreeNode::Rename(newParent, newName))
        return FALSE;
    deskpanes::RefreshItemTitles(this);
    return TRUE;
}

int CPTreeReportFormat::IsRevertable() { return m_bucketId != 0 && m_modified; }

void CPTreeReportFormat::Revert() {
    if (m_bucketId == 0)
        return;
    CWaitCursor wait;
    AdSessionPtr session = GetSession();
    CReportFormat *stored = DeskpanesReported<CReportFormat *>([&]() -> CReportFormat * {
        AdBucketPtr item = ::GetBucket(session, m_bucketId);
        return item ? ::GetReportFormat(item) : nullptr;
    });
    if (stored == nullptr)
        return;
    // Report formats have no documents of their own: nothing else refers to the held one.
    ReleaseFormat();
    m_format = stored;
    m_modified = 0;
    items::SyncLabelMark(*this, m_labelMarked);
}

// ---- copy, delete, export, store ----

BOOL CPTreeReportFormat::Copy(const CPTreeNode *target, CPTreeNode **out) {
    CWaitCursor wait;
    if (out != nullptr)
        *out = nullptr;
    AdBucketPtr folder = items::CopyTarget(*this, target);
    if (!folder || GetReportFormat() == nullptr)
        return FALSE;
    AdBucketPtr copy = CPBuckets(GetSession()).CopyReportFormatBucket(folder, m_bucketId, m_format);
    if (!copy)
        return FALSE;
    if (out != nullptr)
        *out = new CPTreeReportFormat(copy->GetDbId());
    return TRUE;
}

BOOL CPTreeReportFormat::Delete() {
    if (m_bucketId != 0) {
        CPBuckets buckets(GetSession());
        // The entry and its item stay when the stored item could not be deleted; one already
        // gone (deleted in another window) counts as deleted.
        if (!buckets.DeleteBucket(m_bucketId) && buckets.IsBucket(m_bucketId))
            return FALSE;
        m_bucketId = 0;
    }
    delete this;
    return TRUE;
}

int CPTreeReportFormat::Export() {
    const CString path = items::ChooseExportFile(
        L".rft", GetName(), L"ReportFormat Files (*.rft)|*.rft|All Files (*.*)|*.*||",
        IDS_EXPORT_REPORT_FORMAT);
    if (path.IsEmpty() || GetReportFormat() == nullptr)
        return FALSE;
    AdSessionPtr session = GetSession();
    return DeskpanesReported<int>([&] {
        m_format->Export(path, DataCharset(session), 0);
        return TRUE;
    });
}

AdBucketPtr CPTreeReportFormat::BuildBucket(CPTreeFolder *folder, CString &name) {
    return CPBuckets(GetSession())
        .BuildReportFormatBucket(folder != nullptr ? folder->GetBucketID() : 0, name, m_format);
}

// ---- requests ----

BOOL CPTreeReportFormat::OnClose(void *) {
    // The document closing may be part of this item's own destruction.
    if (IsBeingDestroyed())
        return TRUE;
    if (m_bucketId == 0 && m_hItem == nullptr) {
        Delete();
        return TRUE;
    }
    ReleaseFormat();
    return TRUE;
}

BOOL CPTreeReportFormat::OnGetQueryDef(void *extra) {
    if (extra != nullptr)
        *static_cast<CReportFormat **>(extra) = GetReportFormat();
    return TRUE;
}
