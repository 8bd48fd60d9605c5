// The query and item helpers (see CUtils.h): query definitions, chart drill-down, the runnable
// tests and definition dialogs, queries and reports run without a tree entry, records by key and
// the user's mastership. Saved defaults and submitted records are in CUtilsSubmissions.cpp.
#include "CUtils.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeQuery.h"
#include "CPTreeReport.h"
#include "DeskpanesReport.h"
#include "DeskpanesSeams.h"
#include "DeskpanesState.h"
#include "DeskpanesStrings.h"

#include <AdBucketMgr.h>
#include <AdFieldDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdSchema.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CPRegistry.h>
#include <LMLoadString.h>
#include <lmcrdoc.h>

#include <memory>

// Accepts plain digits only: "42" gives 42, while "", "-1" and "4 2" give FALSE and leave the
// value untouched.
BOOL IsNumericString(const CString &text, long &value) {
    if (text.IsEmpty() || text.SpanIncluding(L"0123456789").GetLength() != text.GetLength())
        return FALSE;
    value = _wtol(text);
    return TRUE;
}

// The separator goes between items only: "a" and "b" give "a\nb", and an empty array gives an
// empty text.
CString JoinLines(const CStringArray &items) {
    CString joined;
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        if (i > 0)
            joined += L"\n";
        joined += items[i];
    }
    return joined;
}

CPQueryList *CUtils::m_pQueryList = nullptr;
CMapPtrToPtr *CUtils::m_pEntityDefToQueryDef = nullptr;

namespace {

constexpr const wchar_t *kWorkspaceKey = CUtils::kWorkspaceSettingsKey;
constexpr unsigned long kGridQuery = 1;
constexpr unsigned long kChart = 2;
// The subtype of the user's default-columns item among a record type's setting items.
constexpr int kDefaultColumnsSubtype = 1;

// A setting of the "Workspace" key; FALSE when it is absent.
BOOL ReadWorkspaceSetting(const wchar_t *name, CString &value) {
    CPRegistry settings;
    return settings.PushDirectory(kWorkspaceKey) && settings.GetValue(name, value);
}

// The name of a comparison's field path.
CString FieldOf(const AdFilterNode *node) {
    // The cast is needed because the downcast macro takes a non-const pointer; a node of another
    // kind gives null and so an empty name.
    auto *comparison = DYNAMIC_DOWNCAST(AdFieldFilter, const_cast<AdFilterNode *>(node));
    return comparison != nullptr && comparison->GetFieldPath() != nullptr
               ? comparison->GetFieldPath()->GetName()
               : CString();
}

bool IsComparison(const AdFilterNode *node) {
    return node != nullptr && node->IsKindOf(RUNTIME_CLASS(AdFieldFilter));
}

} // namespace

DWORD CUtils::UserQueryWizard() {
    CPRegistry settings;
    DWORD value = 1;
    // The default is set again on failure, so the result does not depend on what a failed read
    // left in the variable.
    if (!settings.PushDirectory(kWorkspaceKey) || !settings.GetValue(kUserQueryWizardValue, value))
        value = 1;
    return value;
}

CUtils::CUtils(AdSessionPtr session) : m_session(session) {}

CUtils::CUtils(const CUtils &other) = default;

CUtils &CUtils::operator=(const CUtils &other) = default;

CUtils::~CUtils() = default;

// ---- the library-wide statics ----

void CUtils::Initialize() {
    // Each static is created only when absent, so a repeated call keeps the existing list and map.
    if (m_pQueryList == nullptr)
        m_pQueryList = new CPQueryList(nullptr);
    if (m_pEntityDefToQueryDef == nullptr)
        m_pEntityDefToQueryDef = new CMapPtrToPtr(5);
}

void CUtils::Terminate() {
    if (m_pEntityDefToQueryDef != nullptr) {
        // Deleting a pointer map does not free what its pointers refer to, so its content is dealt
        // with first, while the map still exists.
        EmptySubmitMap();
        delete m_pEntityDefToQueryDef;
        m_pEntityDefToQueryDef = nullptr;
    }
    if (m_pQueryList != nullptr) {
        // The list stays reachable while it destroys its items: each entry is out of it before
        // its item goes, so what an item's destruction sets off sees a consistent list.
        delete m_pQueryList;
        m_pQueryList = nullptr;
    }
}

// Dereferences without a check: callers ask IsLeafListEmpty first, as EditQuery and RunQueryItem
// do.
CPQueryList &CUtils::GetLeafList() { return *m_pQueryList; }

