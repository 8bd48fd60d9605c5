// The field tree of a record type (see CPQBDEntityTree.h).
#include "CPQBDEntityTree.h"

// PLACEHOLDER: rpt-ctrl replaces these bodies.
struct CPQBDEntityTree::State {};

BEGIN_MESSAGE_MAP(CPQBDEntityTree, CTreeCtrl)
END_MESSAGE_MAP()

CPQBDEntityTree::CPQBDEntityTree(AdSessionPtr, AdQueryDefPtr) : m_state(std::make_unique<State>()) {}
CPQBDEntityTree::~CPQBDEntityTree() = default;

BOOL CPQBDEntityTree::Initialize(AdEntityDef *) { return FALSE; }
AdFieldPath *CPQBDEntityTree::CurrentSelection() { return nullptr; }
UINT CPQBDEntityTree::OnGetDlgCode() { return m_dlgCode; }
void CPQBDEntityTree::OnItemExpanding(NMHDR *, LRESULT *result) { *result = 0; }
void CPQBDEntityTree::OnDblClk(NMHDR *, LRESULT *result) { *result = 0; }
void CPQBDEntityTree::OnKeyDown(UINT, UINT, UINT) {}
