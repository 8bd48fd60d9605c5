// The chart data set (see CPDataSet.h): one pass over the aggregated rows, each row adding its
// value to one data set at one point. Sets and points keep the order in which the rows first
// name them, which is the query's order (periods in time order for trends); points of a date
// column are labelled in the desktop's one date form.
#include "CPDataSet.h"

#include <ATLComTime.h>
#include <AdEntityDef.h>
#include <KeMessage.h>
#include <KeMsgException.h>

#include <map>
#include <string>

namespace {

// lmquery's message "The result cannot be drawn as a chart: ...".
constexpr int kNotAChart = 12628;

// A chart holds at most this many values (sets times points), so that rows that name a new set
// and a new point each time cannot take the memory of their square.
constexpr size_t kMaxValues = 10000000;

[[noreturn]] void Refuse(const wchar_t *detail) {
    KeMessage message(kNotAChart);
    message.Param(L"detail", detail).Type(3);
    ThrowKeMsgException(message);
}

// The result column of the query field of a chart's field-path text; 0 when the query has no
// shown field for it.
long ColumnOf(const AdQueryDefPtr &def, const CString &pathText, long first) {
    if (pathText.IsEmpty() || !def->GetPrimaryEntity())
        return 0;
    AdFieldPath *path = def->GetPrimaryEntity()->GetFieldPath(pathText, 0);
    const AdQueryFieldDef *field = path ? def->LookupField(path) : nullptr;
    int position = field ? def->GetResultPositionByField(field) : 0;
    return position > 0 ? position + first - 1 : 0;
}

bool IsNumber(int columnType) { return columnType == 4 || columnType == 6; }

// Dates label points in the desktop's one date form (a period start at midnight as its date).
CString PointLabel(const CString &text, bool date) {
    COleDateTime moment;
    if (!date || !moment.ParseDateTime(text))
        return text;
    return moment.Format();
}

// Where each row's point label, set label and value come from.
struct Layout {
    long point = 0;
    std::vector<long> legends;      // their texts joined by ";" name the set
    std::vector<long> values;       // with legends at most one; without, one set each
    std::vector<CString> setLabels; // of the value columns, without legends
};

Layout LayoutOf(AdChartDef *chart, const AdResultSetPtr &rows) {
    AdQueryDefPtr def = rows->GetQueryDef();
    long columns = rows->GetColumnCount();
    Layout layout;
    if (def && def->IsAgingChart()) {
        // The bucket is the last column, after the state and the second legend.
        if (columns <= AD_AGING_COLUMN_STATE)
            Refuse(L"the aging result has no bucket column");
        layout.point = columns;
        layout.legends.push_back(AD_AGING_COLUMN_STATE);
        if (columns > AD_AGING_COLUMN_LEGEND2)
            layout.legends.push_back(AD_AGING_COLUMN_LEGEND2);
        layout.values.push_back(AD_AGING_COLUMN_COUNT);
        return layout;
    }
    if (def && def->IsTrendChart()) {
        if (columns < AD_TREND_COLUMN_STATE)
            Refuse(L"the trend result has no state column");
        layout.point = AD_TREND_COLUMN_PERIOD;
        layout.legends.push_back(AD_TREND_COLUMN_STATE);
        if (columns >= AD_TREND_COLUMN_LEGEND2)
            layout.legends.push_back(AD_TREND_COLUMN_LEGEND2);
        layout.values.push_back(AD_TREND_COLUMN_COUNT);
        return layout;
    }
    long first = 1 + (def ? def->GetDbIdFirst() : 0);
    if (columns < first)
        Refuse(L"the result has no columns");
    layout.point = chart && def ? ColumnOf(def, chart->XField, first) : 0;
    if (!layout.point)
        layout.point = first;
    long y = 0;
    if (chart && def) {
        for (const CString *legend : {&chart->Legend1Field, &chart->Legend2Field})
            if (long column = ColumnOf(def, *legend, first))
                layout.legends.push_back(column);
        y = ColumnOf(def, chart->YField, first);
    }
    auto taken = [&](long column) {
        if (column == layout.point)
            return true;
        for (long legend : layout.legends)
            if (legend == column)
                return true;
        return false;
    };
    if (y && !taken(y)) {
        layout.values.push_back(y);
    } else {
        for (long column = first; column <= columns; ++column)
            if (!taken(column) && IsNumber(rows->GetColumnType(column)))
                layout.values.push_back(column);
    }
    if (!layout.legends.empty() && layout.values.size() > 1)
        layout.values.resize(1);
    if (layout.legends.empty()) {
        for (long column : layout.values)
            layout.setLabels.push_back(rows->GetColumnLabel(column));
        // Rows without a number are counted per point.
        if (layout.values.empty())
            layout.setLabels.push_back(L"Count");
    }
    return layout;
}

} // namespace