// Tells whether the list exists, not whether it has entries: a list without items still gives
// FALSE.
BOOL CUtils::IsLeafListEmpty() { return m_pQueryList == nullptr; }

// ---- record types and records ----

AdEntityDef *CUtils::GetEntityDef(int useDefault, int submitOnly, int, int restrict) {
    // A default that cannot be found is not an error; control falls through to the chooser. The
    // unnamed third argument has no effect.
    if (useDefault) {
        AdEntityDef *found =
            DeskpanesSilent<AdEntityDef *>([&] { return GetDefaultEntityDef(m_session); });
        if (found != nullptr)
            return found;
    }
    deskpanes::ChooseEntityDefSeam &chooser = deskpanes::ChooseEntityDefHook();
    if (!chooser) {
        deskpanes::RefuseMissingPart(IDS_PART_ENTITY_CHOOSER);
        return nullptr;
    }
    // A window still holding the mouse capture would keep mouse input from the chooser.
    ReleaseCapture();
    return chooser(m_session, submitOnly, restrict);
}

AdEntityPtr CUtils::GetEntity(AdEntityDef *entityDef, CString key) {
    // A key of digits is tried as a database id first, and only when that finds nothing as a
    // display id; other keys go straight to the display id.
    long dbid = 0;
    if (IsNumericString(key, dbid)) {
        AdEntityPtr byId =
            DeskpanesSilent<AdEntityPtr>([&] { return GetEntityById(m_session, entityDef, dbid); });
        if (byId)
            return byId;
    }
    // Throws when no record has that display id, so a missing record never reads as found.
    return ::GetEntity(m_session, entityDef, key);
}

// Without replication the answer is 1 at once. The site text is written only on a 0 answer, and
// not even then when the user's master replica is null, so the caller should initialize it.
int CUtils::HasUserMastership(CString *site) {
    if (!m_session->IsReplicated())
        return 1;
    AdEntityDef *users = GetSystemEntityDef(m_session, 3);
    if (users == nullptr) {
        if (site != nullptr)
            *site = L"<no user def>";
        return 0;
    }
    AdEntityPtr user = GetEntityById(m_session, users, m_session->GetSessionUserId());
    if (!user) {
        if (site != nullptr)
            *site = L"<no user>";
        return 0;
    }
    AdReplica *master = user->GetMastership();
    AdReplica *local = m_session->GetLocalReplica();
    // Replicas are compared by their ids, not by pointer, so two objects for the same replica
    // still match.
    if (master != nullptr && local != nullptr && master->GetUuid() == local->GetUuid())
        return 1;
    if (site != nullptr && master != nullptr)
        *site = master->GetDisplayName();
    return 0;
}

AdEntityDef *CUtils::EntityDefNamed(const CString &name) {
    // The name is tried as a record type first and as a record type family only when that throws.
    // The caught MFC exception must be deleted here because it is not passed on.
    try {
        return ::GetEntityDef(m_session, name);
    } catch (CException *notFound) {
        notFound->Delete();
    }
    return GetEntityDefFamily(m_session, name);
}

// ---- query definitions ----

AdQueryDefPtr CUtils::BuildQueryDef(int chart, int useDefault, AdEntityDef *entityDef,
                                    AdQueryDefPtr columns) {
    // Null covers several outcomes for the caller: no record type was chosen, the chooser is not
    // available, or the query could not be built.
    if (entityDef == nullptr)
        entityDef = GetEntityDef(useDefault, 0, chart, 0);
    if (entityDef == nullptr)
        return nullptr;
    AdQueryDefPtr query = DeskpanesReported<AdQueryDefPtr>(
        [&] { return ::BuildQueryDef(m_session, entityDef, chart); });
    if (!query)
        return nullptr;
    // A chart gets only the chart defaults, if a hook supplies them; the id column and the default
    // columns are for grids.
    if (chart) {
        if (deskpanes::ChartDefaultsHook())
            deskpanes::ChartDefaultsHook()(query->GetChartDef());
        return query;
    }
    AddFieldToQuery(query, L"dbid");
    AddDefaultFieldsToQuery(query, columns);
    return query;
}

