// The aging grid's rows (see CAgingResultGrid.h): the chart data set arranges the aggregated rows
// into sets and points; the grid reads its labels and counts from what the data set built.
#include "CAgingResultGrid.h"

#include "DeskpanesReport.h"

CAgingResultGrid::CAgingResultGrid() = default;

CAgingResultGrid::~CAgingResultGrid() {
    if (m_pSetLabels != nullptr)
        m_dataSet.UnBuildSetLabels(m_pSetLabels);
    if (m_pPointLabels != nullptr)
        m_dataSet.UnBuildPointLabels(m_pPointLabels);
    if (m_data != nullptr)
        m_dataSet.UnBuildXRTData(m_data);
}

BOOL CAgingResultGrid::Init(AdChartDef *chart, AdResultSetPtr rows) {
    return DeskpanesReported<BOOL>([&] {
        if (!m_dataSet.Initialize(chart, rows))
            return FALSE;
        m_pSetLabels = m_dataSet.BuildSetLabels();
        m_pPointLabels = m_dataSet.BuildPointLabels();
        m_data = m_dataSet.BuildXRTData();
        if (m_pSetLabels == nullptr || m_pPointLabels == nullptr || m_data == nullptr)
            return FALSE;
        m_sets = XrtDataGetNSets(m_data);
        m_points = m_sets > 0 ? XrtDataGetNPoints(m_data, 0) : 0;
        return TRUE;
    });
}
