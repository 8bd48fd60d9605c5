// CCReport: a report of the workspace, which pairs a report format item with a query item (by
// id and by path) for one record type; a run-time report holds its query definition instead.
// The stored form (Serialize) is described in this library's README; workspace items of type
// 256 hold it.
#pragma once

#include <AdCharset.h>
#include <AdQueryDef.h>
#include <AdSession.h>
#include <afx.h>

class AdBucketMgr;

class CCReport : public CObject {
    DECLARE_SERIAL(CCReport)

public:
    CCReport();
    ~CCReport() override;

    // Sets the name and the two item ids; everything else stays.
    void Initialize(const wchar_t *name, long formatId, long queryId);

    CString GetReportName() const { return m_name; }
    void SetReportName(const wchar_t *name);
    CString GetEntityDefName() const { return m_entityDefName; }
    void SetEntityDefName(const wchar_t *name);

    long GetReportFormatID() const { return m_formatId; }
    void SetReportFormatID(long id) { m_formatId = id; }
    CString GetReportFormatPath() const { return m_formatPath; }
    void SetReportFormatPath(const wchar_t *path);
    long GetQueryDefID() const { return m_queryId; }
    void SetQueryDefID(long id) { m_queryId = id; }
    CString GetQueryDefPath() const { return m_queryPath; }
    void SetQueryDefPath(const wchar_t *path);

    // A run-time report's own definition (not stored with the report).
    void SetQueryDef(AdQueryDefPtr queryDef) { m_queryDef = queryDef; }
    // The held definition when there is one, else a fresh copy of the stored query item's (grid
    // query or chart) of the report's query id; null when that item no longer exists or is no
    // query. Store failures reach the caller.
    AdQueryDefPtr GetQueryDef(AdBucketMgr *manager) const;
    AdQueryDefPtr GetHeldQueryDef() const { return m_queryDef; }

    // Writes or reads the stored part; an unreadable form throws CArchiveException*.
    void Serialize(CArchive &archive) override;

    // Writes the stored part to an ".rpt" file (README.md), its texts in the session's data
    // charset (UTF-8 without a session). Throws CException* when the file cannot be written; the
    // target is then as it was.
    void Export(const wchar_t *path, AdSessionPtr session) const;
    // Replaces the stored part by the one an ".rpt" file holds, and drops a held run-time
    // definition. Throws CException* when the file cannot be read or is no sound report file,
    // and the report is then unchanged.
    void Import(AdSessionPtr session, AdBucketMgr *manager, const wchar_t *path,
                const AdCharset *charset = nullptr, int reserved1 = 1, int reserved2 = 0,
                const AdCharset *fileCharset = nullptr);

private:
    CString m_name;
    CString m_entityDefName;
    long m_formatId = 0;
    CString m_formatPath;
    long m_queryId = 0;
    CString m_queryPath;
    AdQueryDefPtr m_queryDef;
};
