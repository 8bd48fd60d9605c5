// The record form view's actions on its record and its record commands (see CPFormView.h).
#include "CPFormView.h"

#include "CActionList.h"
#include "CPFormDoc.h"
#include "DeskpanesIds.h"

void CPFormView::BeforeDbAccess() {
    if (CWinApp *app = AfxGetApp())
        app->OnCmdMsg(UM_BEFOREDBACCESS, 0, nullptr, nullptr);
}

// PLACEHOLDER bodies until the actions land.
void CPFormView::OnEditAction(UINT) {}
void CPFormView::OnUpdateEditAction(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnEditModifyEntity() {}
void CPFormView::OnUpdateEditModifyEntity(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnEditDuplicate() {}
void CPFormView::OnUpdateEditDuplicate(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnUpdateTBActions(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnActionsApply() {}
void CPFormView::OnUpdateActionsApply(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnViewDuplicates() {}
void CPFormView::OnUpdateViewDuplicates(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnViewOriginal() {}
void CPFormView::OnUpdateViewOriginal(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnViewHistory() {}
void CPFormView::OnUpdateViewHistory(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
LRESULT CPFormView::OnGetOriginal(WPARAM, LPARAM) { return 0; }
void CPFormView::RefreshActionList() {}
int CPFormView::EditEntity(AdActionDef *) { return 0; }
void CPFormView::DeleteEntity(AdActionDef *) {}
