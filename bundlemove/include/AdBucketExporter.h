// The workspace exporter (one item with its whole subtree, as one document) and the workspace
// importer (creates the items of a workspace document, folders first).
#pragma once

#include "AdTransport.h"

class AdXMLConfigurationParser;

class BUNDLEMOVE_API AdBucketExporter : public AdExporter {
public:
    AdBucketExporter(const CString &path, AdSessionPtr session);
    ~AdBucketExporter() override;

    CString Export() override;

private:
    CString m_path;
    int m_exported = 0;
};

class BUNDLEMOVE_API AdBucketImporter : public AdImporterBase {
    DECLARE_DYNAMIC(AdBucketImporter)

public:
    explicit AdBucketImporter(AdSessionPtr session);
    ~AdBucketImporter() override;

    void Import(const CString &text) override;
};

AdExporter *CreateBucketExporter(AdSessionPtr session, AdXMLConfigurationParser *parser);
AdImporterBase *CreateBucketImporter(AdSessionPtr session, AdXMLConfigurationParser *parser);
