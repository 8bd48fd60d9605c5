// The record form view: its form sheet, its state and its messages (see CPFormView.h).
#include "CPFormView.h"

#include "CActionList.h"
#include "CGridView.h"
#include "CPFormDoc.h"
#include "DeskpanesIds.h"

#include <CPFormMgr.h>
#include <RFormSheet.h>

IMPLEMENT_DYNCREATE(CPFormView, CScrollView)

BEGIN_MESSAGE_MAP(CPFormView, CScrollView)
ON_WM_SETFOCUS()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_COMMAND(ID_EDIT_MODIFY_ENTITY, OnEditModifyEntity)
ON_UPDATE_COMMAND_UI(ID_EDIT_MODIFY_ENTITY, OnUpdateEditModifyEntity)
ON_COMMAND(ID_EDIT_DUPLICATE, OnEditDuplicate)
ON_UPDATE_COMMAND_UI(ID_EDIT_DUPLICATE, OnUpdateEditDuplicate)
ON_COMMAND_RANGE(kActionCommandFirst, kActionCommandLast, OnEditAction)
ON_UPDATE_COMMAND_UI_RANGE(kActionCommandFirst, kActionCommandLast, OnUpdateEditAction)
ON_COMMAND_RANGE(kMastershipCommand, kMastershipCommand, OnEditAction)
ON_UPDATE_COMMAND_UI(kMastershipCommand, OnUpdateEditAction)
ON_UPDATE_COMMAND_UI(ID_TB_CHANGE_STATE, OnUpdateTBActions)
ON_COMMAND(ID_ACTIONS_APPLY, OnActionsApply)
ON_UPDATE_COMMAND_UI(ID_ACTIONS_APPLY, OnUpdateActionsApply)
ON_COMMAND(kCommandRevertSkipAll, OnEndMultipleActions)
ON_UPDATE_COMMAND_UI(kCommandRevertSkipAll, OnUpdateEndMultipleActions)
ON_COMMAND_PEXTRA(UM_CANREVERTSKIPALL, OnCanRevertSkipAll)
ON_COMMAND(ID_VIEW_FIRST, OnViewFirst)
ON_UPDATE_COMMAND_UI(ID_VIEW_FIRST, OnUpdateViewFirst)
ON_COMMAND(ID_VIEW_LAST, OnViewLast)
ON_UPDATE_COMMAND_UI(ID_VIEW_LAST, OnUpdateViewLast)
ON_COMMAND(ID_VIEW_NEXT, OnViewNext)
ON_UPDATE_COMMAND_UI(ID_VIEW_NEXT, OnUpdateViewNext)
ON_COMMAND(ID_VIEW_PREVIOUS, OnViewPrevious)
ON_UPDATE_COMMAND_UI(ID_VIEW_PREVIOUS, OnUpdateViewPrevious)
ON_COMMAND(ID_VIEW_HISTORY, OnViewHistory)
ON_UPDATE_COMMAND_UI(ID_VIEW_HISTORY, OnUpdateViewHistory)
ON_COMMAND(ID_VIEW_DUPLICATES, OnViewDuplicates)
ON_UPDATE_COMMAND_UI(ID_VIEW_DUPLICATES, OnUpdateViewDuplicates)
ON_COMMAND(ID_VIEW_ORIGINAL, OnViewOriginal)
ON_UPDATE_COMMAND_UI(ID_VIEW_ORIGINAL, OnUpdateViewOriginal)
ON_COMMAND(ID_VIEW_PARENTLINKS, OnViewParentlinks)
ON_UPDATE_COMMAND_UI(ID_VIEW_PARENTLINKS, OnUpdateViewLinks)
ON_COMMAND(ID_VIEW_CHILDLINKS, OnViewChildlinks)
ON_UPDATE_COMMAND_UI(ID_VIEW_CHILDLINKS, OnUpdateViewLinks)
ON_COMMAND(ID_PRINT_DEFECT, OnPrintDefect)
ON_MESSAGE(UM_DOMULTIPLEACTIONS, DoMultipleActions)
ON_MESSAGE(UM_MOVETORECORD, OnMoveToRecord)
ON_MESSAGE(UM_GETCURRENTID, OnGetCurrentID)
ON_MESSAGE(UM_ISLASTSHOWN, OnIsLastShown)
ON_MESSAGE(UM_ISFIRSTSHOWN, OnIsFirstShown)
ON_MESSAGE(UM_MAKEACTIONSPOPUP, OnMakeActionsPopup)
ON_MESSAGE(UM_MAKEACTIONSPOPUPNONUM, OnMakeActionsPopupNoNum)
ON_MESSAGE(UM_MAKEACTIONSSETTONUM, OnMakeActionsSetToNum)
ON_MESSAGE(UM_SETACTIVITY, OnSetTKMActivity)
ON_MESSAGE(UM_SELECTRECORD, OnSelectRecord)
ON_MESSAGE(UM_GETSELECTEDRECORD, OnGetSelectedRecord)
ON_MESSAGE(UM_GETORIGINAL, OnGetOriginal)
ON_MESSAGE(UM_COMMITFORM, OnCommitForm)
ON_MESSAGE(UM_FORMMSG, OnFormMsg)
END_MESSAGE_MAP()