// An existing column is reused, so adding a field twice does not duplicate it but makes sure it is
// shown. An unknown field gives 0.
int CUtils::AddFieldToQuery(AdQueryDefPtr query, const wchar_t *field) {
    return DeskpanesSilent<int>([&] {
        AdEntityDef *primary = query->GetPrimaryEntity();
        if (primary == nullptr)
            return 0;
        AdFieldPath *path = primary->GetFieldPath(field, 0);
        if (path == nullptr)
            return 0;
        AdQueryFieldDef *column = query->LookupField(path);
        if (column == nullptr)
            column = query->BuildField(path);
        if (column == nullptr)
            return 0;
        column->SetIsShown(1);
        return 1;
    });
}

int CUtils::ShowFieldInQuery(AdQueryDefPtr query, const wchar_t *field, int show) {
    return DeskpanesSilent<int>([&] {
        AdEntityDef *primary = query->GetPrimaryEntity();
        AdFieldPath *path = primary != nullptr ? primary->GetFieldPath(field, 0) : nullptr;
        AdQueryFieldDef *column = path != nullptr ? query->LookupField(path) : nullptr;
        // Both sides are reduced to true or false, so any nonzero value counts as shown. The
        // result is 1 only when the column really changed; a missing column is not built.
        if (column == nullptr || (column->GetIsShown() != 0) == (show != 0))
            return 0;
        column->SetIsShown(show);
        return 1;
    });
}

void CUtils::AddDefaultFieldsToQuery(AdQueryDefPtr query, AdQueryDefPtr columns) {
    DeskpanesReported<int>([&] {
        // Columns passed in take precedence; the user's stored default columns are looked up only
        // without them. A source without fields leaves the query as it is.
        AdQueryDefPtr source = columns;
        if (!source) {
            AdBucketPtr defaults = CPBuckets(m_session).GetFavoritesBucket(
                query->GetPrimaryEntity(), kDefaultColumnsSubtype);
            if (defaults)
                source = defaults->GetQueryDef();
        }
        if (!source || source->GetFieldCount() == 0)
            return 0;
        for (int index = 1; index <= source->GetColumnBound(); ++index) {
            AdQueryFieldDef *from = source->GetField(index);
            // Index positions can be empty, so each is checked. The id column is left out, which
            // keeps the visibility the query itself gave it.
            if (from == nullptr || from->GetFieldPath() == nullptr || from->GetLabel() == L"dbid")
                continue;
            AdQueryFieldDef *to = query->LookupField(from->GetFieldPath());
            if (to == nullptr)
                to = query->BuildField(from->GetFieldPath());
            // These settings also overwrite those of a column the query already had, so the source
            // decides visibility, sorting and label.
            to->SetIsShown(from->GetIsShown());
            to->SetSortType(from->GetSortType());
            to->SetSortOrder(from->GetSortOrder());
            to->SetLabel(from->GetLabel());
        }
        return 1;
    });
}

void CUtils::SetDefaultCols(AdQueryDefPtr query) {
    if (!query)
        return;
    // One report for any failure, the lookup's included: an item is made only when the lookup
    // answered that there is none, so a failed lookup never leaves a second one. The new item
    // is made where the query itself lives, through its own session.
    DeskpanesReported<int>([&] {
        AdEntityDef *entityDef = query->GetPrimaryEntity();
        CPBuckets buckets(m_session);
        if (AdBucketPtr existing = buckets.FindFavoritesBucket(entityDef, kDefaultColumnsSubtype)) {
            existing->PutQueryDef(query);
            existing->Update();
        } else {
            BuildBucket(query->GetSession(), buckets.GetUserID(), entityDef->GetName(),
                        AD_BUCKET_TYPE_ENTITYDEF_SETTING, kDefaultColumnsSubtype, nullptr,
                        entityDef, query);
        }
        return 1;
    });
}

// Turns chart columns back into plain ones. Labels are cleared as well; AddDefaultFieldsToQuery
// can then give matching columns the labels of the defaults.
void CUtils::UnAggregateQuery(AdQueryDefPtr query) {
    DeskpanesSilent<int>([&] {
        for (int index = 0; index <= query->GetColumnBound(); ++index) {
            if (AdQueryFieldDef *column = query->GetField(index)) {
                column->SetAggregate(AD_AGGREGATE_NONE);
                column->SetLabel(L"");
                column->SetIsGroupBy(0);
            }
        }
        query->DeleteChartParams();
        return 1;
    });
}

