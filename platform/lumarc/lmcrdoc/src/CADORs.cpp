// The record source of a report (see CADORs.h).
#include "CADORs.h"

#include "CReportFormat.h"

// PLACEHOLDER: rpt-source replaces these bodies.
struct CADORs::State {};

CADORs::CADORs() : m_state(std::make_unique<State>()) {}
CADORs::~CADORs() = default;

IDispatch *CADORs::GetDispatch() { return nullptr; }
AdResultSetPtr CADORs::GetResultSet() const { return AdResultSetPtr(); }
int CADORs::GetFieldCount() const { return 0; }
CString CADORs::GetFieldName(int) const { return CString(); }
AdFieldType_t CADORs::GetFieldType(int) const { return AD_FIELD_TEXT; }
BOOL CADORs::NextRow() { return FALSE; }
CString CADORs::GetValue(int) const { return CString(); }

CADORs *CreateADORsFromQueryDef(AdQueryDefPtr, CReportFormat *, int, int) { return nullptr; }
