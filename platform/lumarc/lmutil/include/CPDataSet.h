// CPDataSet: a chart's data from the aggregated rows of its query. The store groups and counts
// (distribution, trend and aging charts are computed by SQL); the data set only arranges the rows
// it is given into data sets (the legend values, "first;second" with two legend fields) and
// points (the values of the X field, or the time periods of a trend or aging chart), and hands
// them out as labels and as the chart kit's data handle. The result grid's aging rows, the chart
// windows and the automation chart manager all read their data through it.
#pragma once

#include <AdQueryDef.h>
#include <AdResultSet.h>
#include <afxcoll.h>
#include <lumarc/kits/chart_window.h>

#include <vector>

class CPDataSet {
public:
    CPDataSet();
    ~CPDataSet();
    CPDataSet(const CPDataSet &) = delete;
    CPDataSet &operator=(const CPDataSet &) = delete;

    // Reads every row of the executed result from its first row, wherever the cursor stood (the
    // cursor is left past the last row), and arranges them by the chart definition. Throws a
    // KeMsgException when the result cannot make a chart.
    BOOL Initialize(AdChartDef *chart, AdResultSetPtr rows);

    // Label arrays and the data handle, each the caller's until given back with its UnBuild.
    CStringArray *BuildSetLabels();
    CStringArray *BuildPointLabels();
    XrtDataHandle BuildXRTData();
    void UnBuildSetLabels(CStringArray *labels);
    void UnBuildPointLabels(CStringArray *labels);
    void UnBuildXRTData(XrtDataHandle data);

    int GetSetCount() const { return static_cast<int>(m_setLabels.size()); }
    int GetPointCount() const { return static_cast<int>(m_pointLabels.size()); }
    const CString &GetSetLabel(int set) const { return m_setLabels[set]; }
    const CString &GetPointLabel(int point) const { return m_pointLabels[point]; }
    // The value of a set at a point (0 where the rows had none).
    double GetValue(int set, int point) const;

private:
    std::vector<CString> m_setLabels;
    std::vector<CString> m_pointLabels;
    // m_values[set * points + point]
    std::vector<double> m_values;
};
