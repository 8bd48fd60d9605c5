// AdImportConfigurationDataParser: reads the import configuration packet that tells the importer
// which record type comes, which fields identify records and duplicates, what kind of data the
// following packets carry, its flags and its reference mappings. It walks the caller's UTF-8 text
// afresh for every question and never copies or owns it.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#define RECINTAKE_API __attribute__((visibility("default")))

class RECINTAKE_API AdImportConfigurationDataParser {
public:
    AdImportConfigurationDataParser();
    AdImportConfigurationDataParser(const AdImportConfigurationDataParser &other);
    AdImportConfigurationDataParser &operator=(const AdImportConfigurationDataParser &other);
    virtual ~AdImportConfigurationDataParser();

    // A null text leaves the reader as it is; a leading XML declaration is stepped over.
    void SetInputData(const char *text);
    BOOL IsConfigurationData();

    CString GetRecordType();
    CString GetOriginalID();
    CString GetDuplicateID();
    CString GetImportDataType();
    BOOL GetImportState();
    BOOL GetUpdateRecord();
    BOOL GetReplaceRefList();
    BOOL GetUpdateInsert();

    // Each adds the list's pairs (target_field -> reference_field) and returns the map's count.
    int GetRecordReferenceMapping(CMapStringToString &map);
    int GetHistoryReferenceMapping(CMapStringToString &map);
    int GetAttachmentReferenceMapping(CMapStringToString &map);

protected:
    CString GetConfigString(const CString &tag);
    int GetReferenceMapping(const CString &listTag, CMapStringToString &map);

private:
    BOOL GetFlag(const wchar_t *tag);

    const char *m_strXML;
    const char *m_pEnd = nullptr; // end of the caller's text, so no walk measures it again
};
