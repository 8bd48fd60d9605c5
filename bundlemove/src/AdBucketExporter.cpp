// The workspace exporter and importer.
#include "AdBucketExporter.h"

#include "AdXMLBucketFormatter.h"
#include "AdXMLBucketParser.h"
#include "AdXMLConfigurationParser.h"
#include "AdXMLRecordFormatter.h"
#include "TransportFailure.h"

#include <AdBucketMgr.h>
#include <AdMessageUtil.h>
#include <AdMetadataFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <map>
#include <memory>
#include <string>

namespace {

AdBucketPtr LookUp(AdSessionPtr session, const CString &path) {
    return GetWorkspaceMgr(session)->LookupBucketByPathName(session->GetSessionUserId(), path);
}

constexpr int kItemLeftOut = 29047;
constexpr int kNameNotInXml = 29048;

// The item's path from its top-level folder, names joined by "/", with what XML cannot carry
// written as the record writer escapes it.
CString ShownPath(const AdBucketPtr &item) {
    CString path;
    for (AdBucketPtr up = item; up != nullptr; up = up->GetParent()) {
        CString name = AdXMLRecordFormatter::Escape(up->GetName());
        path = path.IsEmpty() ? name : name + L"/" + path;
    }
    return path;
}

// Parents before children, depth first. An item the document cannot hold (a name with a
// character XML cannot carry, or a definition that cannot be written) is left out with
// everything below it, named in `leftOut`, and the export goes on with the others.
void AddSubtree(AdXMLBucketFormatter &writer, AdSessionPtr session, AdBucketPtr bucketPtr,
                CStringArray &leftOut) {
    if (bucketPtr == nullptr)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"bucketPtr != 0", L"adbucketexporter", __LINE__);
    CString reason;
    if (AdXMLRecordFormatter::NeedsEscape(bucketPtr->GetName())) {
        reason = KeMessage(kNameNotInXml).GetFullMsg();
    } else {
        try {
            writer.FormatBucket(bucketPtr);
        } catch (CException *failure) {
            reason = lumarc::transport::TextOfAndDelete(failure);
        }
    }
    if (!reason.IsEmpty()) {
        KeMessage message(kItemLeftOut);
        message.SetParam(L"path", ShownPath(bucketPtr)).SetParam(L"reason", reason);
        leftOut.Add(message.GetFullMsg());
        lumarc::transport::TraceLine(lumarc::transport::kWriteCategory, 1, L"AdBucketExporter",
                                     L"Export", L" leaves out: %s", message.GetFullMsg());
        return;
    }
    if (bucketPtr->GetType() != 4)
        return;
    AdFolderPtr folder = GetFolder(session, bucketPtr->GetDbId());
    AdBucketSetPtr children = folder->GetChildren();
    for (int i = 0; i < children->GetLength(); ++i)
        AddSubtree(writer, session, children->GetItem(i), leftOut);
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
    AddSubtree(writer, m_pSession, bucketPtr, m_leftOut);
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
    // The folders of this document met so far, found or made, by path. The reader gives parents
    // before their children, so an item below one of them is made in it directly, at the cost of
    // one item whatever its depth; a top-level item is made by path, which decides whose tree
    // (the user's, or the public one) the document goes into, and its owner is every item's below.
    std::map<std::wstring, AdBucketPtr> folders;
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
        AdBucketPtr item = ExistingItem(m_pSession, manager, path, typeName, recordType);
        const int slash = path.ReverseFind(L'/');
        auto parent = slash < 0 ? folders.end() : folders.find(path.Left(slash).GetString());
        auto top = slash < 0 ? folders.end() : folders.find(path.Left(path.Find(L'/')).GetString());
        if (item == nullptr && parent != folders.end() && top != folders.end()) {
            CStringArray names;
            AdBucketMgr::BucketPathToStringArray(path, names);
            AdEntityDef *entityDef =
                recordType.IsEmpty() ? nullptr : GetEntityDefOrFamily(m_pSession, recordType);
            item = BuildBucket(m_pSession, top->second->GetUserId(), names[names.GetSize() - 1],
                               static_cast<int>(type), 0, parent->second, entityDef, block.get(),
                               size);
        } else if (item == nullptr) {
            item = manager.BuildBucketFromPath(path, typeName, recordType, 0, block.get(), size, 0,
                                               nullptr);
        }
        if (type == 4)
            folders[path.GetString()] = item;
    }
}
