// AdImporter: the record import engine a host drives. The host gives it a session, then packets:
// first an import configuration packet, then record data packets whose records are created or
// updated with their fields, references, history, attachments (files read only from the folder
// the host names) and duplicate links. Import
// returns "" when a packet was taken whole and the error texts otherwise, and never throws.
#pragma once

#include "AdImportConfigurationDataParser.h"
#include "AdImportRecordParser.h"

#include <AdEntity.h>
#include <AdHistory.h>
#include <AdResultSet.h>
#include <AdSession.h>

#include <afx.h>
#include <afxcoll.h>

#include "lumarc/store/HistoryEntry.h"

#include <list>
#include <memory>
#include <vector>

namespace lumarc::store {
class Transaction;
}
namespace recintake {
class RecordFields;
}

class RECINTAKE_API AdImporter : public CObject {
public:
    AdImporter();
    ~AdImporter() override;
    AdImporter(const AdImporter &) = delete;
    AdImporter &operator=(const AdImporter &) = delete;

    void SetSession(AdSessionPtr session);
    // The folder attachment files are read from: a packet's relative names are taken inside
    // it, and no file outside it is read. Empty (the default) means the current folder.
    void SetAttachmentFolder(const wchar_t *folder);
    CString Import(const wchar_t *packet);

private:
    // What the original-id lookup found; kFailed leaves its reason in the error text.
    enum class Found { kNone, kOne, kMany, kFailed };

    // A new record with its fields and history, in the caller's open write transaction `step`
    // (which it commits) or, without one, in a transaction of its own.
    BOOL ImportRecord(CString &errors, lumarc::store::Transaction *step = nullptr);
    void SetupRecordMap(CString &errors);
    BOOL SetupFieldValues(AdEntityPtr record, CString &errors);
    BOOL IsReferenceIDValid(AdEntityPtr record, CString fieldName, CString &fieldValue,
                            CString referencedFieldName, CString uniqueKey, CString &errors);
    void CleanupRecordMap();
    void AddHistory(long recordDbId, const std::vector<AdHistoryLine> &lines, CString &errors);
    BOOL ReallyImportHistory(CString &errors);
    BOOL ImportHistory(CString &errors);
    BOOL IsHistoryFieldEmpty(const CString &historyId, const wchar_t *fieldName,
                             const CString &value, long lineNumber, CString &errors);
    void AddAttachment(AdEntityPtr record, CString fieldName,
                       std::list<CMapStringToString *> &attachments, CString &errors);
    BOOL ImportAttachment(CString &errors);
    BOOL UpdateRecord(CString &errors);
    AdResultSetPtr GetResultSetWhere(AdEntityDef *entityDef, CString fieldName, CString value,
                                     CString &errors);
    BOOL MarkDuplicates(AdEntityPtr record, CString &errors);

    // The lookup by original id: the result set stays open in `results` for the caller to
    // release; `dbidText` is the record's dbid when exactly one was found.
    Found FindByOriginalId(const CString &fieldName, const CString &value, AdResultSetPtr &results,
                           CString &dbidText, CString &errors);
    // 15871 or 15874 for the field and value searched, as the whole error text.
    void ReportLookup(Found found, const CString &fieldName, const CString &value, CString &errors);
    AdEntityPtr OpenByOriginalId(AdResultSetPtr &results, CString &errors);
    BOOL ResolveReference(AdEntityPtr record, const CString &fieldName, CString &value,
                          const CString &referencedField, CString &errors);
    void ReleaseResults(AdResultSetPtr &results);
    void DiscardHistory();
    // Validate then commit, 15869/15870 framing the platform's text when `framed`.
    BOOL ValidateAndCommit(AdEntityPtr record, BOOL framed, CString &errors);

    AdSessionPtr m_pSession;
    AdEntityDef *m_pEntityDef;
    CString m_duplicateID;
    CString m_duplicateID_value;
    CString m_originalID;
    CString m_originalID_value;
    CMapStringToString m_mapRecordReference;
    CString m_strImportDataType;
    // The current record's fields, reused from record to record.
    std::unique_ptr<recintake::RecordFields> m_mapRecord;
    CString m_strState;
    BOOL m_bImportState;
    BOOL m_bUpdateRecord;
    BOOL m_bReplaceRefList;
    BOOL m_bUpdateInsert;
    // The history lines taken for the record being imported, handed to the store together.
    std::vector<lumarc::store::HistoryEntry> m_history;
    BOOL m_bConfigured;
    AdImportRecordParser *m_pRecordParser;
    CString m_attachmentFolder;
};
