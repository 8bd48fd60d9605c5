// What a host sees of bundlemove: the exporter and importer bases with their factories, which
// build the right exporter or importer from a configuration packet, and the two functions that
// give one record as record XML. Every failure reaches the host as a KeMsgException.
#pragma once

#include "BundlemoveApi.h"

#include <AdObject.h>
#include <AdSession.h>
#include <AdSmartPtr.h>
#include <afxcoll.h>

class AdExporter;
class AdImporterBase;
typedef AdSmartPtr<AdExporter> AdExporterPtr;
typedef AdSmartPtr<AdImporterBase> AdImporterBasePtr;

class BUNDLEMOVE_API AdExporter : public AdSessionObject {
public:
    explicit AdExporter(AdSessionPtr session);
    ~AdExporter() override;

    static AdExporterPtr BuildAdExporter(const CString &configuration, AdSessionPtr session);

    AdSessionPtr GetSession() const { return m_pSession; }
    // The next chunk of XML; the empty text once nothing is left.
    virtual CString Export() = 0;
    // What the export left out, one message text per item (naming it), in the order met; the
    // rest of the export goes on without it.
    const CStringArray &GetLeftOut() const { return m_leftOut; }

protected:
    AdSessionPtr m_pSession;
    CStringArray m_leftOut;
};

class BUNDLEMOVE_API AdImporterBase : public AdSessionObject {
public:
    explicit AdImporterBase(AdSessionPtr session);
    ~AdImporterBase() override;

    static AdImporterBasePtr BuildAdImporter(const CString &configuration, AdSessionPtr session);

    AdSessionPtr GetSession() const { return m_pSession; }
    virtual void Import(const CString &text) = 0;

protected:
    AdSessionPtr m_pSession;
};

// One record as record XML: the fields listed (include 1) or the visible fields not listed
// (include 0), matched by database name without case.
BUNDLEMOVE_API CString GetEntityAsXML(const CString &recordType, const CString &displayName,
                                      const CStringArray &fields, int include,
                                      AdSessionPtr session);
BUNDLEMOVE_API CString GetEntityByDbIdAsXML(const CString &recordType, long dbid,
                                            const CStringArray &fields, int include,
                                            AdSessionPtr session);