CPDataSet::CPDataSet() = default;
CPDataSet::~CPDataSet() = default;

BOOL CPDataSet::Initialize(AdChartDef *chart, AdResultSetPtr rows) {
    if (!rows)
        Refuse(L"there is no result set");
    m_setLabels.clear();
    m_pointLabels.clear();
    m_values.clear();
    Layout layout = LayoutOf(chart, rows);
    const bool pointIsDate = rows->GetColumnType(layout.point) == AD_COLUMN_DATE_TIME;

    std::map<std::wstring, int> points;
    std::map<std::wstring, int> sets;
    for (const CString &label : layout.setLabels) {
        sets.emplace(std::wstring(label.GetString()), static_cast<int>(m_setLabels.size()));
        m_setLabels.push_back(label);
    }
    std::map<std::pair<int, int>, double> values; // (set, point)
    auto indexOf = [](std::map<std::wstring, int> &known, std::vector<CString> &labels,
                      const CString &label) {
        auto found =
            known.emplace(std::wstring(label.GetString()), static_cast<int>(labels.size()));
        if (found.second)
            labels.push_back(label);
        return found.first->second;
    };
    // From the first row, wherever the result's one cursor was left by its last reader (the
    // chart beside a grid, a walk to the end, a sort).
    int status = AD_ROW_NONE;
    for (rows->MoveFirst(status); status == AD_ROW_OK || status == AD_ROW_DELETED;
         rows->MoveNext(status)) {
        if (status == AD_ROW_DELETED)
            continue;
        CString pointText;
        rows->GetColumnText(layout.point, pointText);
        int point = indexOf(points, m_pointLabels, PointLabel(pointText, pointIsDate));
        auto value = [&](long column) {
            double number = 0;
            if (!column)
                return 1.0;
            return rows->GetColumnDouble(column, &number) ? number : 0.0;
        };
        if (!layout.legends.empty()) {
            CString setLabel;
            for (size_t i = 0; i < layout.legends.size(); ++i) {
                CString text;
                rows->GetColumnText(layout.legends[i], text);
                setLabel += (i ? L";" : L"") + text;
            }
            int set = indexOf(sets, m_setLabels, setLabel);
            values[{set, point}] += value(layout.values.empty() ? 0 : layout.values.front());
        } else if (layout.values.empty()) {
            values[{0, point}] += 1;
        } else {
            for (size_t i = 0; i < layout.values.size(); ++i)
                values[{static_cast<int>(i), point}] += value(layout.values[i]);
        }
        if (m_setLabels.size() * m_pointLabels.size() > kMaxValues)
            Refuse(L"it would hold more than ten million values");
    }
    if (m_pointLabels.empty())
        m_setLabels.clear();
    m_values.assign(m_setLabels.size() * m_pointLabels.size(), 0.0);
    for (const auto &entry : values)
        m_values[static_cast<size_t>(entry.first.first) * m_pointLabels.size() +
                 static_cast<size_t>(entry.first.second)] = entry.second;
    return TRUE;
}

double CPDataSet::GetValue(int set, int point) const {
    if (set < 0 || point < 0 || set >= GetSetCount() || point >= GetPointCount())
        return 0;
    return m_values[static_cast<size_t>(set) * m_pointLabels.size() + static_cast<size_t>(point)];
}

CStringArray *CPDataSet::BuildSetLabels() {
    auto *labels = new CStringArray;
    for (const CString &label : m_setLabels)
        labels->Add(label);
    return labels;
}

CStringArray *CPDataSet::BuildPointLabels() {
    auto *labels = new CStringArray;
    for (const CString &label : m_pointLabels)
        labels->Add(label);
    return labels;
}

XrtDataHandle CPDataSet::BuildXRTData() {
    XrtDataHandle data = XrtDataCreate(GetSetCount(), GetPointCount());
    for (int set = 0; set < GetSetCount(); ++set)
        for (int point = 0; point < GetPointCount(); ++point)
            XrtDataSetYElement(data, set, point, GetValue(set, point));
    return data;
}

void CPDataSet::UnBuildSetLabels(CStringArray *labels) { delete labels; }
void CPDataSet::UnBuildPointLabels(CStringArray *labels) { delete labels; }
void CPDataSet::UnBuildXRTData(XrtDataHandle data) { XrtDataDestroy(data); }
