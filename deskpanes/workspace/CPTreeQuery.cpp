// The query item (see CPTreeQuery.h).
#include "CPTreeQuery.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesSeams.h"
#include "DeskpanesStrings.h"

#include <AdQueryFunctions.h>

IMPLEMENT_DYNAMIC(CPTreeQuery, CPTreeLeaf)

BEGIN_MESSAGE_MAP(CPTreeQuery, CPTreeLeaf)
ON_COMMAND_PEXTRA(UM_CLOSE, OnClose)
ON_COMMAND_PEXTRA(UM_GETQUERYDEF, OnGetQueryDef)
ON_COMMAND_PEXTRA(UM_GETCHARTDEF, OnGetChartDef)
END_MESSAGE_MAP()

CPTreeQuery::CPTreeQuery(long bucketId, unsigned long kind) : m_kind(kind) {
    m_bucketId = bucketId;
    JoinOpenItems();
}

CPTreeQuery::CPTreeQuery(AdQueryDefPtr query, const wchar_t *name, int temporary,
                         unsigned long kind)
    : m_queryDef(query), m_temporary(temporary), m_kind(kind) {
    m_modified = temporary ? 0 : 1;
    if (name != nullptr && !CUtils::IsLeafListEmpty())
        m_name = CUtils::GetLeafList().MakeUniqueName(name);
    else if (name != nullptr)
        m_name = name;
    JoinOpenItems();
}

CPTreeQuery::~CPTreeQuery() {
    // Out of the list first: nothing the closing documents set off finds a half-destroyed item.
    BeginDestruction();
    LeaveOpenItems();
    CloseDocuments();
    ReleaseQueryDef();
}

AdQueryDefPtr CPTreeQuery::GetQueryDef() {
    if (m_queryDef || m_bucketId == 0)
        return m_queryDef;
    AdSessionPtr session = GetSession();
    auto read = [&] {
        AdBucketPtr stored = CPBuckets(session).GetBucket(m_bucketId);
        return stored ? stored->GetQueryDef() : AdQueryDefPtr();
    };
    m_queryDef = DeskpanesReadTwice<AdQueryDefPtr>(read, IDS_QUERY_INVALID);
    return m_queryDef;
}

AdChartDef *CPTreeQuery::GetChartDef() {
    AdQueryDefPtr query = GetQueryDef();
    return query ? query->GetChartDef() : nullptr;
}

void CPTreeQuery::SetModified(int modified) {
    if (m_temporary || m_modified == modified)
        return;
    m_modified = modified;
}

void CPTreeQuery::ReleaseQueryDef() {
    if (!m_queryDef)
        return;
    if (!m_shared) {
        AdSessionPtr session = GetSession();
        if (session)
            DeskpanesSilent<int>([&] {
                UnbuildQueryDef(session, m_queryDef);
                return 0;
            });
    }
    m_queryDef = nullptr;
}

BOOL CPTreeQuery::Run(long, int, HWND) {
    deskpanes::RefuseMissingPart(IDS_PART_RUN_QUERY);
    return FALSE;
}

int CPTreeQuery::Requery(int, int) {
    deskpanes::RefuseMissingPart(IDS_PART_REQUERY);
    return FALSE;
}

BOOL CPTreeQuery::Edit(unsigned) {
    deskpanes::RefuseMissingPart(IDS_PART_EDIT_QUERY);
    return FALSE;
}

BOOL CPTreeQuery::Save(int) {
    deskpanes::RefuseMissingPart(IDS_PART_SAVE_QUERY);
    return FALSE;
}

BOOL CPTreeQuery::OnClose(void *) {
    // The document closing may be part of this item's own destruction.
    if (IsBeingDestroyed())
        return TRUE;
    if (m_bucketId == 0 && m_hItem == nullptr) {
        // A never-saved item without a tree entry lives only for its document.
        delete this;
        return TRUE;
    }
    ReleaseQueryDef();
    return TRUE;
}

BOOL CPTreeQuery::OnGetQueryDef(void *extra) {
    if (extra != nullptr)
        *static_cast<AdQueryDefPtr *>(extra) = GetQueryDef();
    return TRUE;
}

BOOL CPTreeQuery::OnGetChartDef(void *extra) {
    AdQueryDefPtr query = GetQueryDef();
    if (extra != nullptr && query)
        *static_cast<AdChartDef **>(extra) = query->GetChartDef();
    return TRUE;
}
