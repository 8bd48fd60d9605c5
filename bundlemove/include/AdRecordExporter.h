// The record exporter: the records of a saved or ad-hoc query, page by page, as record XML.
// The query runs when the exporter is made; each Export hands out the next page.
#pragma once

#include "AdTransport.h"
#include "AdXMLRecordFormatter.h"

#include <AdQueryDef.h>
#include <AdResultSet.h>

class AdXMLConfigurationParser;

class BUNDLEMOVE_API AdRecordExporter : public AdExporter {
    DECLARE_DYNAMIC(AdRecordExporter)

public:
    AdRecordExporter(AdResultSetPtr resultSet, AdQueryDefPtr queryDef, AdSessionPtr session,
                     long pageSize, int splitXml);
    ~AdRecordExporter() override;

    CString Export() override;

private:
    AdQueryDefPtr m_pQueryDef;
    AdResultSetPtr m_pResultSet;
    AdXMLRecordFormatter m_formatter;
    long m_pageSize;
    int m_splitXml;
};

AdExporter *CreateRecordExporter(AdSessionPtr session, AdXMLConfigurationParser *parser);
