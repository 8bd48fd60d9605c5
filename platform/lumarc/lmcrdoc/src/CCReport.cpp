// CCReport and its stored form (see README.md).
#include "CCReport.h"

#include "ItemFiles.h"
#include "StoredForm.h"

#include <AdBucket.h>
#include <AdBucketMgr.h>
#include <AdSession.h>

#include <memory>

// Keeps a report as a name plus references, by id and path, to a format and a query, and moves
// them between memory, an archive and a file. Serialize defines the stored field order, while
// Export and Import hand the object to the item-file helpers. A run-time query definition may also
// be held; it is never written, and GetQueryDef prefers it to the stored id.
IMPLEMENT_SERIAL(CCReport, CObject, 1)

namespace {

constexpr DWORD kReportMagic = 0x5450524C; // "LRPT"
constexpr WORD kReportVersion = 1;

} // namespace

CCReport::CCReport() = default;
CCReport::~CCReport() = default;

void CCReport::Initialize(const wchar_t *name, long formatId, long queryId) {
    m_name = name;
    m_formatId = formatId;
    m_queryId = queryId;
}

void CCReport::SetReportName(const wchar_t *name) { m_name = name; }

void CCReport::SetEntityDefName(const wchar_t *name) { m_entityDefName = name; }

void CCReport::SetReportFormatPath(const wchar_t *path) { m_formatPath = path; }

void CCReport::SetQueryDefPath(const wchar_t *path) { m_queryPath = path; }

// Gives a null pointer when no definition is held and the id is 0, the manager is null, or the
// item is absent or neither a query nor a chart.
AdQueryDefPtr CCReport::GetQueryDef(AdBucketMgr *manager) const {
    if (m_queryDef)
        return m_queryDef;
    if (manager == nullptr || m_queryId == 0)
        return AdQueryDefPtr();
    AdBucketPtr item = manager->GetBucket(m_queryId);
    if (!item)
        return AdQueryDefPtr();
    const int type = item->GetType();
    if (type != AD_BUCKET_TYPE_QUERY && type != AD_BUCKET_TYPE_CHART)
        return AdQueryDefPtr();
    return item->GetQueryDef();
}

void CCReport::Serialize(CArchive &archive) {
    if (archive.IsStoring()) {
        archive << kReportMagic << kReportVersion;
        archive << m_name << m_entityDefName;
        // LONG keeps each id at 32 bits in the stream whatever the width of long; reading goes
        // through LONG locals to match.
        archive << static_cast<LONG>(m_formatId) << m_formatPath;
        archive << static_cast<LONG>(m_queryId) << m_queryPath;
        return;
    }
    lumarc::crdoc::ReadHeader(archive, kReportMagic, kReportVersion);
    LONG formatId = 0, queryId = 0;
    archive >> m_name >> m_entityDefName;
    archive >> formatId >> m_formatPath;
    archive >> queryId >> m_queryPath;
    m_formatId = formatId;
    m_queryId = queryId;
}

void CCReport::Export(const wchar_t *path, AdSessionPtr session) const {
    const AdCharset charset = session ? session->GetDataCharset() : AdCharset::getUTF8Charset();
    lumarc::crdoc::WriteItemFile(path, lumarc::crdoc::kReportFile, *this, charset);
}

void CCReport::Import(AdSessionPtr, AdBucketMgr *, const wchar_t *path, const AdCharset *, int, int,
                      const AdCharset *) {
    std::unique_ptr<CCReport> read(
        static_cast<CCReport *>(lumarc::crdoc::ReadItemFile(path, lumarc::crdoc::kReportFile)));
    m_name = read->m_name;
    m_entityDefName = read->m_entityDefName;
    m_formatId = read->m_formatId;
    m_formatPath = read->m_formatPath;
    m_queryId = read->m_queryId;
    m_queryPath = read->m_queryPath;
    // A definition held from before would otherwise win in GetQueryDef over the query id just
    // read.
    m_queryDef = AdQueryDefPtr();
}
