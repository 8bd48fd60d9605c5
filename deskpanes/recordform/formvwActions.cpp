// The record form view's actions on its record and its record commands (see CPFormView.h): the
// Actions menu's items and their updates, the mastership notice, the kinds of action that need
// more than putting the record into edit (duplicate, unduplicate, record script, delete), Apply,
// and the commands that look at the record's duplicates, original and history.
#include "CPFormView.h"

#include "CActionList.h"
#include "CDupAction.h"
#include "CGridView.h"
#include "CHistoryDlg.h"
#include "CMutliEdit.h"
#include "CPFormDoc.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdEntityMgr.h>
#include <AdMessageUtil.h>
#include <AdMetadataMgr.h>
#include <AdSchema.h>
#include <AdUserDataFunctions.h>
#include <RFormProtocol.h>
#include <RFormSheet.h>

namespace {

// The first id of the modify popup's items: item 1000 + i runs action i.
constexpr UINT kModifyPopupFirst = 1000;
// The longest exception text a batch's continue question quotes.
constexpr UINT kMaxExceptionText = 4098;
// The duplicate links of a record (the platform's link type).
constexpr AdParentChildLinkType_t kDuplicateLinks = 2;
// The filter style of the duplicates query (the platform's meaning).
constexpr int kDuplicatesFilterStyle = 2;

// A string of the library's table with its one "%s" filled.
CString Formatted(UINT id, const CString &insert) {
    CString pattern, text;
    pattern.LoadString(id);
    text.Format(pattern, insert.GetString());
    return text;
}

// The pattern needs two string placeholders, filled in argument order: the mastership notice
// passes the master site's name first and the local site's second.
CString Formatted(UINT id, const CString &first, const CString &second) {
    CString pattern, text;
    pattern.LoadString(id);
    text.Format(pattern, first.GetString(), second.GetString());
    return text;
}

// The record travels as a bare pointer inside the message. That works because SendMessage returns
// only after the sheet has handled it, while the parameter still holds the record; a posted
// message would outlive it. Without a sheet window the answer is 0 and nothing is sent.
LRESULT SendToSheet(RFormSheet *sheet, WPARAM code, AdEntityPtr record) {
    if (sheet == nullptr || sheet->GetSafeHwnd() == nullptr)
        return 0;
    return sheet->SendMessage(lumarc::rform::kFormCmd, code,
                              reinterpret_cast<LPARAM>(record.get()));
}

} // namespace

// Sends a bare notification to the application object, with no data and the result ignored. The
// commands that start or delete something call it first, ahead of their own work on the record.
void CPFormView::BeforeDbAccess() {
    if (CWinApp *app = AfxGetApp())
        app->OnCmdMsg(UM_BEFOREDBACCESS, 0, nullptr, nullptr);
}

// ---- the action commands ----

