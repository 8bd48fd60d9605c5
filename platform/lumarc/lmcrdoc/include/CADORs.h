// CADORs: the record source of a report - the rows of a query with the fields of a report format
// as its columns, sorted by the layout's grouping keys and then its sort keys - both as a
// RowSource for the report engine and as the automation object the authoring calls take.
#pragma once

#include <AdQueryDef.h>
#include <AdResultSet.h>
#include <ReportEngine.h>
#include <oleauto.h>

#include <memory>

class CReportFormat;

class CADORs : public lumarc::report::RowSource {
public:
    ~CADORs() override;

    // The automation face (ReportRecordSource.h), one reference for the caller.
    IDispatch *GetDispatch();
    // The result set under the source (its prompted values may be set before the first row);
    // null for a source of fields only.
    AdResultSetPtr GetResultSet() const;
    // Takes over the answers the person gave to the prompted comparisons of the query the source
    // was made from (`prompted` is a result set of that query), so they bind in this source's
    // run. FALSE (nothing taken) when the source already read rows, has no rows to read, or the
    // comparisons of `prompted` are not those of the source's query. Throws CException* when an
    // answer does not suit its comparison.
    BOOL CopyPromptedValues(const AdResultSet &prompted);

    int GetFieldCount() const override;
    CString GetFieldName(int field) const override;
    AdFieldType_t GetFieldType(int field) const override;
    BOOL NextRow() override;
    CString GetValue(int field) const override;

    // The reading state, shared with the automation objects handed out (which may outlive the
    // source).
    struct State;

private:
    friend CADORs *CreateADORsFromQueryDef(AdQueryDefPtr, CReportFormat *, int, int);
    CADORs();
    std::shared_ptr<State> m_state;
};

// The record source of `format` over `query`'s filter (a copy of the query: the stored one never
// changes): the format's fields as columns, ordered as the format's layout groups and sorts
// (ReportLayoutOf), equal keys by record id. The query runs at the first row. `withRows` 0
// makes a source of fields only (no query is run); `reserved` is not used. Null when the source
// cannot be made (no query or format, a format of another record type, a field the record type
// lacks or a query cannot show, a query of hand-written SQL); store failures throw
// CException*. The caller deletes the source.
CADORs *CreateADORsFromQueryDef(AdQueryDefPtr query, CReportFormat *format, int withRows,
                                int reserved);
