// Query definitions: fields, the filter tree, trend settings, the chart part and copying.
#include "AdQueryDef.h"

#include "QueryErrors.h"
#include "QuerySql.h"

#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/ValueText.h"

#include <algorithm>
#include <atomic>

using lumarc::query::Fail;

// Builds, edits and copies a query definition in memory, and hands it to MakeSql when its SQL is
// asked for. The definition owns its fields through m_fields and its filter nodes through the flat
// list m_nodes. The tree links, m_top and m_trendFilter are plain pointers into that list, so a
// node has to be unhooked from them before it is destroyed. New nodes come in through Adopt and
// copied ones through CopyFilter; SetParent keeps both ends of a parent link in step. Field
// positions count from 1, child indexes in the filter tree from 0.
IMPLEMENT_DYNAMIC(AdFilterNode, CObject)
IMPLEMENT_DYNAMIC(AdFieldFilter, AdFilterNode)
IMPLEMENT_DYNAMIC(AdQueryDef, AdSessionObject)

// --- AdQueryFieldDef ---

void AdQueryFieldDef::SetFieldPath(AdFieldPath *path) {
    m_path = path;
    if (m_owner)
        m_owner->Touch();
}

void AdQueryFieldDef::Changed() {
    if (m_owner)
        m_owner->Touch();
}

CString AdQueryFieldDef::GetLabel() const {
    if (!m_label.IsEmpty())
        return m_label;
    return m_path ? m_path->GetName() : CString();
}

AdFieldType_t AdQueryFieldDef::GetFieldType() const {
    return m_path && m_path->GetFieldDef() ? m_path->GetFieldDef()->GetFieldType() : 0;
}

// Searches the owner's list for this very object, so the position follows when earlier fields are
// removed. 0 means the field has no owner or is not in its list.
int AdQueryFieldDef::GetPosition() const {
    for (int i = 1; m_owner && i <= m_owner->GetFieldCount(); ++i)
        if (m_owner->GetField(i) == this)
            return i;
    return 0;
}

// Counting suits every type. Sums and averages need a number, while minimum and maximum need only
// an order, so dates, texts and display ids get those too. A date field yields COUNT, MIN, MAX.
void AdQueryFieldDef::GetLegalAggregates(
    CArray<AdDbAggregate_t, AdDbAggregate_t> &aggregates) const {
    aggregates.RemoveAll();
    aggregates.Add(AD_AGGREGATE_COUNT);
    AdFieldType_t type = GetFieldType();
    bool number = type == AD_FIELD_INTEGER || type == AD_FIELD_DBID;
    if (number) {
        aggregates.Add(AD_AGGREGATE_SUM);
        aggregates.Add(AD_AGGREGATE_AVERAGE);
    }
    if (number || type == AD_FIELD_DATE_TIME || type == AD_FIELD_TEXT ||
        type == AD_FIELD_DISPLAY_ID) {
        aggregates.Add(AD_AGGREGATE_MIN);
        aggregates.Add(AD_AGGREGATE_MAX);
    }
}

// --- AdFilterNode ---

AdFilterNode::~AdFilterNode() = default;
AdFieldFilter::~AdFieldFilter() = default;

// Ids start at 1 and are shared by all definitions of the process; the counter is atomic, so two
// threads never draw the same one. AdResultSet keys its prompted answers by filter id.
long AdFieldFilter::NewFilterId() {
    static std::atomic<long> last{0};
    return ++last;
}

AdFilterNode *AdFilterNode::GetChild(int index) const {
    if (index < 0 || index >= NumChildren())
        return nullptr;
    return m_children[static_cast<size_t>(index)];
}

