// The free functions of lmcrdoc, and the two item builders that lmuserdata's AdBucketMgr
// declares for it: lmuserdata loads first and knows the report classes only by name, so the
// builders live with the classes whose stored form they write.
#include "lmcrdoc.h"

#include "StoredForm.h"

#include <AdBucketMgr.h>
#include <AdSession.h>
#include <AdWorkspaceFunctions.h>

#include "lumarc/metadata/StoreCall.h"

#include <string>

#include <vector>

namespace {

using lumarc::crdoc::LoadObject;
using lumarc::crdoc::StoreObject;

// Texts of a copy go through UTF-8, which holds every text.
const AdCharset &CopyCharset() {
    // Built on the first call and kept, so the returned reference stays valid for both the storing
    // and the loading side.
    static const AdCharset utf8 = AdCharset::getUTF8Charset();
    return utf8;
}

// Loads the object an item carries; the caller owns it. An empty item pointer or another item type
// throws badClass instead of giving null.
CObject *ObjectOfItem(AdBucketPtr &item, int type, CRuntimeClass *expected) {
    if (!item || item->GetType() != type)
        AfxThrowArchiveException(CArchiveException::badClass);
    return LoadObject(item->GetData(), static_cast<size_t>(item->GetDataSize()),
                      item->GetSession()->GetDataCharset(), expected);
}

// Counterpart of ObjectOfItem, using the same session charset. The object is stored to a block
// before SetData, so a failure there leaves the item's data as it was.
void PutObject(const CObject *object, AdBucketPtr &item) {
    if (object == nullptr || !item)
        AfxThrowInvalidArgException();
    std::vector<BYTE> block = StoreObject(*object, item->GetSession()->GetDataCharset());
    item->SetData(block.data(), static_cast<long>(block.size()));
}

} // namespace

// Builds the derived class, so the format can take a designer's layout later. Without an entity
// definition the name is left unset, and the second argument is ignored. The caller owns the
// result.
CReportFormat *BuildReportFormat(AdEntityDef *entityDef, const wchar_t *) {
    auto *format = new CCrystalReportFormat;
    if (entityDef != nullptr)
        format->SetEntityDefName(entityDef->GetName());
    return format;
}

// Copies by storing and loading again, so whatever Serialize leaves out is not copied. The texts
// pass through the given charset both ways. The stored form names the object's class, so a
// CCrystalReportFormat comes back as one, layout included.
CReportFormat *CopyReportFormat(CReportFormat *format, const AdCharset &charset) {
    if (format == nullptr)
        return nullptr;
    std::vector<BYTE> block = StoreObject(*format, charset);
    return static_cast<CReportFormat *>(
        LoadObject(block.data(), block.size(), charset, RUNTIME_CLASS(CReportFormat)));
}

CCReport *CopyReport(CCReport *report) {
    if (report == nullptr)
        return nullptr;
    std::vector<BYTE> block = StoreObject(*report, CopyCharset());
    auto *copy = static_cast<CCReport *>(
        LoadObject(block.data(), block.size(), CopyCharset(), RUNTIME_CLASS(CCReport)));
    // The query definition is handed over from the source after loading, so the copy works with
    // the one the source holds.
    copy->SetQueryDef(report->GetHeldQueryDef());
    return copy;
}

// The caller owns the format. The cast holds because LoadObject is told to expect this class or
// one derived from it.
CReportFormat *GetReportFormat(AdBucketPtr &item) {
    return static_cast<CReportFormat *>(
        ObjectOfItem(item, AD_BUCKET_TYPE_REPORT_FORMAT, RUNTIME_CLASS(CReportFormat)));
}

CCReport *GetReport(AdBucketPtr &item) {
    return static_cast<CCReport *>(
        ObjectOfItem(item, AD_BUCKET_TYPE_REPORT, RUNTIME_CLASS(CCReport)));
}

void PutReportFormat(CReportFormat *format, AdBucketPtr &item) { PutObject(format, item); }

// The manager argument is not used; the item's own session supplies the charset.
void PutReport(CCReport *report, AdBucketMgr *, AdBucketPtr &item) { PutObject(report, item); }

namespace {

// Shared by both builders below. Folder id 0 means no folder, while any other id must be found or
// the build fails before the object is stored.
AdBucketPtr BuildItem(AdSessionPtr session, long folderId, const wchar_t *name, int type,
                      AdEntityDef *entityDef, const CObject *object, long owner) {
    if (object == nullptr)
        AfxThrowInvalidArgException();
    AdBucketPtr folder;
    if (folderId != 0) {
        folder = GetBucket(session, folderId);
        // An item whose folder has gone must not land at the top level instead.
        if (!folder)
            AdStoreCall([&] {
                lumarc::store::Fail(lumarc::store::msg::kUnknownBucket,
                                    {{L"id", std::to_wstring(folderId)}});
            });
    }
    // Uses the session's charset, the one ObjectOfItem later decodes with.
    std::vector<BYTE> block = StoreObject(*object, session->GetDataCharset());
    return BuildBucket(session, owner, name, type, 0, folder, entityDef, block.data(),
                       static_cast<long>(block.size()));
}

} // namespace

// The item type given here is the one GetReportFormat insists on, so the two must stay the same. A
// null format throws in BuildItem.
AdBucketPtr AdBucketMgr::BuildRptFmtBucket(long folderId, const wchar_t *name,
                                           AdEntityDef *entityDef, CReportFormat *format,
                                           long owner) {
    return BuildItem(m_session, folderId, name, AD_BUCKET_TYPE_REPORT_FORMAT, entityDef, format,
                     owner);
}

// Pairs with GetReport in the same way through its own item type.
AdBucketPtr AdBucketMgr::BuildReportBucket(long folderId, const wchar_t *name,
                                           AdEntityDef *entityDef, CCReport *report, long owner) {
    return BuildItem(m_session, folderId, name, AD_BUCKET_TYPE_REPORT, entityDef, report, owner);
}
