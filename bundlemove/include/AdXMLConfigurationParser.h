// AdXMLConfigurationParser: reads the configuration packet with which a host drives bundlemove
// (a workspace item to transport, or a query whose records are exported page by page). The
// packet is parsed into a Xalan-C source tree with the same hardening as every other parse of
// bundlemove (no outside entity, DTD or unnamed schema is read; entity expansion is limited) and
// answered by XPath.
#pragma once

#include "BundlemoveApi.h"

#include <afx.h>

#include <memory>

enum AdXMLConfigType_t { NOTDEFINED = 0, WORKSPACE = 1, RECORD = 2, LASTTYPE = 3 };

class BUNDLEMOVE_API AdXMLConfigurationParser : public CObject {
    DECLARE_DYNAMIC(AdXMLConfigurationParser)

public:
    AdXMLConfigurationParser();
    explicit AdXMLConfigurationParser(const wchar_t *text);
    ~AdXMLConfigurationParser() override;

    void SetInputData(const wchar_t *text);
    void SetInputFile(const CString &path);
    // A non-empty location switches validation on for the parses that follow: either
    // "namespace location" pairs or one location of a schema without a namespace.
    void SetSchemaLocation(const CString &location);

    AdXMLConfigType_t GetDataType();
    void GetExportRecordPara(long &pageSize, int &splitXml);
    CString GetNodeValue(const CString &xpath);

    static constexpr long kDefaultPageSize = 500;

private:
    struct Xalan;
    void InitMember();
    void FinalizeMember();
    void Parse(const wchar_t *text, const CString *path);
    void *SelectFirst(const wchar_t *xpath);

    void *m_pDocument = nullptr;
    int m_isValidate = 0;
    CString m_schemaLocation;
    std::unique_ptr<Xalan> m_xalan;
};
