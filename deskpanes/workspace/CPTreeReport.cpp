// The report item (see CPTreeReport.h).
#include "CPTreeReport.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeFolder.h"
#include "CQueryDoc.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"
#include "ReportItemSupport.h"
#include "ReportRun.h"

#include <AdBucketMgr.h>
#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>

namespace items = deskpanes::reportitems;

IMPLEMENT_DYNAMIC(CPTreeReport, CPTreeLeaf)

// Only what differs from every leaf; CPTreeLeaf's map answers the rest.
BEGIN_MESSAGE_MAP(CPTreeReport, CPTreeLeaf)
ON_COMMAND_PEXTRA(UM_GETQUERYDEF, OnGetQueryDef)
ON_COMMAND_PEXTRA(UM_CLOSE, OnClose)
END_MESSAGE_MAP()

CPTreeReport::CPTreeReport(long bucketId) {
    m_bucketId = bucketId;
    JoinOpenItems();
}

CPTreeReport::CPTreeReport(CCReport *report, const wchar_t *name, int temporary, int runtime)
    : m_report(report), m_temporary(temporary), m_runtime(runtime) {
    if (name != nullptr && !CUtils::IsLeafListEmpty())
        m_name = CUtils::GetLeafList().MakeUniqueName(name);
    else if (name != nullptr)
        m_name = name;
    JoinOpenItems();
}

CPTreeReport::CPTreeReport(CPTreeReport &source) : m_temporary(source.m_temporary) {
    m_name = source.GetName();
    m_modified = source.m_modified;
    m_hItem = source.m_hItem;
    m_bucketId = source.m_bucketId;
    m_new = source.m_new;
    m_writable = source.IsWritable() ? 1 : 0;
    m_report = DeskpanesReported<CCReport *>([&] { return CopyReport(source.m_report); });
    JoinOpenItems();
}

CPTreeReport::~CPTreeReport() {
    // Out of the list first: nothing the closing documents set off finds a half-destroyed item.
    BeginDestruction();
    LeaveOpenItems();
    CloseDocuments();
    ReleaseReport();
}

CCReport *CPTreeReport::GetReport() {
    if (m_report != nullptr || m_bucketId == 0)
        return m_report;
    AdSessionPtr session = GetSession();
    auto read = [&]() -> CCReport * {
        AdBucketPtr stored = CPBuckets(session).GetBucket(m_bucketId);
        return stored ? ::GetReport(stored) : nullptr;
    };
    m_report = DeskpanesReadTwice<CCReport *>(read, IDS_REPORT_INVALID);
    return m_report;
}

void CPTreeReport::ReleaseReport() {
    CCReport *report = m_report;
    m_report = nullptr;
    DeskpanesSilent<int>([&] {
        delete report;
        return 0;
    });
}

// ---- running and editing ----

BOOL CPTreeReport::Run(long, int quiet, HWND owner) {
    CCReport *report = GetReport();
    if (report == nullptr)
        return FALSE;
    CUtils utils(GetSession());
    if (!utils.IsReportRunable(report)) {
        if (quiet || !utils.DefineReport(report, 0, nullptr))
            return FALSE;
        m_report = report;
        SetModified(TRUE);
        Save(FALSE);
    }
    return deskpanes::RunReportItem(m_report, this, owner);
}

BOOL CPTreeReport::Edit(unsigned) {
    CWaitCursor wait;
    CCReport *report = GetReport();
    if (report == nullptr)
        return FALSE;
    if (!CUtils(GetSession()).DefineReport(report, 1, nullptr))
        return FALSE;
    // The dialog may have replaced the report; the one it replaced is the dialog's.
    m_report = report;
    SetModified(TRUE);
    Save(FALSE);
    CQueryDoc *document =
        deskpanes::FindItemDocument(deskpanes::RequestTemplate(UM_GETREPORTTEMPLATE), this);
    if (document != nullptr)
        document->UpdateAllViews(nullptr, kHintOpened);
    m_new = 0;
    return TRUE;
}

// ---- saving ----

