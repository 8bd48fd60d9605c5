// CPFormView: the record form's view of a record-form document. The result grid asks it for its
// state and its record, lets it save an edit before moving away, and offers it the commands the
// grid does not handle. Until the record form lands, the view shows no form (state 0) and the
// desktop host's test double stands in for it.
#pragma once

#include "DeskpanesApi.h"

#include <afxwin.h>

class DESKPANES_API CPFormView : public CView {
    DECLARE_DYNCREATE(CPFormView)

public:
    // 1 a record is shown, 2 a record is being edited, anything else: no form for the type.
    enum ViewState { NoForm = 0, Showing = 1, Editing = 2 };

    CPFormView();
    ~CPFormView() override;

    virtual ViewState GetViewState();
    // The view's own command handling, without passing the command on.
    BOOL OnCmdMsgLocal(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo);
    // Names the record shown: its type, the key field (the preferred one, else "id", else
    // "dbid") and its value; FALSE when no record is shown.
    virtual BOOL GetCurrentEntityInfo(CString &entityDefName, CString &keyField, CString &keyValue,
                                      const wchar_t *preferred);
    // Asks to save or discard an edit; FALSE when the person cancels.
    virtual BOOL PromptSaveForm();

protected:
    void OnDraw(CDC *pDC) override;
};
