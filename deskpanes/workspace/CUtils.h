// CUtils: what several windows need on query definitions, charts, reports and records - new
// query definitions with the user's default columns, fields added, shown and filtered, chart
// queries turned into grid queries for drill-down, the runnable tests and definition dialogs of
// charts, reports and report formats, running and editing a query or report that has no
// workspace item, records found by key, the user's mastership, saved input templates and the
// queries of records submitted in this session. A small value class over a session, built on the
// stack around each use; it also owns the library-wide list of open items and the map of
// submitted records, from Initialize to Terminate.
#pragma once

#include "DeskpanesApi.h"

#include <AdEntity.h>
#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxcoll.h>

class AdEntityDef;
class CReportFormat;
class CCReport;
class CPQueryList;

// TRUE, with `value` set, for a non-empty text of the digits 0-9 only (no sign, no blank); FALSE
// leaves `value` as it was. A typed key of this shape may be a record's database id.
DESKPANES_API BOOL IsNumericString(const CString &text, long &value);
// The items one a line, in order (no line break after the last).
DESKPANES_API CString JoinLines(const CStringArray &items);

class DESKPANES_API CUtils {
public:
    explicit CUtils(AdSessionPtr session);
    CUtils(const CUtils &other);
    CUtils &operator=(const CUtils &other);
    ~CUtils();

    AdSessionPtr GetSession() const { return m_session; }
    // 0 until DefineChart sets it: then the chart sheet's run-query choice.
    int GetRunChartQuery() const { return m_runChartQuery; }

    // The library-wide list of open items and the submitted-records map (null until Initialize).
    static void Initialize();
    static void Terminate();
    static CPQueryList &GetLeafList();
    static BOOL IsLeafListEmpty();
    static CPQueryList *m_pQueryList;
    static CMapPtrToPtr *m_pEntityDefToQueryDef;
    // The "Workspace" setting "UserQueryWizard": whether a new query runs after its first edit
    // (1 when the setting cannot be read). The options sheet's preferences page writes it.
    static DWORD UserQueryWizard();
    static constexpr const wchar_t *kWorkspaceSettingsKey = L"Workspace";
    static constexpr const wchar_t *kUserQueryWizardValue = L"UserQueryWizard";

    // Record types and records.
    // With `useDefault`, the session's default record type; without one (or without it), the
    // person chooses in the record-type chooser; null when they cancel. The third argument is
    // not read.
    AdEntityDef *GetEntityDef(int useDefault, int submitOnly, int unused, int restrict);
    // The record the key names: an all-digit key is tried as a database id first, then (as every
    // other key) as a display id. A key that names no record throws, never gives null.
    AdEntityPtr GetEntity(AdEntityDef *entityDef, CString key);
    // 1 when the database is not replicated or the user's record is mastered here; else 0 and
    // the master site's name (or "<no user def>", "<no user>") in `site` when given.
    int HasUserMastership(CString *site);

    // Query definitions (each changes the shared definition it is given).
    AdQueryDefPtr BuildQueryDef(int chart, int useDefault, AdEntityDef *entityDef,
                                AdQueryDefPtr columns);
    int AddFieldToQuery(AdQueryDefPtr query, const wchar_t *field);
    int ShowFieldInQuery(AdQueryDefPtr query, const wchar_t *field, int show);
    void AddDefaultFieldsToQuery(AdQueryDefPtr query, AdQueryDefPtr columns);
    void SetDefaultCols(AdQueryDefPtr query);
    void UnAggregateQuery(AdQueryDefPtr query);
    int PrepareQueryFromChartQuery(AdQueryDefPtr query);
    int AddFilterToQuery(AdQueryDefPtr query, const wchar_t *field, const wchar_t *value);
    int AddToFilter(AdQueryDefPtr query, const wchar_t *field, const wchar_t *value);

    // Charts, reports and report formats.
    int IsChartRunable(AdQueryDefPtr query);
    int DefineChart(AdQueryDefPtr query, AdQueryDefPtr source);
    int IsReportRunable(CCReport *report);
    int IsReportFormatRunable(CReportFormat *format);
    CReportFormat *BuildReportFormat(AdEntityDef *entityDef);
    CCReport *BuildReport(AdEntityDef *entityDef);
    int DefineReportFormat(CString &name, CReportFormat *&format, long id, int flag);
    int DefineReport(CCReport *&report, int flag, CReportFormat *format);

    // Running and editing without a tree item.
    void EditQuery(AdQueryDefPtr query, const wchar_t *name, int temporary);
    void RunQuery(AdQueryDefPtr query, const wchar_t *name, int temporary);
    void RunReport(CCReport *report, int runtime, const wchar_t *name, int unused);

    // Saved default values (input templates) and the records submitted in this session.
    int HasDefaultValues(AdEntityPtr record);
    void FillInDefaultValues(AdEntityPtr record);
    void SaveDefaultValues(AdEntityPtr record);
    void AddNewSubmitID(AdEntityDef *entityDef, const wchar_t *field, const wchar_t *value);
    // The submitted-records query of a chosen record type (shared: the map keeps owning it).
    AdQueryDefPtr GetSubmitQuery();
    void RunSubmitQuery(AdQueryDefPtr query);

    // The name of a new item of `kind` (IDS_NEW_QUERY, IDS_NEW_CHART, IDS_NEW_REPORT,
    // IDS_NEW_REPORT_FORMAT): `given` when there is one (an empty one only with `emptyCounts`),
    // else the "Workspace" setting of that kind, else the kind's text in the data code page.
    CString NameForNewItem(const wchar_t *given, UINT kind, bool emptyCounts);

private:
    static void EmptySubmitMap();
    // RunQuery; `shared`: the definition stays its owner's (the new item never gives it back).
    void RunQueryItem(AdQueryDefPtr query, const wchar_t *name, int temporary, bool shared);
    AdEntityDef *EntityDefNamed(const CString &name);
    // The record type of a report or format by its record-type name (`named`), else one the
    // person chooses; null when there is none.
    AdEntityDef *RecordTypeFor(bool named, const CString &name);

    AdSessionPtr m_session;
    int m_runChartQuery = 0;
};