BOOL CPTreeReport::Save(int saveAs) {
    if (m_runtime) {
        AfxMessageBox(IDS_TEMPORARY_REPORT, MB_OK);
        return FALSE;
    }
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

BOOL CPTreeReport::SaveAsCopy(int saveAs) {
    auto *copy = new CPTreeReport(*this);
    copy->m_temporary = 0;
    copy->m_bucketId = 0;
    copy->m_hItem = nullptr;
    copy->m_runtime = 0;
    // The copy carries on with this very report: the open documents go over to the copy.
    CCReport *own = copy->m_report;
    copy->m_report = m_report;
    DeskpanesSilent<int>([&] {
        delete own;
        return 0;
    });
    if (items::AddNode(this, copy) == 0) {
        copy->m_report = nullptr;
        delete copy;
        return FALSE;
    }
    if (saveAs)
        copy->SetReadOnly(FALSE);
    SetModified(FALSE);
    m_report = nullptr;
    deskpanes::RetargetItemDocuments(this, copy);
    copy->SetModified(FALSE);
    return TRUE;
}

BOOL CPTreeReport::SaveStored() {
    AdSessionPtr session = GetSession();
    bool missing = false;
    AdBucketPtr stored = DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr found = ::GetBucket(session, m_bucketId);
        missing = !found;
        return found;
    });
    if (missing) {
        // Deleted meanwhile (in another window or by another user): nothing was saved.
        AfxMessageBox(IDS_REPORT_INVALID, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    if (!stored || m_report == nullptr)
        return FALSE;
    const bool written = DeskpanesReported<bool>([&] {
        AdBucketMgr manager(session);
        PutReport(m_report, &manager, stored);
        stored->Update();
        return true;
    });
    if (!written)
        return FALSE;
    SetModified(FALSE);
    return TRUE;
}

// ---- modified flag and label ----

void CPTreeReport::SetModified(int modified) {
    if (!m_writable || m_modified == modified)
        return;
    m_modified = modified;
    items::SyncLabelMark(*this, m_labelMarked);
    items::NotifyModified(*this);
}

void CPTreeReport::SetItem(HTREEITEM item) {
    CPTreeNode::SetItem(item);
    // A new entry shows the stored name, without a mark.
    m_labelMarked = false;
    items::SyncLabelMark(*this, m_labelMarked);
}

BOOL CPTreeReport::Rename(const CPTreeNode *newParent, CString *newName) {
    if (!CPTreeNode::Rename(newParent, newName))
        return FALSE;
    deskpanes::RefreshItemTitles(this);
    return TRUE;
}

int CPTreeReport::IsRevertable() { return m_bucketId != 0 && m_modified; }

void CPTreeReport::Revert() {
    if (m_bucketId == 0)
        return;
    CWaitCursor wait;
    AdSessionPtr session = GetSession();
    CCReport *stored = DeskpanesReported<CCReport *>([&]() -> CCReport * {
        AdBucketPtr item = ::GetBucket(session, m_bucketId);
        return item ? ::GetReport(item) : nullptr;
    });
    if (stored == nullptr)
        return;
    // A report document keeps the format and the query it was given, never the report itself,
    // so the held report can go.
    ReleaseReport();
    m_report = stored;
    m_modified = 0;
    items::SyncLabelMark(*this, m_labelMarked);
}

// ---- copy, delete, export, store ----

BOOL CPTreeReport::Copy(const CPTreeNode *target, CPTreeNode **out) {
    CWaitCursor wait;
    if (out != nullptr)
        *out = nullptr;
    AdBucketPtr folder = items::CopyTarget(*this, target);
    if (!folder || GetReport() == nullptr)
        return FALSE;
    AdBucketPtr copy = CPBuckets(GetSession()).CopyReportBucket(folder, m_bucketId, m_report);
    if (!copy)
        return FALSE;
    if (out != nullptr)
        *out = new CPTreeReport(copy->GetDbId());
    return TRUE;
}

BOOL CPTreeReport::Delete() {
    if (m_bucketId != 0) {
        CPBuckets buckets(GetSession());
        // The entry and its item stay when the stored item could not be deleted; one already
        // gone (deleted in another window) counts as deleted.
        if (!buckets.DeleteBucket(m_bucketId) && buckets.IsBucket(m_bucketId))
            return FALSE;
        const long id = m_bucketId;
        m_bucketId = 0;
        DeskpanesReported<int>([&] { return buckets.ChangeStartUpBit(id, CPBuckets::REMOVE_BIT); });
    }
    delete this;
    return TRUE;
}

int CPTreeReport::Export() {
    const CString path = items::ChooseExportFile(
        L".rpt", GetName(), L"Report Files (*.rpt)|*.rpt|All Files (*.*)|*.*||", IDS_EXPORT_REPORT);
    if (path.IsEmpty() || GetReport() == nullptr)
        return FALSE;
    AdSessionPtr session = GetSession();
    return DeskpanesReported<int>([&] {
        m_report->Export(path, session);
        return TRUE;
    });
}

AdBucketPtr CPTreeReport::BuildBucket(CPTreeFolder *folder, CString &name) {
    if (m_report == nullptr)
        return AdBucketPtr();
    return CPBuckets(GetSession())
        .BuildReportBucket(folder != nullptr ? folder->GetBucketID() : 0, name, m_report);
}

// ---- requests ----

BOOL CPTreeReport::OnClose(void *) {
    // A report item outlives its document; only the report object goes.
    if (!IsBeingDestroyed())
        ReleaseReport();
    return TRUE;
}

BOOL CPTreeReport::OnGetQueryDef(void *extra) {
    if (extra != nullptr)
        *static_cast<CCReport **>(extra) = GetReport();
    return TRUE;
}
