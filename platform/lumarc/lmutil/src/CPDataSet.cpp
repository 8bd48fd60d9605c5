// The chart data set (see CPDataSet.h).
#include "CPDataSet.h"

// PLACEHOLDER (trend): filled by the chart data work.
CPDataSet::CPDataSet() = default;
CPDataSet::~CPDataSet() = default;
BOOL CPDataSet::Initialize(AdChartDef *, AdResultSetPtr) { return FALSE; }
CStringArray *CPDataSet::BuildSetLabels() { return new CStringArray; }
CStringArray *CPDataSet::BuildPointLabels() { return new CStringArray; }
XrtDataHandle CPDataSet::BuildXRTData() { return XrtDataCreate(0, 0); }
void CPDataSet::UnBuildSetLabels(CStringArray *labels) { delete labels; }
void CPDataSet::UnBuildPointLabels(CStringArray *labels) { delete labels; }
void CPDataSet::UnBuildXRTData(XrtDataHandle data) { XrtDataDestroy(data); }
double CPDataSet::GetValue(int, int) const { return 0; }
