// The record form view's actions over selected rows (see CPFormView.h).
#include "CPFormView.h"

#include "CPFormDoc.h"
#include "DeskpanesIds.h"

// PLACEHOLDER bodies until the batch lands.
LRESULT CPFormView::DoMultipleActions(WPARAM, LPARAM) { return 0; }
void CPFormView::OnEndMultipleActions() {}
void CPFormView::OnUpdateEndMultipleActions(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
BOOL CPFormView::RunBatchStep() { return TRUE; }
void CPFormView::CheckForChanges() {}
int CPFormView::PreUpdateEntity() { return 1; }
void CPFormView::EndMultipleActions() {}
void CPFormView::DeleteSelection() {}
