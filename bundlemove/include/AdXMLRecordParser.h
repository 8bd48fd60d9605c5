// AdXMLRecordParser: reads record XML (the shape AdXMLRecordFormatter writes) one record at a
// time into a map from names to values: the record element's attributes as CString, and each
// field element shaped by the field's type (CString; for reference lists a CPtrList of CString;
// for attachment lists a CPtrList of CMapStringToOb; for history a CPtrList of
// CMapStringToString). The caller owns what the map holds and frees it with ReleaseRecordMap.
// A failure while a record is read throws; the entries of the failed record are freed and
// removed, so no partial record is ever handed out as complete. A new input leaves the position
// and the current record as they are; the current record is then a copy the reader keeps, since
// the document it came from goes with the new input.
#pragma once

#include "AdXMLParser.h"
#include "BundlemoveApi.h"

#include <AdEntityDef.h>
#include <AdSession.h>
#include <afxcoll.h>

#include <memory>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMNode;
class DOMNodeList;
class DOMElement;
XERCES_CPP_NAMESPACE_END

class BUNDLEMOVE_API AdXMLRecordParser : public AdXMLParser {
public:
    explicit AdXMLRecordParser(AdSessionPtr session);
    ~AdXMLRecordParser() override;

    void SetInputData(const wchar_t *text) override;
    void SetInputFile(const CString &path) override;

    int NextRecord();
    AdEntityDef *GetEntityDef();
    long GetRecordMap(CMapStringToOb &map);

    // Frees every value of a map that GetRecordMap filled for a record of that type, and
    // empties the map.
    static void ReleaseRecordMap(CMapStringToOb &map, AdEntityDef *entityDef);

private:
    CPtrList *GetReferenceList(xercesc::DOMElement *element);
    CPtrList *GetHistoryList(xercesc::DOMElement *element);
    CPtrList *GetAttachmentList(AdEntityDef *entityDef, xercesc::DOMElement *element);
    void TakeRecordNodes();
    void KeepCurrentRecord();

    struct ReleaseDocument {
        void operator()(xercesc::DOMDocument *document) const;
    };

    AdSessionPtr m_session;
    int m_found = 0;
    xercesc::DOMNode *m_pNextRecordElement = nullptr;
    xercesc::DOMNodeList *m_pRecordNodes = nullptr;
    unsigned long m_position = static_cast<unsigned long>(-1);
    // Holds the current record once its own document has been replaced by a new input.
    std::unique_ptr<xercesc::DOMDocument, ReleaseDocument> m_keptRecord;
};
