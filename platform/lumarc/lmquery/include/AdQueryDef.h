// A query definition and its parts: the result columns (AdQueryFieldDef), the filter tree
// (AdFilterNode, with comparisons AdFieldFilter), the chart part (AdChartDef) and the trend
// settings. Definitions are live objects: a result set built from one makes its SQL when it
// runs, from the definition as it stands then.
//
// Positions of fields are 1-based and compact: removing a field moves the later ones up, so the
// field count and the column bound are the same number.
#pragma once

#include "AdQueryTypes.h"

#include <AdObject.h>
#include <AdSmartPtr.h>
#include <afxcoll.h>
#include <afxtempl.h>

#include <memory>
#include <vector>

class AdQueryDef;
class AdFieldFilter;
typedef AdSmartPtr<AdQueryDef> AdQueryDefPtr;

// The chart part. Public members, as the chart window and the transport formats read them.
class AdChartDef {
public:
    int ChartType = 2; // 1 line, 2 bar, 3 pie, 4 stacked bar, 5 area
    CString Title;
    CString Footer;
    int ShowHeader = 1;
    int ShowFooter = 0;
    int HeaderBorder = 0;
    int Orientation = 0;
    int Transpose = 0;
    int b3D = 0;
    int Color = 1;
    int Depth = 10;
    int Inclination = 20;
    int Rotation = 20;
    int ShowXGrid = 0;
    int ShowYGrid = 1;
    int ClusterWidth = 60;
    int ClusterOverlap = 100; // 100 adjacent, 150 separated
    int Threshold = 0;        // 0 cutoff, 1 percentile
    double Cutoff = 0.0;      // 0..100
    double Percentile = 0.0;
    int PieOrder = 1;
    int Marker = 0;
    int MarkerType = 0;
    int LegendPlacement = 1; // 1 right, 2 left, 16 top, 32 bottom, 0 none
    int ShowAnnotations = 0;
    int RotateXLabels = 0;
    DWORD BGColor = 0x00FFFFFF; // 0x00BBGGRR
    DWORD GraphBGColor = 0x00FFFFFF;
    DWORD DataAreaColor = 0x00FFFFFF;
    int ChartBorder = 0;
    int BorderWidth = 1;
    CString XField; // field-path texts; X may hold an interval word for trend charts
    CString YField;
    CString Legend1Field;
    CString Legend2Field;
    CString XAxisLabel;
    CString YAxisLabel;
    CString StartText;
    int Cumulative = 0;

    BOOL IsPie() const { return ChartType == 3; }
    BOOL IsBar() const { return ChartType == 2 || ChartType == 4; }

    void Serialize(CArchive &archive);
};

class AdQueryFieldDef {
public:
    explicit AdQueryFieldDef(AdQueryDef *owner) : m_owner(owner) {}

    AdFieldPath *GetFieldPath() const { return m_path; }
    void SetFieldPath(AdFieldPath *path);
    int GetIsShown() const { return m_shown; }
    void SetIsShown(int shown) {
        m_shown = shown ? 1 : 0;
        Changed();
    }
    // The stored label, else the path's text ("dbid" for the dbid column).
    CString GetLabel() const;
    // The stored label only ("" when none was set).
    CString GetLabelValue() const { return m_label; }
    void SetLabel(const wchar_t *label) {
        m_label = label ? label : L"";
        Changed();
    }
    AdSort_t GetSortType() const { return m_sortType; }
    void SetSortType(AdSort_t sort) {
        m_sortType = sort;
        Changed();
    }
    int GetSortOrder() const { return m_sortOrder; }
    void SetSortOrder(int order) {
        m_sortOrder = order;
        Changed();
    }
    AdDbAggregate_t GetAggregate() const { return m_aggregate; }
    void SetAggregate(AdDbAggregate_t aggregate) {
        m_aggregate = aggregate;
        Changed();
    }
    int IsGroupBy() const { return m_groupBy; }
    void SetIsGroupBy(int groupBy) {
        m_groupBy = groupBy ? 1 : 0;
        Changed();
    }
    AdDbFunction_t GetFunction() const { return m_function; }
    void SetFunction(AdDbFunction_t function) {
        m_function = function;
        Changed();
    }
    // The kind of the path's last field (0 without a path).
    AdFieldType_t GetFieldType() const;
    // 1-based position among the definition's fields (hidden ones included); 0 when detached.
    int GetPosition() const;
    // The aggregates the column allows: count always, sum and average for numbers, minimum and
    // maximum for numbers, dates and short texts.
    void GetLegalAggregates(CArray<AdDbAggregate_t, AdDbAggregate_t> &aggregates) const;

