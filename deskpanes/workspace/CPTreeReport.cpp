// The report item (see CPTreeReport.h).
#include "CPTreeReport.h"

#include "CPBuckets.h"
#include "CPTreeFolder.h"
#include "CQueryDoc.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"
#include "ReportRun.h"

#include <AdBucketMgr.h>
#include <lmcrdoc.h>

// Holds one report for a workspace item, reading it from the store on first use, and runs, edits,
// saves and exports it. The base leaf drives loading, storing, copying and exporting and calls
// back here for the steps that need the report type. After an accepted dialog, Run and Edit keep
// the pointer it leaves, mark the item modified and then call Save, in that order. Save As and
// temporary items are stored through a new item that takes over the report and its open documents.
IMPLEMENT_DYNAMIC(CPTreeReport, CPTreeReportLeaf)

// Only what differs from the shared report leaf; CPTreeLeaf's map answers the rest.
BEGIN_MESSAGE_MAP(CPTreeReport, CPTreeReportLeaf)
ON_COMMAND_PEXTRA(UM_GETQUERYDEF, OnGetQueryDef)
END_MESSAGE_MAP()

CPTreeReport::CPTreeReport(long bucketId) : CPTreeReportLeaf(bucketId) {}

CPTreeReport::CPTreeReport(CCReport *report, const wchar_t *name, int temporary, int runtime)
    : CPTreeReportLeaf(report, name, temporary), m_runtime(runtime) {}

// The conversion operator gives only the held report and reads nothing, so the caller must load
// the source first, as SaveAsCopy does.
CPTreeReport::CPTreeReport(CPTreeReport &source) : CPTreeReportLeaf(source) {
    CCReport *report = source;
    m_object = DeskpanesReported<CCReport *>([&] { return CopyReport(report); });
}

CCReport *CPTreeReport::GetReport() { return static_cast<CCReport *>(LoadObject()); }

CPTreeReport::operator CCReport *() const { return static_cast<CCReport *>(m_object); }

// ---- running and editing ----

BOOL CPTreeReport::Run(long, int quiet, HWND owner) {
    CCReport *report = GetReport();
    if (report == nullptr)
        return FALSE;
    CUtils utils(GetSession());
    // With quiet set, a report that cannot run yet simply fails; otherwise the dialog gets a
    // chance to complete it.
    if (!utils.IsReportRunable(report)) {
        if (quiet || !utils.DefineReport(report, 0, nullptr))
            return FALSE;
        m_object = report;
        SetModified(TRUE);
        Save(FALSE);
    }
    return deskpanes::RunReportItem(*this, this, owner);
}

BOOL CPTreeReport::Edit(unsigned) {
    CWaitCursor wait;
    CCReport *report = GetReport();
    if (report == nullptr)
        return FALSE;
    if (!CUtils(GetSession()).DefineReport(report, 1, nullptr))
        return FALSE;
    // The dialog may have replaced the report; the one it replaced is the dialog's.
    m_object = report;
    // SaveInPlace skips a stored item whose modified flag is clear, so the flag must be set before
    // Save.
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
    // A temporary item is never saved in place: even with saveAs 0 it is stored as a new item.
    if (saveAs || m_temporary)
        return SaveAsCopy(saveAs);
    return SaveInPlace();
}

BOOL CPTreeReport::SaveAsCopy(int saveAs) {
    // The copy is built from the report: one not read yet is read now.
    CCReport *report = GetReport();
    if (report == nullptr)
        return FALSE;
    auto *copy = new CPTreeReport(*this);
    copy->m_temporary = 0;
    copy->m_runtime = 0;
    // The copy carries on with this very report, so the open documents can go over to it.
    copy->ReleaseObject();
    copy->m_object = report;
    if (!StoreCopy(copy, saveAs)) {
        // Both items point at the same report here, and an item's destructor deletes what it
        // holds; without this the failed copy would destroy this item's report.
        copy->m_object = nullptr;
        delete copy;
        return FALSE;
    }
    SetModified(FALSE);
    // The copy owns the report now; a pointer left here would be deleted a second time with this
    // item.
    m_object = nullptr;
    deskpanes::RetargetItemDocuments(this, copy);
    copy->SetModified(FALSE);
    return TRUE;
}

void CPTreeReport::SetModified(int modified) {
    if (!m_writable || m_modified == modified)
        return;
    StoreModified(modified);
}

AdBucketPtr CPTreeReport::BuildBucket(CPTreeFolder *folder, CString &name) {
    // Nothing is read here: without a held report the answer is a null bucket.
    if (m_object == nullptr)
        return AdBucketPtr();
    return CPBuckets(GetSession())
        .BuildReportBucket(folder != nullptr ? folder->GetBucketID() : 0, name, *this);
}

// ---- what differs from a report format ----

CObject *CPTreeReport::ReadStored(AdBucketPtr &stored) { return ::GetReport(stored); }

void CPTreeReport::WriteStored(AdBucketPtr &stored) {
    AdBucketMgr manager(GetSession());
    PutReport(*this, &manager, stored);
}

AdBucketPtr CPTreeReport::CopyStored(CPBuckets &buckets, AdBucketPtr folder) {
    return buckets.CopyReportBucket(folder, m_bucketId, *this);
}

CPTreeReportLeaf *CPTreeReport::MakeItem(long bucketId) { return new CPTreeReport(bucketId); }

UINT CPTreeReport::InvalidMessage() const { return IDS_REPORT_INVALID; }

void CPTreeReport::ForgetStored(CPBuckets &buckets, long bucketId) {
    DeskpanesReported<int>(
        [&] { return buckets.ChangeStartUpBit(bucketId, CPBuckets::REMOVE_BIT); });
}

const wchar_t *CPTreeReport::ExportFilter() const {
    return L"Report Files (*.rpt)|*.rpt|All Files (*.*)|*.*||";
}

UINT CPTreeReport::ExportTitle() const { return IDS_EXPORT_REPORT; }

void CPTreeReport::ExportTo(const CString &path) {
    static_cast<CCReport *>(*this)->Export(path, GetSession());
}

// The extra receives a CCReport pointer that the item still owns; a null extra is answered TRUE
// without reading.
BOOL CPTreeReport::OnGetQueryDef(void *extra) {
    if (extra != nullptr)
        *static_cast<CCReport **>(extra) = GetReport();
    return TRUE;
}
