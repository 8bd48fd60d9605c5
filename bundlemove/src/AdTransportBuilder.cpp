// The factories behind AdExporter and AdImporterBase, and the single-record functions.
#include "AdBucketExporter.h"
#include "AdRecordExporter.h"
#include "AdXMLConfigurationParser.h"
#include "AdXMLRecordFormatter.h"

#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMessageUtil.h>
#include <AdMetadataFunctions.h>
#include <AdNumberText.h>
#include <AdQueryFunctions.h>
#include <AdSets.h>
#include <AdUserDataFunctions.h>
#include <KeMsgException.h>

namespace {

using ExporterCreator = AdExporter *(*)(AdSessionPtr, AdXMLConfigurationParser *);
using ImporterCreator = AdImporterBase *(*)(AdSessionPtr, AdXMLConfigurationParser *);

// Picks, by the data type in a configuration packet, the creator that makes an exporter or
// importer, and also writes single records as XML. The two static Build functions each set up a
// short-lived AdTransportBuilder, which parses the packet and calls the creator at that type's
// place in a table. GetEntityAsXML only resolves a display name to a dbid; GetEntityByDbIdAsXML
// then builds a query over the chosen fields, filters it on that dbid and passes the rows to the
// record formatter.
const ExporterCreator kExporterCreators[] = {nullptr, CreateBucketExporter, CreateRecordExporter};
// Both tables are indexed by the packet's data type, so their order has to follow
// AdXMLConfigType_t. This one ends at index 1, while the exporter table goes on to 2.
const ImporterCreator kImporterCreators[] = {nullptr, CreateBucketImporter};

// Lives for one factory call: the parsed packet and the session.
class AdTransportBuilder {
public:
    AdTransportBuilder(const CString &configuration, AdSessionPtr session)
        : m_parser(configuration.GetString()), m_session(session) {}

    AdExporterPtr BuildExporter() {
        AdXMLConfigType_t exportType = m_parser.GetDataType();
        if (!(exportType > NOTDEFINED && exportType < LASTTYPE))
            AdThrowMsgExcept(29001, L"exportType > NOTDEFINED && exportType < LASTTYPE",
                             L"adtransportbuilder", __LINE__);
        return AdExporterPtr(kExporterCreators[exportType](m_session, &m_parser));
    }

    AdImporterBasePtr BuildImporter() {
        AdXMLConfigType_t importType = m_parser.GetDataType();
        // The range test alone would let type 2 through, which has an exporter but no entry in the
        // importer table. A new importer needs both a table entry and a higher limit here.
        if (!(importType > NOTDEFINED && importType < LASTTYPE) || importType >= 2)
            AdThrowMsgExcept(29001, L"importType > NOTDEFINED && importType < LASTTYPE",
                             L"adtransportbuilder", __LINE__);
        return AdImporterBasePtr(kImporterCreators[importType](m_session, &m_parser));
    }

private:
    // Creators receive a pointer to this member, which dies with the builder at the end of the
    // factory call. They must read what they need during the call and not keep the pointer.
    AdXMLConfigurationParser m_parser;
    AdSessionPtr m_session;
};

} // namespace

AdExporter::AdExporter(AdSessionPtr session) : m_pSession(session) {}

AdExporter::~AdExporter() { m_pSession = nullptr; }

AdExporterPtr AdExporter::BuildAdExporter(const CString &configuration, AdSessionPtr session) {
    AdTransportBuilder builder(configuration, session);
    return builder.BuildExporter();
}

AdImporterBase::AdImporterBase(AdSessionPtr session) : m_pSession(session) {}

AdImporterBase::~AdImporterBase() { m_pSession = nullptr; }

AdImporterBasePtr AdImporterBase::BuildAdImporter(const CString &configuration,
                                                  AdSessionPtr session) {
    AdTransportBuilder builder(configuration, session);
    return builder.BuildImporter();
}

CString GetEntityByDbIdAsXML(const CString &recordType, long dbid, const CStringArray &fields,
                             int include, AdSessionPtr session) {
    AdEntityDef *pEntityDef = LookupEntityDef(session, recordType);
    if (!pEntityDef)
        AdThrowMsgExcept(29015, L"pEntityDef != 0", L"adrecordexporter", __LINE__);
    AdQueryDefPtr pQueryDef = BuildQueryDef(session, pEntityDef, 0);
    if (pQueryDef == nullptr)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"pQueryDef != 0", L"adrecordexporter", __LINE__);
    CStringArray taken;
    AdFieldDefSetPtr defs = pEntityDef->GetFieldDefs();
    for (int i = 0; i < pEntityDef->NumFieldDefs(); ++i) {
        AdFieldDef *field = defs->GetItem(i);
        if (!field->IsVisible())
            continue;
        // The caller's names are compared with the database name, ignoring case, but the field is
        // taken under its GetName value, which GetFieldPath gets below.
        int listed = 0;
        for (int k = 0; k < fields.GetSize() && !listed; ++k)
            listed = fields[k].CompareNoCase(field->GetDbName()) == 0 ? 1 : 0;
        // With include 1 the listed fields are taken, with 0 the visible ones not listed. For the
        // list "id" and include 0, a field with database name ID has listed 1 and is skipped,
        // while the others have 0 and are taken. An empty list with include 1 takes nothing and
        // ends in message 29014.
        if (listed == include)
            taken.Add(field->GetName());
    }
    if (taken.GetSize() == 0)
        AdThrowMsgExcept(KeMessage(29014), L"", L"adrecordexporter", __LINE__);
    for (int i = 0; i < taken.GetSize(); ++i) {
        AdFieldPath *path = pEntityDef->GetFieldPath(taken[i], 0);
        pQueryDef->BuildField(path)->SetFieldPath(path);
    }
    if (GetEntityById(session, pEntityDef, dbid) == nullptr) {
        // The definition is given back before the throw, because nothing after this point will use
        // it.
        UnbuildQueryDef(session, pQueryDef);
        KeMessage missing(29017);
        missing.SetParam(L"dbid", AdStr(dbid));
        ThrowKeMsgException(missing);
    }
    AdFieldFilter *filter = pQueryDef->BuildFilter(nullptr, L"dbid", AD_COMP_OP_EQ, nullptr, 0);
    filter->AddValue(AdStr(dbid));
    AdResultSetPtr rows = BuildResultSet(session, pQueryDef);
    AdXMLRecordFormatter formatter(session);
    formatter.FormatRecord(rows);
    return formatter.WriteToString(1, 100);
}

CString GetEntityAsXML(const CString &recordType, const CString &displayName,
                       const CStringArray &fields, int include, AdSessionPtr session) {
    AdEntityDef *pEntityDef = LookupEntityDef(session, recordType);
    if (!pEntityDef)
        AdThrowMsgExcept(29015, L"pEntityDef != 0", L"adrecordexporter", __LINE__);
    AdEntityPtr pEntity;
    try {
        pEntity = GetEntity(session, pEntityDef, displayName);
    } catch (KeMsgException *notFound) {
        // The platform throws for an unknown display id; the host gets bundlemove's own message.
        notFound->Delete();
    }
    if (pEntity == nullptr) {
        KeMessage missing(29016);
        missing.SetParam(L"entype", recordType);
        missing.SetParam(L"disname", displayName);
        AdThrowMsgExcept(missing, L"pEntity != 0", L"adrecordexporter", __LINE__);
    }
    // The entity served only to find the dbid; the call looks up the record type and the record
    // again.
    return GetEntityByDbIdAsXML(recordType, pEntity->GetDbId(), fields, include, session);
}