    AdQueryDef *GetQueryDef() const { return m_owner; }

private:
    friend class AdQueryDef;
    // The owner's SQL is out of date.
    void Changed();
    AdQueryDef *m_owner;
    AdFieldPath *m_path = nullptr;
    int m_shown = 1;
    CString m_label;
    AdSort_t m_sortType = AD_SORT_NONE;
    int m_sortOrder = 0;
    AdDbAggregate_t m_aggregate = AD_AGGREGATE_NONE;
    int m_groupBy = 0;
    AdDbFunction_t m_function = AD_FUNCTION_NONE;
};

// A node of the filter tree: an AND/OR of its children. AdFieldFilter, a comparison, derives
// from it and has no children. Nodes belong to their definition.
class AdFilterNode : public CObject {
    DECLARE_DYNAMIC(AdFilterNode)

public:
    AdFilterNode(AdQueryDef *owner, AdBoolOp_t op) : m_owner(owner), m_boolOp(op) {}
    ~AdFilterNode() override;

    AdBoolOp_t GetBoolOp() const { return m_boolOp; }
    void SetBoolOp(AdBoolOp_t op) { m_boolOp = op; }
    int NumChildren() const { return static_cast<int>(m_children.size()); }
    // 0-based; null out of range.
    AdFilterNode *GetChild(int index) const;
    AdFilterNode *GetParent() const { return m_parent; }
    // Moves the node (with its subtree) under `parent`, as its last child.
    void SetParent(AdFilterNode *parent);
    AdQueryDef *GetQueryDef() const { return m_owner; }

protected:
    friend class AdQueryDef;
    AdQueryDef *m_owner;
    AdBoolOp_t m_boolOp;
    AdFilterNode *m_parent = nullptr;
    std::vector<AdFilterNode *> m_children; // owned by the definition's node store
};

class AdFieldFilter : public AdFilterNode {
    DECLARE_DYNAMIC(AdFieldFilter)

public:
    AdFieldFilter(AdQueryDef *owner, AdFieldPath *path, AdCompOp_t op)
        : AdFilterNode(owner, AD_BOOL_OP_AND), m_path(path), m_compOp(op) {}
    ~AdFieldFilter() override;

    AdFieldPath *GetFieldPath() const { return m_path; }
    AdCompOp_t GetCompOp() const { return m_compOp; }
    void SetCompOp(AdCompOp_t op) { m_compOp = op; }
    void AddValue(const wchar_t *value) { m_values.Add(value ? value : L""); }
    void ClearValues() { m_values.RemoveAll(); }
    const CStringArray &GetValues() const { return m_values; }
    void GetValues(CStringArray &values) const { values.Copy(m_values); }
    long GetUseExpressionEditor() const { return m_useExpressionEditor; }
    void SetUseExpressionEditor(long use) { m_useExpressionEditor = use; }
    // A non-empty prompt makes the comparison prompted: its values are asked for at run time.
    CString GetPrompt() const { return m_prompt; }
    void SetPrompt(const wchar_t *prompt) { m_prompt = prompt ? prompt : L""; }
    // Distinct for every comparison made in the process (copies get their own): a result set
    // keeps the answers of its run by it, so an answer never reaches a later comparison that
    // happens to reuse the memory of a removed one.
    long GetFilterId() const { return m_filterId; }

private:
    friend class AdQueryDef;
    static long NewFilterId();
    long m_filterId = NewFilterId();
    AdFieldPath *m_path;
    AdCompOp_t m_compOp;
    CStringArray m_values;
    long m_useExpressionEditor = 0;
    CString m_prompt;
};

class AdQueryDef : public AdSessionObject {
    DECLARE_DYNAMIC(AdQueryDef)

public:
    AdQueryDef(AdSessionPtr session, AdEntityDef *primary, int chart);
    ~AdQueryDef() override;

