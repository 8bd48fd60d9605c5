// CAgingResultGrid: the rows of a grid whose query is an aging chart - one row per data set and
// time period, computed by the chart data set from the chart definition and the result - which the
// grid view shows instead of the result rows.
#pragma once

#include <AdQueryDef.h>
#include <AdResultSet.h>
#include <CPDataSet.h>

class CAgingResultGrid {
public:
    CAgingResultGrid();
    virtual ~CAgingResultGrid();
    CAgingResultGrid(const CAgingResultGrid &) = delete;
    CAgingResultGrid &operator=(const CAgingResultGrid &) = delete;

    // Builds the data; FALSE after the failure was shown.
    virtual BOOL Init(AdChartDef *chart, AdResultSetPtr rows);

    int GetSetCount() const { return m_sets; }
    int GetPointCount() const { return m_points; }
    int GetRowCount() const { return m_sets * m_points; }
    const CStringArray *GetSetLabels() const { return m_pSetLabels; }
    const CStringArray *GetPointLabels() const { return m_pPointLabels; }
    XrtDataHandle GetData() const { return m_data; }

private:
    CPDataSet m_dataSet;
    XrtDataHandle m_data = nullptr;
    CStringArray *m_pSetLabels = nullptr;
    CStringArray *m_pPointLabels = nullptr;
    int m_sets = 0;
    int m_points = 0;
};