// PLACEHOLDER bodies until the view lands.
CPFormView::CPFormView() = default;
CPFormView::~CPFormView() { delete m_actionList; }
CPFormDoc *CPFormView::GetDocument() const { return static_cast<CPFormDoc *>(m_pDocument); }
BOOL CPFormView::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
BOOL CPFormView::OnCmdMsgLocal(UINT nID, INT_PTR nCode, void *pExtra,
                               AFX_CMDHANDLERINFO *pHandlerInfo) {
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
AdSessionPtr CPFormView::GetSession() {
    return GetDocument() != nullptr ? GetDocument()->GetSession() : nullptr;
}
CPFormMgr *CPFormView::GetFormMgr() {
    return GetDocument() != nullptr ? GetDocument()->GetFormMgr() : nullptr;
}
BOOL CPFormView::GetCurrentEntityInfo(CString &, CString &, CString &, const wchar_t *) {
    return FALSE;
}
int CPFormView::PromptSaveForm() { return 1; }
void CPFormView::SetLastSelectedMenu(UINT) {}
void CPFormView::SetMenuSelectionInAction(int) {}
int CPFormView::IsValidActionMenuID(UINT, UINT *) { return 0; }
CString CPFormView::GetActionDescription(UINT) { return CString(); }
void CPFormView::UpdateRowFromEntity(AdEntityPtr) {}
CString CPFormView::GetCurrentDBID() { return CString(); }
BOOL CPFormView::PreCreateWindow(CREATESTRUCT &cs) { return CScrollView::PreCreateWindow(cs); }
void CPFormView::OnInitialUpdate() {}
void CPFormView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    CScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}
void CPFormView::OnUpdate(CView *, LPARAM, CObject *) {}
void CPFormView::OnDraw(CDC *) {}
BOOL CPFormView::OnPreparePrinting(CPrintInfo *pInfo) { return DoPreparePrinting(pInfo); }
void CPFormView::OnBeginPrinting(CDC *, CPrintInfo *) {}
void CPFormView::OnEndPrinting(CDC *, CPrintInfo *) {}
int CPFormView::SetupForm() { return 0; }
void CPFormView::SetFormSize(CSize) {}
void CPFormView::ChangeState(ViewState state) { m_viewState = state; }
void CPFormView::RepaintBeam() {}
int CPFormView::OnViewRow(const wchar_t *, const wchar_t *) { return 0; }
int CPFormView::ProcessActionsPopup(int, CMenu *) { return 1; }
void CPFormView::OnSetFocus(CWnd *pOldWnd) { CScrollView::OnSetFocus(pOldWnd); }
void CPFormView::OnDestroy() { CScrollView::OnDestroy(); }
void CPFormView::OnSize(UINT nType, int cx, int cy) { CScrollView::OnSize(nType, cx, cy); }
void CPFormView::OnPaint() { CScrollView::OnPaint(); }
LRESULT CPFormView::OnCommandHelp(WPARAM, LPARAM) { return 1; }
BOOL CPFormView::OnCanRevertSkipAll(void *) { return TRUE; }
void CPFormView::OnViewFirst() {}
void CPFormView::OnViewLast() {}
void CPFormView::OnViewNext() {}
void CPFormView::OnViewPrevious() {}
void CPFormView::OnUpdateViewFirst(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnUpdateViewLast(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnUpdateViewNext(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnUpdateViewPrevious(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnViewParentlinks() {}
void CPFormView::OnViewChildlinks() {}
void CPFormView::OnUpdateViewLinks(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
void CPFormView::OnPrintDefect() {}
LRESULT CPFormView::OnMoveToRecord(WPARAM, LPARAM) { return 0; }
LRESULT CPFormView::OnGetCurrentID(WPARAM, LPARAM) { return 0; }
LRESULT CPFormView::OnIsLastShown(WPARAM, LPARAM) { return 0; }
LRESULT CPFormView::OnIsFirstShown(WPARAM, LPARAM) { return 0; }
LRESULT CPFormView::OnMakeActionsPopup(WPARAM, LPARAM) { return 1; }
LRESULT CPFormView::OnMakeActionsPopupNoNum(WPARAM, LPARAM) { return 1; }
LRESULT CPFormView::OnMakeActionsSetToNum(WPARAM, LPARAM) { return 1; }
LRESULT CPFormView::OnSetTKMActivity(WPARAM, LPARAM) { return 1; }
LRESULT CPFormView::OnSelectRecord(WPARAM, LPARAM) { return 0; }
LRESULT CPFormView::OnGetSelectedRecord(WPARAM, LPARAM) { return 0; }
LRESULT CPFormView::OnCommitForm(WPARAM, LPARAM) { return 1; }
LRESULT CPFormView::OnFormMsg(WPARAM, LPARAM) { return 0; }