// Moves the node, with the subtree below it, to the end of the new parent's children; null
// detaches it. Ownership stays with m_nodes, so a detached node lives on outside the tree.
void AdFilterNode::SetParent(AdFilterNode *parent) {
    // The old link goes before the cycle check, so a refused move leaves the node without a
    // parent, not back in its old place.
    if (m_parent) {
        auto &siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // A node moved under its own subtree would make a cycle: refuse silently by detaching.
    for (AdFilterNode *up = parent; up; up = up->m_parent)
        if (up == this)
            parent = nullptr;
    m_parent = parent;
    if (parent)
        parent->m_children.push_back(this);
    if (m_owner) {
        // A node with a parent cannot be the top as well, so moving the top under another node
        // leaves the definition without a top until one is set.
        if (m_owner->GetTopFilterNode() == this && parent)
            m_owner->SetTopFilterNode(nullptr);
        m_owner->Touch();
    }
}

// --- AdQueryDef ---

AdQueryDef::AdQueryDef(AdSessionPtr session, AdEntityDef *primary, int chart)
    : AdSessionObject(session), m_primary(primary) {
    if (chart)
        BuildChartDef();
}

AdQueryDef::~AdQueryDef() = default;

AdEntityDef *AdQueryDef::GetPrimaryEntity() const {
    if (!m_primary)
        Fail(lumarc::query::kNoRecordType);
    return m_primary;
}

CString AdQueryDef::GetName() const { return m_primary ? m_primary->GetName() : CString(); }

BOOL AdQueryDef::IsAggregated() const {
    // A trend chart counts as aggregated whatever its fields say, because its rows are counts per
    // period.
    if (IsTrendChart())
        return TRUE;
    for (const auto &field : m_fields)
        if (field->m_aggregate != AD_AGGREGATE_NONE)
            return TRUE;
    return FALSE;
}

void AdQueryDef::SetDeclaredSQL(const wchar_t *sql) {
    m_declaredSql = sql ? sql : L"";
    Touch();
}

// Declared SQL wins over the definition's own content. Setting it to null or empty brings back the
// SQL made from the fields and filters.
CString AdQueryDef::GetSQL() const {
    if (!m_declaredSql.IsEmpty())
        return m_declaredSql;
    lumarc::query::Sql sql = lumarc::query::MakeSql(*this, {});
    return lumarc::metadata::Text(lumarc::query::WideOf(sql.text));
}

AdQueryFieldDef *AdQueryDef::GetField(int position) const {
    if (position < 1 || position > GetFieldCount())
        return nullptr;
    return m_fields[static_cast<size_t>(position - 1)].get();
}

AdQueryFieldDef *AdQueryDef::LookupField(AdFieldPath *path) const {
    if (!path)
        return nullptr;
    // Matches by the path object or by its name without case, since two path objects can name the
    // same field. With duplicates, the first in position order is returned.
    for (const auto &field : m_fields)
        if (field->m_path == path ||
            (field->m_path && field->m_path->GetName().CompareNoCase(path->GetName()) == 0))
            return field.get();
    return nullptr;
}

// Appends without looking for duplicates. The fields are held by pointer, so the returned address
// stays valid while the list grows, until the field is removed or the definition is cleared.
AdQueryFieldDef *AdQueryDef::BuildField(AdFieldPath *path, int) {
    auto field = std::make_unique<AdQueryFieldDef>(this);
    field->m_path = path;
    m_fields.push_back(std::move(field));
    Touch();
    return m_fields.back().get();
}

AdQueryFieldDef *AdQueryDef::BuildField(const wchar_t *pathText) {
    return BuildField(PathOf(pathText), 0);
}

void AdQueryDef::RemoveField(int position) {
    if (position < 1 || position > GetFieldCount())
        return;
    m_fields.erase(m_fields.begin() + (position - 1));
    Touch();
}

// Counts the shown fields alone; a leading dbid column is not included. With A shown, B hidden and
// C shown, position 2 gives C.
AdQueryFieldDef *AdQueryDef::GetFieldByResultPosition(int position) const {
    int column = 0;
    for (const auto &field : m_fields)
        if (field->m_shown && ++column == position)
            return field.get();
    return nullptr;
}

// The reverse of GetFieldByResultPosition, with two different misses: 0 for a field that is here
// but hidden, -1 for one that is not in this definition.
int AdQueryDef::GetResultPositionByField(const AdQueryFieldDef *wanted) const {
    int column = 0;
    for (const auto &field : m_fields) {
        if (field->m_shown)
            ++column;
        if (field.get() == wanted)
            return field->m_shown ? column : 0;
    }
    return -1;
}

AdFieldPath *AdQueryDef::PathOf(const wchar_t *text) const {
    AdFieldPath *path = GetPrimaryEntity()->GetFieldPath(text ? text : L"", 0);
    if (!path)
        Fail(lumarc::query::kUnknownFieldPath,
             {{L"type", m_primary->GetName()}, {L"path", text ? text : L""}});
    return path;
}

// --- filter tree ---

void AdQueryDef::SetTopFilterNode(AdFilterNode *node) {
    // The top has no parent, so a node taken from inside the tree is cut out of its parent's
    // children first. The previous top is not destroyed; it stays in m_nodes.
    if (node && node->m_parent)
        node->SetParent(nullptr);
    m_top = node;
    Touch();
}

// Takes ownership before linking, since the tree holds plain pointers. Without a parent the node
// becomes the top, replacing the one before it.
AdFilterNode *AdQueryDef::Adopt(std::unique_ptr<AdFilterNode> node, AdFilterNode *parent) {
    AdFilterNode *made = node.get();
    m_nodes.push_back(std::move(node));
    if (parent)
        made->SetParent(parent);
    else
        SetTopFilterNode(made);
    Touch();
    return made;
}

AdFilterNode *AdQueryDef::BuildFilter(AdFilterNode *parent, AdBoolOp_t op, int) {
    return Adopt(std::make_unique<AdFilterNode>(this, op), parent);
}

AdFieldFilter *AdQueryDef::BuildFilter(AdFilterNode *parent, const wchar_t *fieldPath,
                                       AdCompOp_t op, const wchar_t *value, int reserved) {
    return BuildFilter(parent, PathOf(fieldPath), op, value, reserved);
}

AdFieldFilter *AdQueryDef::BuildFilter(AdFilterNode *parent, AdFieldPath *path, AdCompOp_t op,
                                       const wchar_t *value, int) {
    if (!path)
        Fail(lumarc::query::kUnknownFieldPath, {{L"type", GetName()}, {L"path", L""}});
    // A null value makes a comparison with no values, as the emptiness tests need; an empty string
    // is still added as a value.
    auto filter = std::make_unique<AdFieldFilter>(this, path, op);
    if (value)
        filter->AddValue(value);
    return static_cast<AdFieldFilter *>(Adopt(std::move(filter), parent));
}

// Copies the subtree into this definition and returns its root unattached: the caller links it
// with SetParent or makes it the top. Children are copied in order, which CopyFrom relies on to
// find the trend filter again.
AdFilterNode *AdQueryDef::CopyFilter(const AdFilterNode *node, int) {
    if (!node)
        return nullptr;
    std::unique_ptr<AdFilterNode> copy;
    if (const auto *comparison = dynamic_cast<const AdFieldFilter *>(node)) {
        // Paths of another record type's definition are found again by their text.
        AdFieldPath *path = comparison->m_path;
        if (comparison->m_owner != this && path)
            path = PathOf(path->GetName());
        auto filter = std::make_unique<AdFieldFilter>(this, path, comparison->m_compOp);
        filter->m_values.Copy(comparison->m_values);
        filter->m_prompt = comparison->m_prompt;
        filter->m_useExpressionEditor = comparison->m_useExpressionEditor;
        copy = std::move(filter);
    } else {
        copy = std::make_unique<AdFilterNode>(this, node->m_boolOp);
    }
    AdFilterNode *made = copy.get();
    m_nodes.push_back(std::move(copy));
    for (AdFilterNode *child : node->m_children)
        CopyFilter(child)->SetParent(made);
    return made;
}

void AdQueryDef::UnbuildFilter(AdFilterNode *node) {
    if (!node || node->m_owner != this)
        return;
    // Children are destroyed before their parent. Each call detaches its node through SetParent,
    // which shortens this list and so ends the loop.
    while (!node->m_children.empty())
        UnbuildFilter(node->m_children.back());
    node->SetParent(nullptr);
    // Both pointers have to be cleared before the erase below, which destroys the node.
    if (m_top == node)
        m_top = nullptr;
    if (m_trendFilter == node)
        m_trendFilter = nullptr;
    m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(),
                                 [node](const auto &held) { return held.get() == node; }),
                  m_nodes.end());
    Touch();
}