int CUtils::PrepareQueryFromChartQuery(AdQueryDefPtr query) {
    // The order matters: aggregation goes first, since it would clear the labels that the default
    // columns bring, and the id column is added separately because the defaults leave it out.
    UnAggregateQuery(query);
    AddDefaultFieldsToQuery(query, nullptr);
    AddFieldToQuery(query, L"dbid");
    // Only this filter step decides the result; the outcome of the column steps above is not part
    // of it.
    return DeskpanesReported<int>([&] {
        AdFilterNode *top = query->GetTopFilterNode();
        if (top == nullptr) {
            query->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
        } else if (IsComparison(top) || top->GetBoolOp() != AD_BOOL_OP_AND) {
            // Conditions added later must narrow the result. A top of "a OR b" becomes the single
            // child of a new AND, so a further condition c gives "(a OR b) AND c".
            AdFilterNode *andNode = query->BuildFilter(nullptr, AD_BOOL_OP_AND, 1);
            top->SetParent(andNode);
        }
        return 1;
    });
}

int CUtils::AddFilterToQuery(AdQueryDefPtr query, const wchar_t *field, const wchar_t *value) {
    return DeskpanesReported<int>([&] {
        // Expects the AND top that PrepareQueryFromChartQuery leaves. Under an OR top the new
        // comparison would be one more alternative instead of a restriction.
        AdFilterNode *top = query->GetTopFilterNode();
        if (top == nullptr) {
            // A query that was never prepared gets the AND top the preparation would give it.
            top = query->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
        } else if (IsComparison(top)) {
            // A comparison cannot hold children, so it is moved under a new AND node that then
            // takes the new comparison beside it.
            AdFilterNode *andNode = query->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
            top->SetParent(andNode);
            top = andNode;
        } else {
            // Comparisons on the same field give way to the new one.
            for (int index = top->NumChildren() - 1; index >= 0; --index) {
                // The loop runs from the last child to the first, so removing one does not shift
                // the indexes still to be visited. Only direct children are looked at, not
                // comparisons nested deeper.
                AdFilterNode *child = top->GetChild(index);
                if (IsComparison(child) && FieldOf(child) == field)
                    query->UnbuildFilter(child);
            }
        }
        // Null, an empty text and a single space all ask for records without a value. The null
        // test comes first because the next one reads the text.
        bool blank = value == nullptr || value[0] == L'\0' || CString(value) == L" ";
        if (blank)
            query->BuildFilter(top, field, AD_COMP_OP_IS_NULL, nullptr, 0);
        else
            query->BuildFilter(top, field, AD_COMP_OP_EQ, value, 0);
        return 1;
    });
}

// Collects several values for one field: on a query without a filter the first value "A" builds an
// IN comparison, and a following "B" is added to that same comparison.
int CUtils::AddToFilter(AdQueryDefPtr query, const wchar_t *field, const wchar_t *value) {
    return DeskpanesReported<int>([&] {
        AdFilterNode *top = query->GetTopFilterNode();
        if (top == nullptr) {
            query->BuildFilter(nullptr, field, AD_COMP_OP_IN, value, 0);
            return 1;
        }
        if (IsComparison(top)) {
            if (FieldOf(top).CompareNoCase(field) == 0)
                static_cast<AdFieldFilter *>(top)->AddValue(value);
            return 1;
        }
        // Only the first comparison on the field gets the value. When there is none, nothing is
        // added and the result is still 1, so 1 does not prove that the value went in.
        for (int index = 0; index < top->NumChildren(); ++index) {
            AdFilterNode *child = top->GetChild(index);
            if (IsComparison(child) && FieldOf(child) == field) {
                static_cast<AdFieldFilter *>(child)->AddValue(value);
                break;
            }
        }
        return 1;
    });
}

// ---- charts, reports and report formats ----

int CUtils::IsChartRunable(AdQueryDefPtr query) {
    if (!query || !query->IsChart() || query->GetChartDef() == nullptr)
        return 0;
    // A query with its own SQL text needs no check of fields or axes.
    if (!query->GetDeclaredSQL().IsEmpty())
        return 1;
    // Only a distribution chart must have at least two fields and both axes set; other trend types
    // pass without this test.
    if (query->GetTrendType() == AD_TREND_DISTRIBUTION) {
        AdChartDef *chart = query->GetChartDef();
        if (query->GetFieldCount() < 2 || chart->XField.IsEmpty() || chart->YField.IsEmpty())
            return 0;
    }
    return 1;
}

