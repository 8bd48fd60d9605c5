// CPFormView: the record form's view of a record-form document, beside the result grid in one
// frame. It shows the document's record in a form sheet made by the host's form manager (one
// sheet per record type, kept for the view's life), tracks whether a record is shown or edited,
// relays the sheet's notifications, moves through the result rows, answers the host's and the
// grid's questions about the record, routes commands between itself and the grid view, offers
// the record's actions (Actions menu and popup), runs them on the record or, while several rows
// are selected, over every selected row (the batch).
//
// Sources: formvw.cpp (the view, its sheet and its messages), formvwActions.cpp (the record's
// actions and the record commands), formvwBatch.cpp (actions over selected rows).
#pragma once

#include "DeskpanesApi.h"

#include <AdActionDef.h>
#include <AdEntity.h>
#include <AdSession.h>
#include <afxcoll.h>
#include <afxwin.h>

class CActionList;
class CGridView;
class CPFormDoc;
class CPFormMgr;
class RFormSheet;

// The request UM_SETACTIVITY carries to the view: two texts for the grid (either may be null).
struct FormActivity {
    const wchar_t *first;
    const wchar_t *second;
};

// The request UM_SELECTRECORD carries to the view: the key field (may be null) and its value.
struct FormSelectRecord {
    const wchar_t *field;
    const wchar_t *value;
};

class DESKPANES_API CPFormView : public CScrollView {
    DECLARE_DYNCREATE(CPFormView)
    // The document tells its form view of a record loaded or deleted through OnUpdate directly.
    friend class CPFormDoc;

public:
    // 0 no record shown in a form, 1 a record is shown, 2 the record is being edited.
    enum ViewState { NoForm = 0, Showing = 1, Editing = 2 };

    CPFormView();
    ~CPFormView() override;

    ViewState GetViewState() const { return m_viewState; }
    CPFormDoc *GetDocument() const;
    // The form sheet shown now (null before the first form or after a failure).
    RFormSheet *GetFormSheet() const { return m_formSheet; }
    CActionList *GetActionList() const { return m_actionList; }
    CGridView *GetGridView() const { return m_gridView; }

    // The first handler of the routing: the view's own map, then, while the frame shows the
    // grid's tab, the grid view's.
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;
    // The view's own command handling, without passing the command on (the grid view offers
    // unhandled commands to the form through it).
    BOOL OnCmdMsgLocal(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo);

    virtual AdSessionPtr GetSession();
    virtual CPFormMgr *GetFormMgr();

    // Names the record shown: its type, the key field (the preferred one, else "id", else
    // "dbid") and its value; FALSE when no record is shown or the key cannot be read.
    BOOL GetCurrentEntityInfo(CString &entityDefName, CString &keyField, CString &keyValue,
                              const wchar_t *preferred);
    // Asks whether the edit is to be saved (1825, Yes/No/Cancel); 0 when the person cancels (or
    // a refused save keeps the edit), 1 otherwise.
    int PromptSaveForm();

    // The host's menu tracking, passed to the form sheet.
    void SetLastSelectedMenu(UINT id);
    void SetMenuSelectionInAction(int inAction);
    int IsValidActionMenuID(UINT id, UINT *valid);
    CString GetActionDescription(UINT id);

