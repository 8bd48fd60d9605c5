// The workspace exporter and importer.
#include "AdBucketExporter.h"

#include "AdXMLBucketFormatter.h"
#include "AdXMLBucketParser.h"
#include "AdXMLConfigurationParser.h"

#include <AdBucketMgr.h>
#include <AdMessageUtil.h>
#include <AdWorkspaceFunctions.h>

namespace {

AdBucketPtr LookUp(AdSessionPtr session, const CString &path) {
    return GetWorkspaceMgr(session)->LookupBucketByPathName(session->GetSessionUserId(), path);
}

// Parents before children, depth first.
void AddSubtree(AdXMLBucketFormatter &writer, AdSessionPtr session, AdBucketPtr bucketPtr) {
    if (bucketPtr == nullptr)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"bucketPtr != 0", L"adbucketexporter", __LINE__);
    writer.FormatBucket(bucketPtr);
    if (bucketPtr->GetType() != 4)
        return;
    AdFolderPtr folder = GetFolder(session, bucketPtr->GetDbId());
    AdBucketSetPtr children = folder->GetChildren();
    for (int i = 0; i < children->GetLength(); ++i)
        AddSubtree(writer, session, children->GetItem(i));
}

// The item of the kind at the path, in the user's tree or else the public one.
AdBucketPtr ExistingItem(AdSessionPtr session, const AdBucketMgr &manager, const CString &path,
                         const CString &typeName, const CString &recordType) {
    AdBucketPtr found =
        manager.GetBucketFromPath(path, typeName, recordType, session->GetSessionUserId());
    return found != nullptr ? found : manager.GetBucketFromPath(path, typeName, recordType, 0);
}

} // namespace

AdExporter *CreateBucketExporter(AdSessionPtr session, AdXMLConfigurationParser *parser) {
    CString path = parser->GetNodeValue(L"configuration/workspace/path/text()");
    if (LookUp(session, path) == nullptr) {
        KeMessage message(29003);
        message.SetParam(L"path", path);
        AdThrowMsgExcept(message, L"", L"adbucketexporter", __LINE__);
    }
    return new AdBucketExporter(path, session);
}

AdImporterBase *CreateBucketImporter(AdSessionPtr session, AdXMLConfigurationParser *) {
    return new AdBucketImporter(session);
}

AdBucketExporter::AdBucketExporter(const CString &path, AdSessionPtr session)
    : AdExporter(session), m_path(path) {}

AdBucketExporter::~AdBucketExporter() = default;

CString AdBucketExporter::Export() {
    if (m_exported)
        return CString();
    AdBucketPtr bucketPtr = LookUp(m_pSession, m_path);
    if (bucketPtr == nullptr)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"bucketPtr != 0", L"adbucketexporter", __LINE__);
    AdXMLBucketFormatter writer(m_pSession);
    AddSubtree(writer, m_pSession, bucketPtr);
    CString text = writer.WriteToString();
    m_exported = 1;
    return text;
}

IMPLEMENT_DYNAMIC(AdBucketImporter, AdSessionObject)

AdBucketImporter::AdBucketImporter(AdSessionPtr session) : AdImporterBase(session) {}

AdBucketImporter::~AdBucketImporter() = default;

void AdBucketImporter::Import(const CString &text) {
    AdXMLBucketParser reader(m_pSession);
    reader.SetInputData(text);
    while (reader.NextBucket()) {
        AdBucketMgr manager(m_pSession);
        CString path;
        CString recordType;
        unsigned long type = 0;
        unsigned char *data = nullptr;
        long size = 0;
        reader.GetSerializedBucket(path, &type, recordType, &data, &size);
        std::unique_ptr<unsigned char[]> block(data);
        CString typeName = AdBucketMgr::GetBucketTypeName(static_cast<int>(type));
        // Importing again: an item of the same kind (and record type) already at the path is
        // kept as it is, as a definition keeps a field it already has; a folder that exists is
        // the one the items below it go into. Only what is missing is made.
        if (ExistingItem(m_pSession, manager, path, typeName, recordType) != nullptr)
            continue;
        manager.BuildBucketFromPath(path, typeName, recordType, 0, block.get(), size, 0, nullptr);
    }
}