void CPFormView::OnEditAction(UINT nID) {
    BeforeDbAccess();
    // Handled ahead of the flag resets and the state check below, so the notice can be shown while
    // a record is in edit and leaves a running batch's flags alone.
    if (nID == kMastershipCommand) {
        // The notice names the site that masters the record the list was last filled for; a
        // list without such a record never shows the notice, so its absence is a fault here.
        AdEntityPtr record = m_actionList != nullptr ? m_actionList->GetEntity() : nullptr;
        if (!record)
            AdThrowMsgExcept(AdGetBadValue0MsgID(), L"ptrEntity != 0", L"formvw", __LINE__);
        AdSessionPtr session = record->GetSession();
        AdReplica *local = session ? session->GetLocalReplica() : nullptr;
        if (local == nullptr)
            AdThrowMsgExcept(AdGetBadValue0MsgID(), L"pLocalReplica != 0", L"formvw", __LINE__);
        AdReplica *master = record->GetMastership();
        if (master == nullptr)
            AdThrowMsgExcept(AdGetBadValue0MsgID(), L"pMasterReplica != 0", L"formvw", __LINE__);
        AfxMessageBox(Formatted(IDS_EDIT_NOT_MASTERED, master->GetName(), local->GetName()),
                      MB_OK | MB_ICONINFORMATION);
        return;
    }

    // A single-record action runs with all three flags at 0. EditEntity's failure path depends on
    // this: with m_propagate at 0 it reports the exception instead of asking whether to continue a
    // batch.
    m_snapshotPending = 0;
    m_propagate = 0;
    m_autoCommit = 0;
    if (m_actionList == nullptr || m_actionList->IsEmpty() || m_viewState != Showing)
        return;
    CPFormDoc *document = GetDocument();
    if (document == nullptr)
        return;
    if (!document->OKtoModify(nullptr)) {
        // OKtoModify brought the other window forward; this one is where the person was.
        AfxMessageBox(IDS_RECORD_ACTIVE_ELSEWHERE, MB_OK);
        if (CFrameWnd *frame = GetParentFrame())
            frame->ActivateFrame();
        return;
    }
    // Command ids are offsets into the action list: kActionCommandFirst + 3 runs action 3. An
    // index without an action gives null and the command ends quietly.
    AdActionDef *action = m_actionList->GetActionDef(static_cast<long>(nID - kActionCommandFirst));
    if (action == nullptr)
        return;
    SetStatusText(Formatted(IDS_ACTION_EXECUTING, action->GetLabel()));
    const AdActionType_t kind = action->GetType();
    // Asked before the selection is read, so one answer here covers a single record as well as a
    // whole selection.
    if (kind == AD_ACTION_KIND_DELETE &&
        AfxMessageBox(IDS_CONFIRM_DELETE, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    // Emptied first, since the call below fills it with the selected rows. DoMultipleActions and
    // DeleteSelection then consume it from the front, so a leftover row would be acted on again.
    m_selectedRows.RemoveAll();
    if (m_gridView != nullptr && m_gridView->IsMultipleSelection(&m_selectedRows)) {
        if (kind == AD_ACTION_KIND_DELETE) {
            // Must be set before the call: DeleteEntity looks at m_batchAction, not at its
            // argument, to choose between the selected rows and the single record.
            m_batchAction = action;
            DeleteEntity(action);
            return;
        }
        // A script gets no question. EditEntity answers 0 for it, so RunBatchStep moves on without
        // reaching PreUpdateEntity; what counts here is m_propagate, which sets the session's
        // batch value and turns a failure into the continue question.
        if (kind == AD_ACTION_KIND_RECORD_SCRIPT) {
            m_snapshotPending = 1;
            m_propagate = 1;
            m_autoCommit = 1;
        } else if (kind != AD_ACTION_KIND_DUPLICATE) {
            // Duplicate stays out of this branch with its flags at 0: each row opens its own
            // dialog for an original, and nothing is carried from the first record to the rest.
            CMutliEdit question(this, kind);
            if (question.DoModal() != IDOK)
                return;
            // Marks the first record as the one to learn from: PreUpdateEntity stores its field
            // values before the edit, and CheckForChanges later reduces them to what changed and
            // clears the flag.
            m_snapshotPending = 1;
            // Go by the values here, not the member names: m_applyToRest at 0 turns carrying over
            // on, and a nonzero m_seeEveryRecord turns automatic commit on. Values 0 and 1
            // therefore give m_propagate 1 and m_autoCommit 1; PreUpdateEntity ignores the second
            // flag when the first is 0.
            m_propagate = question.m_applyToRest == 0 ? 1 : 0;
            m_autoCommit = question.m_seeEveryRecord;
        }
        // Set after the question, so cancelling it leaves no batch behind. DoMultipleActions
        // returns once a row has been shown or handled, and posted messages bring on the rows
        // after it.
        m_batchAction = action;
        DoMultipleActions();
        return;
    }

    if (kind == AD_ACTION_KIND_DELETE) {
        DeleteEntity(action);
        return;
    }
    // A 0 means nothing is left to edit: the action was cancelled, failed, or finished by itself,
    // as a script does.
    if (!EditEntity(action))
        return;
    AdEntityPtr record = document->GetEntity();
    SendToSheet(m_formSheet, lumarc::rform::kFormShow, record);
    // The sheet has to show the record before it is told to start editing it. A record the action
    // did not leave editable is just shown, and the view keeps its state.
    if (record && record->IsEditable()) {
        SendToSheet(m_formSheet, lumarc::rform::kFormStartEdit, record);
        ChangeState(Editing);
    }
    RepaintBeam();
}

// Runs one action on the document's record and answers whether the person still has to work on it:
// 1 leaves it in the form, 0 means done, cancelled or failed. OnEditAction stops on 0, while
// RunBatchStep takes 0 as the cue to ask for the next row.
int CPFormView::EditEntity(AdActionDef *action) {
    CWaitCursor wait;
    BeforeDbAccess();
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = document != nullptr ? document->GetEntity() : nullptr;
    if (!record || action == nullptr)
        return 0;
    AdSessionPtr session = GetSession();
    try {
        switch (action->GetType()) {
        case AD_ACTION_KIND_DUPLICATE: {
            CDupAction dialog(document, record, this);
            // OK without a chosen original counts as a cancel, so the record is not touched.
            if (dialog.DoModal() != IDOK || !dialog.m_original)
                return 0;
            MarkEntityAsDuplicate(session, record, dialog.m_original, action, 0);
            // With m_allowUpdate at 0 the mark is committed at once. Success returns 0, so the
            // caller does not start an edit; a refusal falls through to 1.
            if (dialog.m_allowUpdate == 0 && record->IsEditable()) {
                // A refused validation or commit is not shown here: the record stays in edit in
                // the form, which shows why.
                CString error = record->Validate();
                // Commit runs only after an empty validation text, so the variable ends up with
                // the first refusal of the two, or empty when both went through.
                if (error.IsEmpty())
                    error = record->Commit();
                SendToSheet(m_formSheet, lumarc::rform::kFormShow, record);
                if (error.IsEmpty())
                    return 0;
            }
            return 1;
        }
        case AD_ACTION_KIND_UNDUPLICATE:
            UnmarkEntityAsDuplicate(session, record, action);
            return 1;
        case AD_ACTION_KIND_RECORD_SCRIPT: {
            CString message, error;
            FireRecordHookAlias(session, record, action, message, error);
            if (m_formSheet != nullptr && m_formSheet->GetSafeHwnd() != nullptr)
                m_formSheet->RefreshCurrentPageOnly();
            // An error outweighs a message the script returned before it failed.
            CString status;
            if (!error.IsEmpty()) {
                status = Formatted(IDS_ACTION_ERROR, action->GetLabel());
                SetStatusText(status);
                AfxMessageBox(error, MB_OK);
            } else if (!message.IsEmpty()) {
                status = Formatted(IDS_ACTION_MESSAGE, action->GetLabel());
                SetStatusText(status);
                AfxMessageBox(message, MB_OK);
            } else {
                SetStatusText(Formatted(IDS_ACTION_COMPLETED, action->GetLabel()));
            }
            return 0;
        }
        // Kinds without a case of their own, modify and change of state among them, go into edit
        // here. The leading :: is required because this method hides the free function of the same
        // name.
        default:
            ::EditEntity(session, record, action);
            return 1;
        }
    } catch (CException *failure) {
        // Whatever the action changed before it failed is dropped, so the form shows the
        // stored record.
        DeskpanesSilent<int>([&] {
            record->Reload();
            return 0;
        });
        // While changes are being carried over, one failing record need not stop the others, so
        // the person decides. Otherwise the exception is simply reported.
        if (m_propagate) {
            // Zeroed so that an exception that supplies no text leaves an empty string in front of
            // the question. The extra element is room for the terminator.
            TCHAR text[kMaxExceptionText + 1] = {0};
            failure->GetErrorMessage(text, kMaxExceptionText + 1);
            // An MFC exception caught by pointer has to be released by its handler; the text has
            // been copied by now.
            failure->Delete();
            CString next;
            next.LoadString(IDS_ASK_CONTINUE);
            // No clears m_batchAction through OnEndMultipleActions, and RunBatchStep tests that
            // pointer before posting for another row. Yes leaves it set, so the batch goes on.
            if (AfxMessageBox(CString(text) + next, MB_YESNO | MB_ICONQUESTION) == IDNO)
                OnEndMultipleActions();
        } else {
            deskpanes::ReportCaught(failure);
        }
        return 0;
    }
}

// Deletes either the selected rows or the current record. During a delete batch DeleteSelection
// does all the work with m_batchAction, and the argument goes unused.
void CPFormView::DeleteEntity(AdActionDef *action) {
    BeforeDbAccess();
    if (m_batchAction != nullptr && m_batchAction->GetType() == AD_ACTION_KIND_DELETE) {
        DeleteSelection();
        return;
    }
    CPFormDoc *document = GetDocument();
    if (m_gridView == nullptr || document == nullptr || m_viewState == Editing)
        return;
    ROWCOL row = 0, col = 0;
    if (!m_gridView->GetCurrentCell(row, col))
        row = m_gridView->GetCurrentRow();
    // A copy taken before the delete, so that the result set is marked with the same id even if
    // the document's own string changes meanwhile.
    const CString dbid = document->GetDBID();
    if (!document->DeleteEntity(action, dbid))
        return;
    if (AdResultSetPtr rows = document->GetResultSet())
        rows->MarkDeleted(_wtol(dbid));
    // Row 0 is the grid's header and also the starting value when no current cell is found, so
    // there is no record row to redraw.
    if (row > 0)
        m_gridView->RedrawRowCol(CGXRange().SetRows(row));
}

// Runs a modify action: with several in the list the person picks one from a popup at the cursor,
// with one it runs directly. Both ways end in OnEditAction, which makes the real checks.
void CPFormView::OnEditModifyEntity() {
    BeforeDbAccess();
    if (m_actionList == nullptr)
        return;
    CMenu popup;
    if (!popup.CreatePopupMenu())
        return;
    int items = 0;
    if (AdActionDefSetPtr actions = m_actionList->ActionDefs()) {
        const int count = actions->GetLength();
        for (int i = 0; i < count; ++i) {
            AdActionDef *action = actions->GetItem(i);
            if (action != nullptr && action->GetType() == AD_ACTION_KIND_MODIFY) {
                // The id keeps the action's index in the whole list, not its place in the popup.
                // Modify actions at 2 and 5 become items 1002 and 1005, and choosing 1005 runs
                // kActionCommandFirst + 5.
                popup.AppendMenu(MF_STRING, kModifyPopupFirst + i, action->GetName());
                ++items;
            }
        }
    }
    if (items > 1) {
        CPoint at;
        ::GetCursorPos(&at);
        // TPM_RETURNCMD makes the call return the chosen id instead of sending it as a command. A
        // dismissed menu returns 0, which the test below filters out.
        const UINT chosen =
            popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, this);
        if (chosen >= kModifyPopupFirst)
            OnEditAction(chosen - kModifyPopupFirst + kActionCommandFirst);
        return;
    }
    if (m_viewState != Showing)
        return;
    // Index 0 is a valid action; a negative index means the list has none of this kind.
    const int first = m_actionList->GetActionIndex(AD_ACTION_KIND_MODIFY);
    if (first >= 0)
        OnEditAction(kActionCommandFirst + first);
}

void CPFormView::OnEditDuplicate() {
    if (m_actionList == nullptr || m_viewState != Showing)
        return;
    const int first = m_actionList->GetActionIndex(AD_ACTION_KIND_DUPLICATE);
    if (first >= 0)
        OnEditAction(kActionCommandFirst + first);
}

// Tests no state itself: OnUpdateActionsApply is what greys the command when there is nothing to
// apply.
void CPFormView::OnActionsApply() {
    CPFormDoc *document = GetDocument();
    if (document != nullptr)
        SendToSheet(m_formSheet, lumarc::rform::kFormApply, document->GetEntity());
}

// ---- the action commands' updates ----

void CPFormView::RefreshActionList() {
    CPFormDoc *document = GetDocument();
    if (m_actionList == nullptr || document == nullptr)
        return;
    AdEntityPtr record = document->GetEntity();
    // Several selected rows need the list of all actions, a single record the legal ones. The list
    // is refilled only when it does not already hold the needed kind, which keeps repeated command
    // updates cheap.
    if (m_gridView != nullptr && m_gridView->IsMultipleSelection(nullptr)) {
        if (!m_actionList->IsThisInList(CActionList::AllActions))
            m_actionList->UpdateList(record, 1);
    } else if (!m_actionList->IsThisInList(CActionList::LegalActions)) {
        m_actionList->UpdateList(record, 0);
    }
}

void CPFormView::OnUpdateEditAction(CCmdUI *pCmdUI) {
    if (m_actionList == nullptr) {
        pCmdUI->Enable(FALSE);
        return;
    }
    // Tested before the view state, so with an empty list a button stays enabled even during an
    // edit.
    if (m_actionList->IsEmpty()) {
        // A menu keeps the placeholder as the rebuild left it (greyed); a button or a
        // command's check stays usable, and the command then finds nothing to run.
        m_actionList->UpdateMenu(pCmdUI, nullptr);
        if (pCmdUI->m_pMenu == nullptr)
            pCmdUI->Enable(TRUE);
        return;
    }
    if (m_viewState != Showing) {
        pCmdUI->Enable(FALSE);
        return;
    }
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = document != nullptr ? document->GetEntity() : nullptr;
    const BOOL several = m_gridView != nullptr && m_gridView->IsMultipleSelection(nullptr);
    // Refilled on each call, unlike in RefreshActionList, because the menu items are about to be
    // rebuilt from it. For several rows no single record is handed on, hence the null below.
    m_actionList->UpdateList(record, several ? 1 : 0);
    if (m_formSheet != nullptr && m_formSheet->GetSafeHwnd() != nullptr)
        m_actionList->UpdateMenu(pCmdUI, several ? nullptr : record);
    // The rebuilt items carry their own state (the rebuild says so through the CCmdUI); the
    // index it leaves is on the last of them, which must not be greyed on their behalf.
    if (pCmdUI->m_pMenu == nullptr)
        pCmdUI->Enable(!m_actionList->IsEmpty());
    else if (!pCmdUI->m_bEnableChanged)
        pCmdUI->Enable(FALSE);
}

void CPFormView::OnUpdateEditModifyEntity(CCmdUI *pCmdUI) {
    // The index lookup below reads whatever the list holds, so the list must first match the
    // current selection.
    RefreshActionList();
    pCmdUI->Enable(m_formSheet != nullptr && m_viewState == Showing && m_actionList != nullptr &&
                   m_actionList->GetActionIndex(AD_ACTION_KIND_MODIFY) >= 0);
}

void CPFormView::OnUpdateEditDuplicate(CCmdUI *pCmdUI) {
    RefreshActionList();
    pCmdUI->Enable(m_viewState == Showing && m_actionList != nullptr &&
                   m_actionList->GetActionIndex(AD_ACTION_KIND_DUPLICATE) >= 0);
}

// Follows change-of-state actions alone: a record whose list offers just modify or delete leaves
// this greyed.
void CPFormView::OnUpdateTBActions(CCmdUI *pCmdUI) {
    RefreshActionList();
    pCmdUI->Enable(m_viewState == Showing && m_actionList != nullptr &&
                   m_actionList->GetActionIndex(AD_ACTION_KIND_CHANGE_STATE) >= 0);
}

// A running batch is enough by itself, whatever state the view is in.
void CPFormView::OnUpdateActionsApply(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_formSheet != nullptr && (m_batchAction != nullptr || m_viewState == Editing));
}

