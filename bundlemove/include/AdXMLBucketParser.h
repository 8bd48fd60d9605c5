// AdXMLBucketParser: reads a workspace transport document and hands its folders, queries and
// charts out one at a time in the form the workspace library creates items from (path, type,
// record type name, serialised query definition). BuildQueryDef fills a query definition from a
// "query" or "chart" element; the record exporter uses it for ad-hoc queries of a packet.
#pragma once

#include "AdXMLParser.h"
#include "BundlemoveApi.h"

#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxcoll.h>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMTreeWalker;
XERCES_CPP_NAMESPACE_END

class BUNDLEMOVE_API AdXMLBucketParser : public AdXMLParser {
public:
    explicit AdXMLBucketParser(AdSessionPtr session);
    ~AdXMLBucketParser() override;

    void SetInputData(const wchar_t *text) override;
    void SetInputFile(const CString &path) override;

    int NextBucket();
    // The block is allocated with new[] and belongs to the caller (delete[]). A query or chart
    // whose definition would not read back as stored (a filter nesting deeper than a stored
    // query keeps) is refused (29051, naming its path).
    void GetSerializedBucket(CString &path, unsigned long *type, CString &recordTypeName,
                             unsigned char **data, long *size);

private:
    CString GetBucketPath(xercesc::DOMElement *element);
    void MakeWalker();

    int m_found = 0;
    xercesc::DOMElement *m_pNextBktElement = nullptr;
    xercesc::DOMTreeWalker *m_pDOMTreeWalker = nullptr;
    AdSessionPtr m_session;
};

BUNDLEMOVE_API void BuildQueryDef(xercesc::DOMElement *element, AdQueryDefPtr queryDef);
BUNDLEMOVE_API xercesc::DOMElement *GetChildElementByName(xercesc::DOMElement *parent,
                                                          const CString &localName);
void GetChildElementsByName(xercesc::DOMElement *parent, const CString &localName, CPtrList &out);
BUNDLEMOVE_API int IsFieldExist(const CString &fieldPath, AdQueryDefPtr queryDef);
void BuildFilterNode(AdQueryDefPtr queryDef, AdFilterNode *parent, xercesc::DOMElement *element,
                     CMapStringToPtr *filters);
void BuildChartDef(xercesc::DOMElement *element, AdQueryDefPtr queryDef);
