// AdXMLBucketFormatter: builds the workspace transport document, one workspace item per call,
// creating the missing ancestor folder elements on the way (their names written plain, as the
// item names themselves, so that a re-import finds the same folders).
#pragma once

#include "AdXMLFormatter.h"
#include "BundlemoveApi.h"

#include <AdBucket.h>
#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxcoll.h>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class BUNDLEMOVE_API AdXMLBucketFormatter : public AdXMLFormatter {
public:
    explicit AdXMLBucketFormatter(AdSessionPtr session);
    ~AdXMLBucketFormatter() override;

    void FormatBucket(AdBucketPtr bucket);
    void FormatBucket(const CString &path, unsigned long type, void *data, unsigned int size);

private:
    void GetBucketPathArray(CStringArray &names, AdBucketPtr bucket);
    xercesc::DOMElement *GetParentElement(CStringArray &names);
    xercesc::DOMElement *LookupBuiltElementByName(xercesc::DOMElement *parent,
                                                  const CString &elementName,
                                                  const CString &itemName);
    xercesc::DOMElement *FormatFolderBucket(const CString &name);
    xercesc::DOMElement *FormatQueryBucket(const CString &name, AdQueryDefPtr queryDef);
    void FormatFilterNode(AdFilterNode *node, xercesc::DOMElement *parent);
    void AddBuilt(xercesc::DOMElement *parent, unsigned long type, const CString &name,
                  AdQueryDefPtr queryDef);

    AdSessionPtr m_pSession;
};
