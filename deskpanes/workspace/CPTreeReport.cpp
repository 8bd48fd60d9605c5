// The report item (see CPTreeReport.h).
#include "CPTreeReport.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesSeams.h"
#include "DeskpanesStrings.h"

#include <lmcrdoc.h>

IMPLEMENT_DYNAMIC(CPTreeReport, CPTreeLeaf)

BEGIN_MESSAGE_MAP(CPTreeReport, CPTreeLeaf)
ON_COMMAND_PEXTRA(UM_CLOSE, OnClose)
ON_COMMAND_PEXTRA(UM_GETQUERYDEF, OnGetQueryDef)
ON_COMMAND_PEXTRA(UM_REQUERY, OnRequery)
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

void CPTreeReport::SetModified(int modified) {
    if (!m_writable || m_modified == modified)
        return;
    m_modified = modified;
}

void CPTreeReport::ReleaseReport() {
    CCReport *report = m_report;
    m_report = nullptr;
    DeskpanesSilent<int>([&] {
        delete report;
        return 0;
    });
}

BOOL CPTreeReport::Run(long, int, HWND) {
    deskpanes::RefuseMissingPart(IDS_PART_RUN_REPORT);
    return FALSE;
}

BOOL CPTreeReport::Edit(unsigned) {
    deskpanes::RefuseMissingPart(IDS_PART_EDIT_REPORT);
    return FALSE;
}

BOOL CPTreeReport::Save(int) {
    deskpanes::RefuseMissingPart(IDS_PART_SAVE_REPORT);
    return FALSE;
}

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

BOOL CPTreeReport::OnRequery(void *) { return TRUE; }
