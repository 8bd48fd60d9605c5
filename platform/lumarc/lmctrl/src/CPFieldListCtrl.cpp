// The list of chosen fields (see CPFieldListCtrl.h).
#include "CPFieldListCtrl.h"

// PLACEHOLDER: rpt-ctrl replaces these bodies.
BEGIN_MESSAGE_MAP(CPFieldListCtrl, CListCtrl)
END_MESSAGE_MAP()

CPFieldListCtrl::CPFieldListCtrl() = default;
CPFieldListCtrl::~CPFieldListCtrl() = default;

BOOL CPFieldListCtrl::Initialize() { return TRUE; }
int CPFieldListCtrl::AddFieldItem(AdFieldPath *, int, const wchar_t *, int) { return -1; }
int CPFieldListCtrl::RemoveSelected() { return 0; }
int CPFieldListCtrl::FieldExists(const wchar_t *) { return 0; }
int CPFieldListCtrl::AddField(const wchar_t *, AdFieldType_t, int, const wchar_t *) { return 0; }
int CPFieldListCtrl::RemoveField(const wchar_t *) { return 0; }
void CPFieldListCtrl::OnDblClk(NMHDR *, LRESULT *result) { *result = 0; }
