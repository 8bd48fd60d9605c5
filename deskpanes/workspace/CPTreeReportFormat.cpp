// The report-format item (see CPTreeReportFormat.h).
#include "CPTreeReportFormat.h"

#include "CPBuckets.h"
#include "CPTreeFolder.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdMessageUtil.h>
#include <lmcrdoc.h>

// Holds one report format for a workspace item and turns a run into an edit when the local site
// masters the stored item, or into a message naming both sites when it does not. The format is
// read through the base leaf on first use, and the base leaf's save, copy and export steps call
// back here for the work that depends on the format type. Save As and temporary items are stored
// through a second item with its own deep copy, so the two never share a format.
IMPLEMENT_DYNAMIC(CPTreeReportFormat, CPTreeReportLeaf)

// Only what differs from the shared report leaf; CPTreeLeaf's map answers the rest.
BEGIN_MESSAGE_MAP(CPTreeReportFormat, CPTreeReportLeaf)
ON_COMMAND_PEXTRA(UM_GETQUERYDEF, OnGetQueryDef)
END_MESSAGE_MAP()

namespace {

// The charset the item's database stores texts in (UTF-8 without a session).
AdCharset DataCharset(AdSessionPtr session) {
    return session ? session->GetDataCharset() : AdCharset::getUTF8Charset();
}

} // namespace

CPTreeReportFormat::CPTreeReportFormat(long bucketId) : CPTreeReportLeaf(bucketId) {}

CPTreeReportFormat::CPTreeReportFormat(CReportFormat *format, const wchar_t *name, int temporary)
    : CPTreeReportLeaf(format, name, temporary) {}

// Only a format the source already holds is copied, so SaveAsCopy loads it first.
CPTreeReportFormat::CPTreeReportFormat(CPTreeReportFormat &source) : CPTreeReportLeaf(source) {
    AdSessionPtr session = source.GetSession();
    CReportFormat *format = source;
    m_object = DeskpanesReported<CReportFormat *>(
        [&] { return CopyReportFormat(format, DataCharset(session)); });
}

CReportFormat *CPTreeReportFormat::GetReportFormat() {
    return static_cast<CReportFormat *>(LoadObject());
}

CPTreeReportFormat::operator CReportFormat *() const {
    return static_cast<CReportFormat *>(m_object);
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
        // The answer of Edit is dropped: TRUE from Run means the format could be loaded, not that
        // the dialog was accepted.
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
    // The master's name fills the first placeholder and the local name the second, so the text
    // resource must keep that order.
    text.Format(pattern, static_cast<LPCTSTR>(master->GetName()),
                static_cast<LPCTSTR>(local->GetName()));
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    return FALSE;
}

BOOL CPTreeReportFormat::Edit(unsigned) {
    CWaitCursor wait;
    CReportFormat *format = GetReportFormat();
    if (format == nullptr)
        return FALSE;
    const CString oldName = GetName();
    CString name = oldName;
    if (!CUtils(GetSession()).DefineReportFormat(name, format, m_bucketId, 1))
        return FALSE;
    // The dialog may have replaced the format; the one it replaced is the dialog's.
    m_object = format;
    // The label follows only when the name changed and the base Rename accepted it; after a
    // refusal the tree keeps the old name.
    if (name != oldName && CPTreeNode::Rename(nullptr, &name))
        SetLabel(name);
    m_new = 0;
    return TRUE;
}

// ---- saving ----

BOOL CPTreeReportFormat::Save(int saveAs) {
    CWaitCursor wait;
    if (saveAs || m_temporary)
        return SaveAsCopy(saveAs);
    return SaveInPlace();
}

BOOL CPTreeReportFormat::SaveAsCopy(int saveAs) {
    // The copy is built from the format: one not read yet is read now.
    if (GetReportFormat() == nullptr)
        return FALSE;
    auto *copy = new CPTreeReportFormat(*this);
    // The flag came over from the source; left set, SetModified would ignore the copy and its next
    // Save would store yet another item.
    copy->m_temporary = 0;
    if (!StoreCopy(copy, saveAs)) {
        // The copy deletes only its own deep copy, so no pointer has to be cleared first as in
        // CPTreeReport::SaveAsCopy.
        delete copy;
        return FALSE;
    }
    SetModified(FALSE);
    // The copy holds a format of its own, and formats have no documents: this one can go.
    ReleaseObject();
    copy->SetModified(FALSE);
    return TRUE;
}

void CPTreeReportFormat::SetModified(int modified) {
    if (m_temporary || !IsWritable() || m_modified == modified)
        return;
    StoreModified(modified);
}

// The held format is passed on as it stands, without reading; a null folder gives folder id 0.
AdBucketPtr CPTreeReportFormat::BuildBucket(CPTreeFolder *folder, CString &name) {
    return CPBuckets(GetSession())
        .BuildReportFormatBucket(folder != nullptr ? folder->GetBucketID() : 0, name, *this);
}

// ---- what differs from a report ----

CObject *CPTreeReportFormat::ReadStored(AdBucketPtr &stored) { return ::GetReportFormat(stored); }

void CPTreeReportFormat::WriteStored(AdBucketPtr &stored) { PutReportFormat(*this, stored); }

AdBucketPtr CPTreeReportFormat::CopyStored(CPBuckets &buckets, AdBucketPtr folder) {
    return buckets.CopyReportFormatBucket(folder, m_bucketId, *this);
}

CPTreeReportLeaf *CPTreeReportFormat::MakeItem(long bucketId) {
    return new CPTreeReportFormat(bucketId);
}

UINT CPTreeReportFormat::InvalidMessage() const { return IDS_REPORT_FORMAT_INVALID; }

const wchar_t *CPTreeReportFormat::ExportFilter() const {
    return L"ReportFormat Files (*.rft)|*.rft|All Files (*.*)|*.*||";
}

UINT CPTreeReportFormat::ExportTitle() const { return IDS_EXPORT_REPORT_FORMAT; }

// Export in the base leaf loads the format before calling this, which is needed because the
// conversion operator does not read.
void CPTreeReportFormat::ExportTo(const CString &path) {
    static_cast<CReportFormat *>(*this)->Export(path, DataCharset(GetSession()), 0);
}

// The extra receives a CReportFormat pointer that the item still owns, so the sender must expect
// that type from this kind of item.
BOOL CPTreeReportFormat::OnGetQueryDef(void *extra) {
    if (extra != nullptr)
        *static_cast<CReportFormat **>(extra) = GetReportFormat();
    return TRUE;
}
