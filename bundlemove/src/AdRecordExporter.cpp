// The record exporter and its creator.
#include "AdRecordExporter.h"

#include "AdXMLBucketParser.h"
#include "AdXMLConfigurationParser.h"
#include "TransportFailure.h"
#include "XmlText.h"

#include <AdBucket.h>
#include <AdEntityDef.h>
#include <AdMessageUtil.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdStringUtil.h>
#include <AdWorkspaceFunctions.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

using namespace lumarc::transport;

namespace {

// Turns a configuration packet's query element into an exporter that hands out records as XML, one
// page per call. CreateRecordExporter parses the element, takes either the definition of the saved
// item it names or one built from the element itself, and builds the result set from that. The
// AdRecordExporter constructor gives the result set to m_formatter, and Export then draws page
// after page from the formatter.
constexpr wchar_t kRecordExporterSource[] = L"adrecordexporter";
// The item a record packet names by its query element is neither a query nor a chart.
constexpr int kNeitherQueryNorChart = 29044;

// Releases the DOM document when the creator is left, by return or by exception. The query pointer
// points into that document, so it is usable only while the hold lives.
struct DocumentHold {
    xercesc::DOMDocument *document;
    ~DocumentHold() {
        if (document)
            document->release();
    }
};

} // namespace

AdExporter *CreateRecordExporter(AdSessionPtr session, AdXMLConfigurationParser *parser) {
    CString element = parser->GetNodeValue(L"configuration/record/query");
    if (AdIsEmpty(element))
        AdThrowMsgExcept(KeMessage(29002), L"", kRecordExporterSource, __LINE__);
    long pageSize = AdXMLConfigurationParser::kDefaultPageSize;
    int splitXml = 0;
    parser->GetExportRecordPara(pageSize, splitXml);
    // The element arrives as a string and is wrapped in a root, so that the lookup below finds
    // query as a child of the document element.
    CString wrapped =
        L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><workspace>" + element + L"</workspace>";
    DocumentHold hold{LmParseStringToDOM(wrapped)};
    if (!hold.document)
        AdThrowMsgExcept(KeMessage(kParsingFailed).SetType(3), L"", kRecordExporterSource,
                         __LINE__);
    xercesc::DOMElement *query =
        GetChildElementByName(hold.document->getDocumentElement(), L"query");
    if (!query)
        AdThrowMsgExcept(KeMessage(29002), L"", kRecordExporterSource, __LINE__);
    CString recordType = Attribute(query, L"record");
    CString name = Attribute(query, L"name");
    AdEntityDef *pEntityDef = GetEntityDefOrFamily(session, recordType);
    if (!pEntityDef)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"0 != pEntityDef", kRecordExporterSource,
                         __LINE__);
    AdQueryDefPtr queryDef = AdQueryMgr::Get(session)->BuildQueryDef(pEntityDef, 0);
    AdBucketPtr saved =
        AdIsEmpty(name)
            ? AdBucketPtr()
            : GetWorkspaceMgr(session)->LookupBucketByPathName(session->GetSessionUserId(), name);
    // A name that finds no item ends up, like an empty name, with the definition written in the
    // element.
    if (saved != nullptr) {
        const int type = saved->GetType();
        if (type != 1 && type != 2) {
            KeMessage message(kNeitherQueryNorChart);
            message.SetParam(L"name", name);
            message.SetType(3);
            AdThrowMsgExcept(message, L"", kRecordExporterSource, __LINE__);
        }
        // The saved definition takes the place of the one made above, and the element's content is
        // not read into it.
        queryDef = saved->GetQueryDef();
    } else {
        BuildQueryDef(query, queryDef);
    }
    AdResultSetPtr resultSet = BuildResultSet(session, queryDef);
    return new AdRecordExporter(resultSet, queryDef, session, pageSize, splitXml);
}

IMPLEMENT_DYNAMIC(AdRecordExporter, AdSessionObject)

AdRecordExporter::AdRecordExporter(AdResultSetPtr resultSet, AdQueryDefPtr queryDef,
                                   AdSessionPtr session, long pageSize, int splitXml)
    : AdExporter(session), m_formatter(session), m_pageSize(pageSize), m_splitXml(splitXml) {
    m_pResultSet = resultSet;
    m_formatter.FormatRecord(resultSet);
    m_pQueryDef = queryDef;
}

AdRecordExporter::~AdRecordExporter() {
    m_pResultSet = nullptr;
    m_pQueryDef = nullptr;
}

CString AdRecordExporter::Export() {
    // An empty string tells the caller that no page is left.
    if (m_formatter.HasNext())
        return m_formatter.WriteToString(m_splitXml, static_cast<unsigned long>(m_pageSize));
    return CString();
}
