// The desktop client's chart window (CPChartObj.h).
#include "CPChartObj.h"

// PLACEHOLDER bodies: the chart object lands with the charts of the desktop client.
struct CPChartObj::Data {};

IMPLEMENT_DYNAMIC(CPChartObj, CChart2D)

CPChartObj::CPChartObj(int kind) : m_kind(kind), m_data(std::make_unique<Data>()) {}
CPChartObj::~CPChartObj() = default;
BOOL CPChartObj::ConstructChart(AdChartDef *, AdResultSetPtr, BOOL) { return FALSE; }
BOOL CPChartObj::ConstructChart(AdChartDef *, CPChartObj *) { return FALSE; }
void CPChartObj::SetChartDef(AdChartDef *) {}
BOOL CPChartObj::DrawChart(AdChartDef *, BOOL) { return FALSE; }
BOOL CPChartObj::Export(const CString &) { return FALSE; }
CString CPChartObj::ExportPath(const CString &) { return CString(); }
CString CPChartObj::PictureFolder() { return CString(); }
CString CPChartObj::GetPointLabel(int point) const { return CChart2D::GetPointLabel(point); }
CString CPChartObj::GetSetLabel(int set) const { return CChart2D::GetSetLabel(set); }
CString CPChartObj::GetNoValueString() const { return CString(); }
int CPChartObj::GetSetCount() const { return 0; }
int CPChartObj::GetPointCount() const { return 0; }
double CPChartObj::GetValue(int, int) const { return XRT_HUGE_VAL; }
BOOL CPChartObj::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    return CChart2D::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
void CPChartObj::OnPointPicked(int, int) {}