namespace {
// Depth first, stopping at the first comparison with a prompt. Nodes detached from the tree are
// not reached, so their prompts do not count.
bool AnyPrompted(const AdFilterNode *node) {
    if (!node)
        return false;
    if (const auto *comparison = dynamic_cast<const AdFieldFilter *>(node))
        return !comparison->GetPrompt().IsEmpty();
    for (int i = 0; i < node->NumChildren(); ++i)
        if (AnyPrompted(node->GetChild(i)))
            return true;
    return false;
}

// Null or empty text clears the date. Other text must read as a date, but it is returned as it was
// given, not in canonical form.
CString CheckedDate(const wchar_t *date) {
    std::wstring text = date ? date : L"";
    if (text.empty())
        return CString();
    if (!lumarc::store::CanonicalDateTime(text))
        Fail(lumarc::query::kNotADate, {{L"date", date}});
    return date;
}
} // namespace

BOOL AdQueryDef::HasPromptedFilters() const { return AnyPrompted(m_top); }

// --- trend ---

void AdQueryDef::SetTrendStartDate(const wchar_t *date) { m_trendStart = CheckedDate(date); }
void AdQueryDef::SetTrendEndDate(const wchar_t *date) { m_trendEnd = CheckedDate(date); }

AdDbFunction_t AdQueryDef::GetTrendIntervalFunc() const {
    return m_trendFunction == AD_FUNCTION_NONE ? AD_FUNCTION_MONTH : m_trendFunction;
}