// ---- the record commands ----

void CPFormView::OnViewDuplicates() {
    CPFormDoc *document = GetDocument();
    if (document == nullptr)
        return;
    AdSessionPtr session = GetSession();
    AdEntityPtr record = document->GetEntity();
    if (!session || !record)
        return;
    DeskpanesReported<int>([&] {
        // The record's duplicates are its child links of this type. With none, the person is told
        // and no query is built.
        AdLinkSetPtr links = AdLinkMgr::Get(session)->GetChildLinks(record, kDuplicateLinks);
        if (!links || links->GetLength() == 0) {
            AfxMessageBox(IDS_NO_DUPLICATES, MB_OK);
            return 0;
        }
        CUtils utils(session);
        AdQueryDefPtr query =
            utils.BuildQueryDef(0, 0, document->GetEntityDef(), document->GetQueryDef());
        if (!query)
            return 0;
        query->SetFilterStyle(kDuplicatesFilterStyle);
        const int count = links->GetLength();
        for (int i = 0; i < count; ++i) {
            // Links carry database ids while the filter compares the ID field, so each is
            // converted first. Three links add three values to the filter; a null link is skipped.
            if (AdLink *link = links->GetItem(i))
                utils.AddToFilter(query, L"ID",
                                  AdMetadataMgr::DbIdToStringId(session, link->GetChildEntityId()));
        }
        const CString name = Formatted(IDS_DUPLICATES_OF, document->GetCurrentID());
        // The receiver gets the address of the local query pointer and the local name's buffer.
        // Both end with this block, so it must take its own hold or copy before returning.
        if (CCmdTarget *item = document->GetTreeQuery())
            item->OnCmdMsg(UM_RUNTEMPQUERY, reinterpret_cast<INT_PTR>(&query),
                           const_cast<wchar_t *>(name.GetString()), nullptr);
        return 0;
    });
}