int CUtils::DefineChart(AdQueryDefPtr query, AdQueryDefPtr source) {
    if (!query)
        return 0;
    // Set before anything can fail, so a missing sheet or a cancel leaves the flag at 1 and not at
    // the value of an earlier call.
    m_runChartQuery = 1;
    deskpanes::ChartPropertiesSeam &sheet = deskpanes::ChartPropertiesHook();
    if (!sheet) {
        deskpanes::RefuseMissingPart(IDS_PART_CHART_SHEET);
        return 0;
    }
    // The sheet edits a copy, so a cancel leaves the caller's query unchanged; only an accepted
    // copy is written back.
    AdQueryDefPtr working = CopyQueryDef(m_session, query);
    int runQuery = 0;
    if (sheet(m_session, working, source, runQuery) == IDCANCEL)
        return 0;
    m_runChartQuery = runQuery;
    CopyExistingQueryDef(m_session, query, working);
    // The result tells whether the chart can run, not whether the sheet was accepted: 0 can also
    // follow changes that were stored.
    return IsChartRunable(query);
}

// A report needs both paths; a null report is answered with 0, so callers need not test for it.
int CUtils::IsReportRunable(CCReport *report) {
    return report != nullptr && !report->GetReportFormatPath().IsEmpty() &&
           !report->GetQueryDefPath().IsEmpty();
}

int CUtils::IsReportFormatRunable(CReportFormat *format) { return format != nullptr; }

CReportFormat *CUtils::BuildReportFormat(AdEntityDef *entityDef) {
    // Without a record type the user is asked for one; null comes back when none is chosen.
    if (entityDef == nullptr)
        entityDef = GetEntityDef(0, 0, 0, 0);
    if (entityDef == nullptr)
        return nullptr;
    return DeskpanesReported<CReportFormat *>([&] { return ::BuildReportFormat(entityDef, L""); });
}

CCReport *CUtils::BuildReport(AdEntityDef *entityDef) {
    if (entityDef == nullptr)
        entityDef = GetEntityDef(0, 0, 0, 0);
    if (entityDef == nullptr)
        return nullptr;
    return DeskpanesReported<CCReport *>([&] {
        // The smart pointer frees the report if setting the name throws; on success ownership
        // passes to the caller.
        auto report = std::make_unique<CCReport>();
        report->SetEntityDefName(entityDef->GetName());
        return report.release();
    });
}

AdEntityDef *CUtils::RecordTypeFor(bool named, const CString &name) {
    // A separate flag, not an empty name, decides about asking the user: an existing object whose
    // name is empty still goes through the lookup and does not open the chooser.
    if (!named)
        return GetEntityDef(0, 0, 0, 0);
    return DeskpanesReported<AdEntityDef *>([&] { return EntityDefNamed(name); });
}

int CUtils::DefineReportFormat(CString &name, CReportFormat *&format, long id, int flag) {
    // An existing format fixes the record type; only a new one lets the user choose.
    AdEntityDef *entityDef = RecordTypeFor(
        format != nullptr, format != nullptr ? format->GetEntityDefName() : CString());
    if (entityDef == nullptr)
        return 0;
    deskpanes::ReportFormatDialogSeam &dialog = deskpanes::ReportFormatDialogHook();
    if (!dialog) {
        deskpanes::RefuseMissingPart(IDS_PART_REPORT_FORMAT_DIALOG);
        return 0;
    }
    ReleaseCapture();
    // The dialog works on local copies of the name and the pointer, so the caller's variables
    // change only after OK.
    CString chosenName = name;
    CReportFormat *chosen = format;
    if (dialog(m_session, chosenName, entityDef, chosen, id, flag) != IDOK)
        return 0;
    format = chosen;
    name = chosenName;
    return 1;
}

int CUtils::DefineReport(CCReport *&report, int flag, CReportFormat *) {
    // The same rule as for report formats: the record type comes from an existing report,
    // otherwise from the user.
    AdEntityDef *entityDef = RecordTypeFor(
        report != nullptr, report != nullptr ? report->GetEntityDefName() : CString());
    if (entityDef == nullptr)
        return 0;
    deskpanes::ReportDialogSeam &dialog = deskpanes::ReportDialogHook();
    if (!dialog) {
        deskpanes::RefuseMissingPart(IDS_PART_REPORT_DIALOG);
        return 0;
    }
    // The caller's pointer is replaced only after OK. This protects the pointer, not the report
    // object it refers to.
    CCReport *chosen = report;
    if (dialog(m_session, entityDef, chosen, flag) != IDOK)
        return 0;
    report = chosen;
    return 1;
}

// ---- running and editing without a tree item ----