AdFieldFilter *AdQueryDef::BuildTrendFilter(AdFilterNode *parent, AdFieldPath *path, AdCompOp_t op,
                                            const wchar_t *value, int reserved) {
    if (!parent) {
        // The trend condition has to narrow the whole filter, so it needs an AND at the top. A top
        // of OR(a, b) becomes AND(OR(a, b), trend); an AND already there is used as it is.
        if (!m_top || dynamic_cast<AdFieldFilter *>(m_top) ||
            m_top->GetBoolOp() != AD_BOOL_OP_AND) {
            AdFilterNode *previous = m_top;
            // The new top is set before the old one moves under it. In the other order SetParent
            // would find the old node still on top and clear m_top.
            AdFilterNode *top = BuildFilter(nullptr, AD_BOOL_OP_AND);
            if (previous)
                previous->SetParent(top);
        }
        parent = m_top;
    }
    m_trendFilter = BuildFilter(parent, path, op, value, reserved);
    return m_trendFilter;
}

// --- chart ---

AdChartDef *AdQueryDef::BuildChartDef() {
    if (!m_chart)
        m_chart = std::make_unique<AdChartDef>();
    return m_chart.get();
}

// --- copies ---

void AdQueryDef::Clear() {
    // Drops the content but keeps the settings, such as the trend dates and declared SQL, which
    // CopyFrom then overwrites.
    m_fields.clear();
    m_top = nullptr;
    m_trendFilter = nullptr;
    m_nodes.clear();
    m_chart.reset();
}

void AdQueryDef::CopyFrom(const AdQueryDef &source) {
    // Copying onto itself would clear the source before it is read.
    if (&source == this)
        return;
    Clear();
    // Set before the filters are copied, because CopyFilter looks up their paths in this record
    // type.
    m_primary = source.m_primary;
    for (const auto &field : source.m_fields) {
        auto copy = std::make_unique<AdQueryFieldDef>(*field);
        // The copied field still names the source as its owner; without this its changes would
        // touch the wrong definition.
        copy->m_owner = this;
        m_fields.push_back(std::move(copy));
    }
    if (source.m_top) {
        m_top = CopyFilter(source.m_top);
        // The trend filter is found again at the same place of the copied tree.
        if (source.m_trendFilter) {
            // Child indexes from the top down to the trend filter, collected by walking up and
            // inserting at the front. For the second child of the top's first child, 1 goes in,
            // then 0 before it, giving {0, 1}. An empty route means the top itself.
            std::vector<int> route;
            for (const AdFilterNode *node = source.m_trendFilter; node->m_parent;
                 node = node->m_parent) {
                const auto &siblings = node->m_parent->m_children;
                route.insert(route.begin(),
                             static_cast<int>(std::find(siblings.begin(), siblings.end(), node) -
                                              siblings.begin()));
            }
            AdFilterNode *node = m_top;
            for (int index : route)
                node = node ? node->GetChild(index) : nullptr;
            m_trendFilter = dynamic_cast<AdFieldFilter *>(node);
        }
    }
    if (source.m_chart)
        m_chart = std::make_unique<AdChartDef>(*source.m_chart);
    m_declaredSql = source.m_declaredSql;
    m_queryType = source.m_queryType;
    m_filterStyle = source.m_filterStyle;
    m_translateReferences = source.m_translateReferences;
    m_dbIdFirst = source.m_dbIdFirst;
    m_trendType = source.m_trendType;
    m_trendStart = source.m_trendStart;
    m_trendEnd = source.m_trendEnd;
    m_trendFunction = source.m_trendFunction;
    m_trendSize = source.m_trendSize;
    m_trendCount = source.m_trendCount;
    m_trendNumber = source.m_trendNumber;
    m_trendField = source.m_trendField;
    Touch();
}