    AdEntityDef *GetPrimaryEntity() const;
    AdEntityDef *LookupPrimaryEntity() const { return m_primary; }
    CString GetName() const override;

    BOOL IsChart() const { return m_chart != nullptr; }
    // A chart of trend type 1-3: its result holds counts per time period and state (the columns
    // AD_TREND_COLUMN_* of AdQueryTypes.h), computed by the store.
    BOOL IsTrendChart() const {
        return IsChart() && m_trendType >= AD_TREND_STATE_TRANSITIONS &&
               m_trendType <= AD_TREND_AGING;
    }
    // The trend chart of type 3, whose periods are age buckets (the columns AD_AGING_COLUMN_*).
    BOOL IsAgingChart() const { return IsTrendChart() && m_trendType == AD_TREND_AGING; }
    // True when the result holds aggregated rows rather than records: a field carries an
    // aggregate, or the definition is a trend or aging chart, whose counts per period and state
    // the store computes whatever the fields say.
    BOOL IsAggregated() const;
    int GetQueryType() const { return m_queryType; }
    void SetQueryType(int type) { m_queryType = type; }
    int GetFilterStyle() const { return m_filterStyle; }
    void SetFilterStyle(int style) { m_filterStyle = style; }
    long GetTranslateReferenceFields() const { return m_translateReferences; }
    void SetTranslateReferenceFields(long translate) { m_translateReferences = translate; }
    // 1: result rows start with the record's dbid as column 1.
    int GetDbIdFirst() const { return m_dbIdFirst; }
    void SetDbIdFirst(int first) {
        m_dbIdFirst = first ? 1 : 0;
        Touch();
    }

    // The text the definition holds: a stored query's may be megabytes, and most callers only ask
    // whether there is one.
    const CString &GetDeclaredSQL() const { return m_declaredSql; }
    void SetDeclaredSQL(const wchar_t *sql);
    // The SQL a result set would run now (the declared SQL when there is one); throws a
    // KeMsgException when the definition cannot be made into SQL.
    CString GetSQL() const;
    // True when the fields, the shape of the filter tree or the declared SQL changed since a
    // result set last ran the definition (a comparison's values are read at each run anyway).
    BOOL IsSqlDirty() const { return m_sqlDirty; }
    void MarkSqlMade() const { m_sqlDirty = FALSE; }

    // Fields.
    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
    int GetColumnBound() const { return GetFieldCount(); }
    AdQueryFieldDef *GetField(int position) const;
    AdQueryFieldDef *LookupField(AdFieldPath *path) const;
    // Appends a field (the first argument is ignored: fields are always added last).
    AdQueryFieldDef *BuildField(AdFieldPath *path, int reserved = 0);
    AdQueryFieldDef *BuildField(int reserved, AdFieldPath *path) {
        return BuildField(path, reserved);
    }
    AdQueryFieldDef *BuildField(const wchar_t *pathText);
    void RemoveField(int position);
    // The shown field at a 1-based result column, or null; the result column of a field (<= 0
    // for a hidden one). The dbid column of SetDbIdFirst is not counted.
    AdQueryFieldDef *GetFieldByResultPosition(int position) const;
    int GetResultPositionByField(const AdQueryFieldDef *field) const;

    // Filter tree.
    AdFilterNode *GetTopFilterNode() const { return m_top; }
    void SetTopFilterNode(AdFilterNode *node);
    // A null parent makes the new node the top; a previous top stays alive, detached, until it
    // is moved under another node.
    AdFilterNode *BuildFilter(AdFilterNode *parent, AdBoolOp_t op, int reserved = 0);
    AdFieldFilter *BuildFilter(AdFilterNode *parent, const wchar_t *fieldPath, AdCompOp_t op,
                               const wchar_t *value, int reserved = 0);
    AdFieldFilter *BuildFilter(AdFilterNode *parent, AdFieldPath *path, AdCompOp_t op,
                               const wchar_t *value, int reserved = 0);
    // A copy of a node or comparison (from any definition), owned by this one and detached.
    AdFilterNode *CopyFilter(const AdFilterNode *node, int reserved = 0);
    // Removes a comparison or node (and its subtree) from the tree and frees it.
    void UnbuildFilter(AdFilterNode *node);
    // True when a comparison of the tree is prompted.
    BOOL HasPromptedFilters() const;