void CPFormView::OnViewOriginal() {
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = document != nullptr ? document->GetEntity() : nullptr;
    if (!record || !record->IsDuplicate())
        return;
    // The original is opened under this record's own type, so the two are taken to share one.
    // Focus moves only if the form was displayed.
    if (document->DisplayForm(record->GetOriginalId(), record->GetEntityDef()->GetName(), 0))
        SetFocus();
}

void CPFormView::OnViewHistory() {
    CPFormDoc *document = GetDocument();
    if (document == nullptr)
        return;
    CHistoryDlg dialog(nullptr);
    // The dialog needs its record before DoModal starts it.
    dialog.SetEntity(document->GetEntity());
    dialog.DoModal();
}

// Answers a message whose lParam points to the sender's string. The string is written only when
// the answer is 1, and the pointer must stay valid meanwhile, so the message has to be sent, not
// posted.
LRESULT CPFormView::OnGetOriginal(WPARAM, LPARAM lParam) {
    auto *original = reinterpret_cast<CString *>(lParam);
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = document != nullptr ? document->GetEntity() : nullptr;
    if (original == nullptr || !record || !record->IsDuplicate())
        return 0;
    *original = record->GetOriginalId();
    return 1;
}

// Enabled for a record with an id, without looking for links; OnViewDuplicates does that lookup
// and says so when there are none.
void CPFormView::OnUpdateViewDuplicates(CCmdUI *pCmdUI) {
    CPFormDoc *document = GetDocument();
    pCmdUI->Enable(document != nullptr && !document->GetCurrentID().IsEmpty());
}

void CPFormView::OnUpdateViewOriginal(CCmdUI *pCmdUI) {
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = document != nullptr ? document->GetEntity() : nullptr;
    pCmdUI->Enable(record && record->IsDuplicate());
}

// Looking at history changes nothing in the view, so it is allowed during an edit too, unlike the
// action commands.
void CPFormView::OnUpdateViewHistory(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_viewState == Showing || m_viewState == Editing);
}