CString CUtils::NameForNewItem(const wchar_t *given, UINT kind, bool emptyCounts) {
    // An empty name is kept only when the caller says it counts. With "" EditQuery and RunReport
    // keep it, while RunQueryItem goes on to the default name; null gets a default in each case.
    if (given != nullptr && (emptyCounts || given[0] != L'\0'))
        return given;
    // Kinds other than chart, report and report format share the grid setting.
    const wchar_t *setting = kind == IDS_NEW_CHART           ? L"NewChartName"
                             : kind == IDS_NEW_REPORT        ? L"NewReportName"
                             : kind == IDS_NEW_REPORT_FORMAT ? L"NewReportFormatName"
                                                             : L"NewGridName";
    CString name;
    ReadWorkspaceSetting(setting, name);
    // The kind is also the id of the string resource that serves when the setting is absent or
    // empty; without a session the system code page is used.
    if (name.IsEmpty())
        LoadStringW(name, kind, m_session ? m_session->GetDataCodePage() : CP_ACP,
                    deskpanes::LibraryModule());
    return name;
}

namespace {

CPTreeQuery *MakeQueryItem(AdQueryDefPtr query, const CString &name, int temporary,
                           unsigned long kind) {
    // An installed factory replaces the construction entirely, for edited and run queries alike.
    if (deskpanes::QueryItemFactoryHook())
        return deskpanes::QueryItemFactoryHook()(query, name, temporary, kind);
    return new CPTreeQuery(query, name, temporary, kind);
}

} // namespace

void CUtils::EditQuery(AdQueryDefPtr query, const wchar_t *name, int temporary) {
    if (!query)
        return;
    // A query that already has an item in the list is edited through that item; the given name and
    // temporary flag then have no effect.
    CPTreeQuery *item = IsLeafListEmpty() ? nullptr : GetLeafList().FindQuery(query);
    bool chart = query->IsChart();
    CString itemName = NameForNewItem(name, chart ? IDS_NEW_CHART : IDS_NEW_QUERY, true);
    if (item == nullptr) {
        item = MakeQueryItem(query, itemName, temporary, chart ? kChart : kGridQuery);
        // Only an item made here is marked new; one found in the list keeps its state.
        item->SetNew(1);
    }
    item->Edit(0);
}

void CUtils::RunQuery(AdQueryDefPtr query, const wchar_t *name, int temporary) {
    RunQueryItem(query, name, temporary, false);
}

void CUtils::RunQueryItem(AdQueryDefPtr query, const wchar_t *name, int temporary, bool shared) {
    if (!query)
        return;
    CPTreeQuery *item = IsLeafListEmpty() ? nullptr : GetLeafList().FindQuery(query);
    bool chart = query->IsChart();
    // Any name, an empty one too, runs the item; only a query without one is edited first.
    bool named = name != nullptr;
    CString itemName = NameForNewItem(name, chart ? IDS_NEW_CHART : IDS_NEW_QUERY, false);
    if (item == nullptr) {
        item = MakeQueryItem(query, itemName, temporary, chart ? kChart : kGridQuery);
        // The shared flag applies only to an item made here; a listed item keeps its own.
        item->SetQueryDefShared(shared);
    }
    // Charts run at once even without a name; only an unnamed grid query goes on to the edit step.
    if (named || chart) {
        item->Run(1, 0, nullptr);
        return;
    }
    // Read before the dialog opens, so a change of the setting during the edit does not affect
    // this run.
    DWORD wizard = UserQueryWizard();
    item->SetNew(1);
    // A nonzero setting runs the query only when the edit returns nonzero; with the setting at 0
    // it runs whatever the edit returns.
    if (item->Edit(0) || wizard == 0)
        item->Run(0, 0, nullptr);
}

void CUtils::RunReport(CCReport *report, int runtime, const wchar_t *name, int) {
    if (report == nullptr)
        return;
    CString itemName = NameForNewItem(name, IDS_NEW_REPORT, true);
    CPTreeReport *item = deskpanes::ReportItemFactoryHook()
                             ? deskpanes::ReportItemFactoryHook()(report, itemName, 1, runtime)
                             : new CPTreeReport(report, itemName, 1, runtime);
    // With runtime 0 the item counts as modified from the start.
    if (!runtime)
        item->SetModified(1);
    AdBucketMgr manager(m_session);
    AdQueryDefPtr query =
        DeskpanesReported<AdQueryDefPtr>([&] { return report->GetQueryDef(&manager); });
    // A report runs only when its query could be loaded and it has a format id; if either is
    // missing, it opens for editing instead.
    if (query && report->GetReportFormatID() != 0)
        item->Run(0, 0, nullptr);
    else
        item->Edit(0);
}