    // Trend.
    AdTrendType_t GetTrendType() const { return m_trendType; }
    void SetTrendType(AdTrendType_t type) { m_trendType = type; }
    void ResetTrendType() { m_trendType = AD_TREND_DISTRIBUTION; }
    CString GetTrendStartDate() const { return m_trendStart; }
    // Texts are dates the store reads ("2024-03-01", "2024-03-01 10:00:00"); others throw.
    void SetTrendStartDate(const wchar_t *date);
    CString GetTrendEndDate() const { return m_trendEnd; }
    void SetTrendEndDate(const wchar_t *date);
    // AD_FUNCTION_NONE reads as month.
    AdDbFunction_t GetTrendIntervalFunc() const;
    void SetTrendIntervalFunc(AdDbFunction_t function) { m_trendFunction = function; }
    long GetTrendIntervalSize() const { return m_trendSize; }
    void SetTrendIntervalSize(long size) { m_trendSize = size; }
    long GetTrendIntervalCount() const { return m_trendCount <= 0 ? 1 : m_trendCount; }
    void SetTrendIntervalCount(long count) { m_trendCount = count; }
    void SetTrendIntervalNum(long number) { m_trendNumber = number; }
    AdFieldPath *GetTrendField() const { return m_trendField; }
    void BuildTrendField(AdFieldPath *stateField) { m_trendField = stateField; }
    AdFieldFilter *GetTrendFilter() const { return m_trendFilter; }
    // Hangs the comparison into the filter tree (under an AND top, made when needed) and marks
    // it as the trend filter.
    AdFieldFilter *BuildTrendFilter(AdFilterNode *parent, AdFieldPath *path, AdCompOp_t op,
                                    const wchar_t *value, int reserved = 0);
    void SetTrendFilter(AdFieldFilter *filter) { m_trendFilter = filter; }

    // Chart part.
    AdChartDef *GetChartDef() const { return m_chart.get(); }
    AdChartDef *BuildChartDef();
    void DeleteChartParams() { m_chart.reset(); }

    // Persistence: the archive form of workspace items, and the ".qry" file. Storing refuses,
    // before anything is written, what the reader would not take back: a filter nested more than
    // 201 levels deep (the top counting as one), or more than 1,000,000 fields, members of one
    // group or values of one comparison. Export also refuses a file larger than the reader's
    // 16 MiB.
    using AdSessionObject::Serialize;
    void Serialize(AdArchive &archive) override;
    void Export(const wchar_t *path, int reserved = 0) const;

    // Makes this definition a copy of `source` (identity kept).
    void CopyFrom(const AdQueryDef &source);
    // The definition changed: its next SQL is made afresh.
    void Touch() { m_sqlDirty = TRUE; }

    // The field path of a text, relative to the primary record type; throws when it names none.
    AdFieldPath *PathOf(const wchar_t *text) const;

private:
    AdFilterNode *Adopt(std::unique_ptr<AdFilterNode> node, AdFilterNode *parent);
    void Clear();
    void StoreNode(CArchive &archive, const AdFilterNode *node) const;
    AdFilterNode *LoadNode(CArchive &archive, int depth);

    AdEntityDef *m_primary;
    std::vector<std::unique_ptr<AdQueryFieldDef>> m_fields;
    std::vector<std::unique_ptr<AdFilterNode>> m_nodes; // every node made, in or out of the tree
    AdFilterNode *m_top = nullptr;
    std::unique_ptr<AdChartDef> m_chart;
    CString m_declaredSql;
    int m_queryType = 1;
    int m_filterStyle = 1;
    long m_translateReferences = 1;
    int m_dbIdFirst = 0;
    mutable BOOL m_sqlDirty = TRUE;
    AdTrendType_t m_trendType = AD_TREND_DISTRIBUTION;
    CString m_trendStart;
    CString m_trendEnd;
    AdDbFunction_t m_trendFunction = AD_FUNCTION_NONE;
    long m_trendSize = 1;
    long m_trendCount = 1;
    long m_trendNumber = 0;
    AdFieldPath *m_trendField = nullptr;
    AdFieldFilter *m_trendFilter = nullptr;
};