    // Rewrites the record's row of the grid (null: the document's record).
    void UpdateRowFromEntity(AdEntityPtr record);
    // The "dbid" of the record in the form sheet; empty without a sheet.
    CString GetCurrentDBID();

protected:
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) override;
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;
    void OnDraw(CDC *pDC) override;
    BOOL OnPreparePrinting(CPrintInfo *pInfo) override;
    void OnBeginPrinting(CDC *pDC, CPrintInfo *pInfo) override;
    void OnEndPrinting(CDC *pDC, CPrintInfo *pInfo) override;

    // ---- formvw.cpp: the sheet, the state and the messages ----
    int SetupForm();
    void SetFormSize(CSize size);
    void ChangeState(ViewState state);
    // Repaints the sheet's inner window when it has one.
    void RepaintBeam();
    // Shows a record typed by the person; 1 when shown.
    int OnViewRow(const wchar_t *id, const wchar_t *field);
    int ProcessActionsPopup(int withModify, CMenu *popup);
    // Added for the view's own steps: shows the record just loaded (hint 0x20); sends the sheet
    // the document's record (2025/113); tells the other windows of the record that it was saved
    // or reverted (hint 0x10), rewriting its grid row when asked; closes the record-form window;
    // the common end of a finished edit (the batch goes on, else the record is shown in state
    // 1); asks 1825 with the record's key.
    void ShowLoadedRecord();
    void ShowDocumentRecord();
    void TellRecordChanged(bool rewriteRow);
    void CloseFrame();
    void ReturnToShowing(bool snapshotAgain);
    int AskSaveChanges(UINT buttons);

    afx_msg void OnSetFocus(CWnd *pOldWnd);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnCanRevertSkipAll(void *extra);
    afx_msg void OnViewFirst();
    afx_msg void OnViewLast();
    afx_msg void OnViewNext();
    afx_msg void OnViewPrevious();
    afx_msg void OnUpdateViewFirst(CCmdUI *pCmdUI);
    afx_msg void OnUpdateViewLast(CCmdUI *pCmdUI);
    afx_msg void OnUpdateViewNext(CCmdUI *pCmdUI);
    afx_msg void OnUpdateViewPrevious(CCmdUI *pCmdUI);
    afx_msg void OnViewParentlinks();
    afx_msg void OnViewChildlinks();
    afx_msg void OnUpdateViewLinks(CCmdUI *pCmdUI);
    afx_msg void OnPrintDefect();
    afx_msg LRESULT OnMoveToRecord(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCurrentID(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIsLastShown(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIsFirstShown(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMakeActionsPopup(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMakeActionsPopupNoNum(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMakeActionsSetToNum(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetTKMActivity(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSelectRecord(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetSelectedRecord(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCommitForm(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFormMsg(WPARAM wParam, LPARAM lParam);

    // ---- formvwActions.cpp: the record's actions and the record commands ----
    afx_msg void OnEditAction(UINT nID);
    afx_msg void OnUpdateEditAction(CCmdUI *pCmdUI);
    afx_msg void OnEditModifyEntity();
    afx_msg void OnUpdateEditModifyEntity(CCmdUI *pCmdUI);
    afx_msg void OnEditDuplicate();
    afx_msg void OnUpdateEditDuplicate(CCmdUI *pCmdUI);
    afx_msg void OnUpdateTBActions(CCmdUI *pCmdUI);
    afx_msg void OnActionsApply();
    afx_msg void OnUpdateActionsApply(CCmdUI *pCmdUI);
    afx_msg void OnViewDuplicates();
    afx_msg void OnUpdateViewDuplicates(CCmdUI *pCmdUI);
    afx_msg void OnViewOriginal();
    afx_msg void OnUpdateViewOriginal(CCmdUI *pCmdUI);
    afx_msg void OnViewHistory();
    afx_msg void OnUpdateViewHistory(CCmdUI *pCmdUI);
    afx_msg LRESULT OnGetOriginal(WPARAM wParam, LPARAM lParam);
    // Refills the action list for a command's enabled state: every action of the type while
    // several rows are selected, else the legal ones (only when it holds something else).
    void RefreshActionList();
    // Non-zero when the record is to be shown for editing after `action`.
    int EditEntity(AdActionDef *action);
    // Deletes the record (or, while a batch is pending, every selected row).
    void DeleteEntity(AdActionDef *action);
    // Tells the host application that database work follows (UM_BEFOREDBACCESS).
    void BeforeDbAccess();

    // ---- formvwBatch.cpp: actions over selected rows ----
    afx_msg LRESULT DoMultipleActions(WPARAM wParam = 0, LPARAM lParam = 0);
    afx_msg void OnEndMultipleActions();
    afx_msg void OnUpdateEndMultipleActions(CCmdUI *pCmdUI);
    // The steps of a batch for the record just loaded (hint 0x20): FALSE when the record is
    // finished and the next one has been asked for.
    BOOL RunBatchStep();
    void CheckForChanges();
    int PreUpdateEntity();
    void EndMultipleActions();
    void DeleteSelection();

    CGridView *m_gridView = nullptr;
    RFormSheet *m_formSheet = nullptr;
    CActionList *m_actionList = nullptr;
    ViewState m_viewState = NoForm;
    CBrush m_showBrush;
    CBrush m_editBrush;
    CRect m_formRect;
    // The batch.
    AdActionDef *m_batchAction = nullptr;
    CDWordArray m_selectedRows;
    int m_snapshotPending = 0;
    CMapStringToString m_changes;
    int m_propagate = 0;
    int m_autoCommit = 0;
    CMapStringToString m_listRemovals;
    CMapStringToString m_listAdditions;
    // Added for the batch: the database id posted to the grid with UM_FORMSETID when a batch
    // ends. A posted pointer must stay valid until the grid reads it, so it points here (a fixed
    // buffer that no later id moves) and never into the document's string.
    static constexpr int kPostedIdCapacity = 32;
    wchar_t m_postedFormId[kPostedIdCapacity] = {};
    // Record type name -> the form sheet made for it.
    CMapStringToOb m_formCache;

    DECLARE_MESSAGE_MAP()
};

// Shows the text in the host's status line (see StatusText.h).
#include "StatusText.h"
