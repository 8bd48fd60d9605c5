// The record form view: its form sheet, its state and its messages (see CPFormView.h).
#include "CPFormView.h"

#include "CActionList.h"
#include "CGridView.h"
#include "CPFormDoc.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "LMPrintDefect.h"
#include "WorkspaceImages.h"

#include <AdMetadataFunctions.h>
#include <CPFormMgr.h>
#include <LMHelp.h>
#include <LMToolHelpDlg.h>
#include <RFormSheet.h>
#include <lumarc/mfc/wait_cursor.h>

// Shows the document's current record in a form sheet, a child window of this scroll view, and
// keeps that sheet, the grid and the action list in step. Document updates enter through OnUpdate,
// which picks a sheet with SetupForm and shows the record in it; the sheet reports saves, reverts
// and closing back through OnFormMsg. m_viewState says whether the record is shown, edited or
// without a form, and it gates moving through the result. While m_batchAction is set, a finished
// record leads to a posted UM_DOMULTIPLEACTIONS instead of a return to plain showing.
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

namespace {

using lumarc::rform::kFormCmd;

constexpr const wchar_t *kDefaultHelpTopic = L"lm_native_client/default_topic.htm";
// The size the frame is asked for while no form sheet can be shown.
const CSize kNoFormSize(100, 100);

// A record field's value as text; throws when the record cannot read the field.
CString FieldTextOrThrow(AdEntity &record, const wchar_t *field) {
    AdFieldInfoPtr info = record.GetFieldValue(field);
    if (!info)
        AfxThrowNotSupportedException();
    return info->GetValue();
}

// Makes the background brush from its bitmap; a plain brush when the bitmap is missing, so the
// view still paints its background.
void MakeBackgroundBrush(CBrush &brush, UINT bitmapId) {
    // OnPaint calls this on every paint, so an existing brush is kept. Creating a second one in
    // the same CBrush would attach a handle over the first.
    if (brush.GetSafeHandle() != nullptr)
        return;
    CBitmap bitmap;
    if (bitmap.LoadBitmap(bitmapId) && brush.CreatePatternBrush(&bitmap))
        return;
    brush.CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
}

// Whether the hint object of a saved or reverted record stands for `record`: the very object, or
// the same stored record held by another window, whose values this object then reads again (an
// object being edited keeps its values). FALSE when the record can no longer be read.
bool IsSameRecord(AdEntity &record, CObject *hint) {
    if (hint == &record)
        return true;
    auto *saved = DYNAMIC_DOWNCAST(AdEntity, hint);
    // Two windows can hold separate objects for one stored record, so the type and the database id
    // decide, not the address. The id alone would not do, because the record type has to match as
    // well.
    if (saved == nullptr || saved->GetEntityDef() != record.GetEntityDef() ||
        saved->GetDbId() != record.GetDbId())
        return false;
    if (record.IsEditable())
        return true;
    // The answer comes with a side effect: the record has fresh values once this returns true, so
    // OnUpdate can show it straight away.
    return DeskpanesSilent<bool>([&] {
        record.Reload();
        return true;
    });
}

} // namespace

CPFormView::CPFormView() = default;

// The list is made in OnUpdate; a view that never got an update still holds null here, which
// delete accepts.
CPFormView::~CPFormView() { delete m_actionList; }

CPFormDoc *CPFormView::GetDocument() const { return static_cast<CPFormDoc *>(m_pDocument); }

AdSessionPtr CPFormView::GetSession() {
    return GetDocument() != nullptr ? GetDocument()->GetSession() : nullptr;
}

CPFormMgr *CPFormView::GetFormMgr() {
    return GetDocument() != nullptr ? GetDocument()->GetFormMgr() : nullptr;
}

// ---- routing ----

BOOL CPFormView::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    // The view and then its document get the command first, as CView routes it. The grid is asked
    // afterwards, so a command both can handle stays with the form.
    if (CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The grid's commands reach it from here only while the frame shows the grid's tab; the grid
    // offers what it does not handle back through OnCmdMsgLocal, which passes nothing on.
    CFrameWnd *frame = GetParentFrame();
    if (m_gridView == nullptr || frame == nullptr || frame->SendMessage(UM_GETFRAMETAB, 0, 0) != 0)
        return FALSE;
    return static_cast<CCmdTarget *>(m_gridView)->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The entry for commands coming back from the grid. If the grid called OnCmdMsg instead, a command
// that neither side handles would go round between the two without end.
BOOL CPFormView::OnCmdMsgLocal(UINT nID, INT_PTR nCode, void *pExtra,
                               AFX_CMDHANDLERINFO *pHandlerInfo) {
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- creation, activation, updates ----

BOOL CPFormView::PreCreateWindow(CREATESTRUCT &cs) {
    // OnPaint fills the whole client area, and the form sheet is a child window inside it. Without
    // this style the fill would paint over the sheet.
    cs.style |= WS_CLIPCHILDREN;
    return CScrollView::PreCreateWindow(cs);
}

void CPFormView::OnInitialUpdate() {
    // The records are loaded by the document's updates, not by the base's initial update.
    if (CPFormDoc *document = GetDocument())
        if (CCmdTarget *item = document->GetTreeQuery())
            item->OnCmdMsg(UM_UPDATETOOLBAR, 0, nullptr, nullptr);
}

void CPFormView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    CPFormDoc *document = GetDocument();
    if (bActivate && document != nullptr && document->GetTreeQuery() != nullptr)
        document->GetTreeQuery()->OnCmdMsg(UM_UPDATETOOLBAR, 0, nullptr, nullptr);
    CScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CPFormView::OnUpdate(CView *, LPARAM lHint, CObject *pHint) {
    CPFormDoc *document = GetDocument();
    if (document == nullptr)
        return;
    // Made on the first update, because the session comes from the document. The handlers that can
    // run before that test m_actionList for null.
    if (m_actionList == nullptr)
        m_actionList = new CActionList(GetSession());
    // Looked up again on each update until the document has a grid view; until then the code below
    // works without one.
    if (m_gridView == nullptr)
        m_gridView = static_cast<CGridView *>(document->GetView(RUNTIME_CLASS(CGridView)));

    // A font change reaches the grid first and then the sheet. When the hint object is this view's
    // own sheet, the sheet is the source of the change and nothing is left to do. Otherwise the
    // code goes on, so other bits in the same hint are still handled.
    if ((lHint & kHintRetargeted) != 0) {
        if (m_gridView != nullptr)
            m_gridView->SendMessage(UM_SETGRIDFONT, 0, 0);
        if (m_formSheet == nullptr || pHint == m_formSheet)
            return;
        m_formSheet->SetupPageFont();
    }
    // Hints of this class belong to the grid's own drawing, so they end here before their lHint is
    // read as one of the record hints below.
    if (pHint != nullptr && pHint->IsKindOf(RUNTIME_CLASS(CGXGridHint)))
        return;

    CWaitCursor wait;
    AdEntityPtr record = document->GetEntity();
    if ((lHint & kHintOpened) != 0) {
        if (CString(document->FormName()).IsEmpty())
            SetFormSize(kNoFormSize);
        else
            SetupForm();
    } else if ((lHint & kHintRecordDeleted) != 0) {
        // A null record as the message's argument takes the deleted record off the sheet, which
        // itself stays in place.
        if (m_formSheet != nullptr)
            m_formSheet->SendMessage(kFormCmd, lumarc::rform::kFormShow, 0);
    } else if ((lHint & kHintRecordSaved) != 0) {
        // SetupForm has to come first, since it may replace m_formSheet, which the next test and
        // ShowDocumentRecord rely on.
        SetupForm();
        if (m_formSheet != nullptr && record && IsSameRecord(*record, pHint)) {
            ShowDocumentRecord();
            // The state moves to Showing only from NoForm, when a sheet has become available. A
            // view that is Editing stays so when another window saves the same record.
            m_actionList->UpdateList(record, 0);
            if (m_viewState == NoForm)
                ChangeState(Showing);
        }
    } else if ((lHint & kHintRecordLoaded) != 0) {
        ShowLoadedRecord();
    }
}

// Brings the view to a newly loaded record: sheet, grid row, batch step, record, state, in that
// order. In a batch with a sheet the record goes straight into an edit; otherwise it is only shown
// and the action list is rebuilt for it.
void CPFormView::ShowLoadedRecord() {
    CPFormDoc *document = GetDocument();
    SetupForm();
    // The message carries a bare pointer to the id's text, which need not outlive this statement.
    // That works because SendMessage returns only after the grid has handled it; a posted message
    // could read freed memory.
    if (m_gridView != nullptr)
        m_gridView->SendMessage(UM_FORMSETID, 0,
                                reinterpret_cast<LPARAM>(document->GetDBID().GetString()));
    // A step that answers false ends the work here, before the record is shown or the state
    // changes.
    if (m_batchAction != nullptr && !RunBatchStep())
        return;
    AdEntityPtr record = document->GetEntity();
    ShowDocumentRecord();
    if (m_batchAction != nullptr && m_formSheet != nullptr) {
        // The edit starts on the record that ShowDocumentRecord has just put on the sheet. Within
        // a batch, reverting means passing over this record, so the revert button gets the skip
        // caption.
        m_formSheet->SendMessage(kFormCmd, lumarc::rform::kFormStartEdit,
                                 reinterpret_cast<LPARAM>(record.get()));
        CString skip;
        skip.LoadString(IDS_FORM_CAPTION_SKIP);
        lumarc::rform::RFormButtonCaption caption{lumarc::rform::kRevertButton, skip.GetString()};
        m_formSheet->SendMessage(kFormCmd, lumarc::rform::kFormSetCaption,
                                 reinterpret_cast<LPARAM>(&caption));
        ChangeState(Editing);
    } else {
        m_actionList->UpdateList(record, 0);
        // Without a sheet no record is shown: the grid then tells the person the type has no
        // form.
        ChangeState(m_formSheet != nullptr ? Showing : NoForm);
    }
    if (m_formSheet != nullptr && m_formSheet->BeamWnd() != nullptr) {
        AdEntityDef *type = document->GetEntityDef();
        // Stateless record types get 0 here; types with states, and a missing type, get 1.
        m_formSheet->EnableBeamEdit(type != nullptr && type->IsType(AD_STATELESS_TYPE) ? 0 : 1);
        RepaintBeam();
    }
}

// Hands the document's record to the sheet. The local smart pointer holds the record while the
// sheet handles the message, which carries only a raw pointer.
void CPFormView::ShowDocumentRecord() {
    if (m_formSheet == nullptr)
        return;
    AdEntityPtr record = GetDocument()->GetEntity();
    m_formSheet->SendMessage(kFormCmd, lumarc::rform::kFormShow,
                             reinterpret_cast<LPARAM>(record.get()));
}

void CPFormView::OnDraw(CDC *) {}

BOOL CPFormView::OnPreparePrinting(CPrintInfo *pInfo) { return DoPreparePrinting(pInfo); }

void CPFormView::OnBeginPrinting(CDC *, CPrintInfo *) {}

void CPFormView::OnEndPrinting(CDC *, CPrintInfo *) {}

// ---- the form sheet ----

int CPFormView::SetupForm() {
    // Makes m_formSheet the sheet for the document's record type and returns 1, or returns 0 when
    // there is no type or no sheet. Sheets are cached by type name: going from a record of type A
    // to one of type B and back to A creates two sheets, and the third call finds the first one in
    // the cache.
    CPFormDoc *document = GetDocument();
    AdEntityDef *type = document->GetEntityDef();
    if (type == nullptr)
        return 0;
    const CString name = type->GetName();
    if (m_formSheet != nullptr) {
        // A sheet that already holds a record of this type is left untouched, so a reload causes
        // no flicker or resizing. A sheet without a record fails this test, goes through the cache
        // and is found there again by name.
        AdEntityPtr shown = m_formSheet->GetEntity();
        if (shown && shown->GetEntityDef() != nullptr && shown->GetEntityDef()->GetName() == name)
            return 1;
        m_formSheet->ShowWindow(SW_HIDE);
        // The view is hidden too while sheets are exchanged; each way out below has to show it
        // again.
        ShowWindow(SW_HIDE);
    }

    CObject *cached = nullptr;
    if (m_formCache.Lookup(name, cached)) {
        // The cast is sound because only the SetAt below fills the cache, and it stores nothing
        // but RFormSheet pointers.
        m_formSheet = static_cast<RFormSheet *>(cached);
    } else {
        m_formSheet = DeskpanesSilent<RFormSheet *>([&]() -> RFormSheet * {
            CPFormMgr *manager = GetFormMgr();
            if (manager == nullptr)
                return nullptr;
            CWnd *made = document->FormsInDB() == 1
                             ? manager->CreateStoredForm(name, document->FormName(), GetSession(),
                                                         document->GetEntity(), this, 1, 1, 0, 0, 0,
                                                         nullptr, 1, 0)
                             : manager->CreateNamedForm(document->FormName(), document->GetEntity(),
                                                        GetSession(), this, 0);
            // Gives null when no window was made or when it is not an RFormSheet, and both cases
            // take the failure path below.
            return DYNAMIC_DOWNCAST(RFormSheet, made);
        });
        // From here on m_formSheet is null, although the previous sheet stays in the cache. The
        // failure itself is not cached, so the next call for this type tries again.
        if (m_formSheet == nullptr) {
            SetFormSize(kNoFormSize);
            ShowWindow(SW_SHOW);
            return 0;
        }
        m_formCache.SetAt(name, m_formSheet);
    }

    // m_formRect starts at 0,0 and is also the area ChangeState leaves unpainted. The scroll range
    // uses the outer size instead: a sheet of 604 by 404 with a client area of 600 by 400 gives
    // scroll sizes of 604 by 404, while the frame is asked for 600 by 400.
    m_formSheet->GetClientRect(&m_formRect);
    CRect window;
    m_formSheet->GetWindowRect(&window);
    SetScrollSizes(MM_TEXT, window.Size());
    SetFormSize(m_formRect.Size());
    ShowWindow(SW_SHOW);
    m_formSheet->ShowWindow(SW_SHOWNORMAL);
    return 1;
}

void CPFormView::SetFormSize(CSize size) {
    // The frame receives the address of the local size, so the message must be sent, not posted.
    if (CFrameWnd *frame = GetParentFrame())
        frame->SendMessage(UM_SETFORMSIZE, 0, reinterpret_cast<LPARAM>(&size));
}

// Sets the state even without a sheet, but then repaints nothing.
void CPFormView::ChangeState(ViewState state) {
    m_viewState = state;
    if (m_formSheet == nullptr)
        return;
    // Only the background around the sheet shows the state.
    Invalidate();
    // This has to follow Invalidate: it takes the sheet's rectangle back out of the update region.
    // In the reverse order the whole view would be repainted.
    ValidateRect(&m_formRect);
}

void CPFormView::RepaintBeam() {
    if (m_formSheet != nullptr && m_formSheet->BeamWnd() != nullptr)
        m_formSheet->BeamWnd()->InvalidateRect(nullptr);
}

void CPFormView::TellRecordChanged(bool rewriteRow) {
    CPFormDoc *document = GetDocument();
    // Passing this view as the sender keeps the update from coming back to it. Other views compare
    // the record given as the hint with their own, see IsSameRecord.
    document->UpdateAllViews(this, kHintRecordSaved, document->GetEntity().get());
    if (rewriteRow)
        UpdateRowFromEntity(nullptr);
}

// Destroying the frame destroys this view with it, and MFC views delete themselves then. Callers
// must return afterwards without touching a member, as OnFormMsg does.
void CPFormView::CloseFrame() {
    if (CFrameWnd *frame = GetParentFrame())
        frame->DestroyWindow();
}

// The common end of a save or a revert. Outside a batch the record is shown again; within one the
// changes are checked and the next step is requested, with m_snapshotPending raised again if the
// caller asks for it.
void CPFormView::ReturnToShowing(bool snapshotAgain) {
    if (m_batchAction != nullptr) {
        CheckForChanges();
        if (snapshotAgain)
            m_snapshotPending = 1;
        // Posted, so the next step begins only after the current handler has returned and no
        // longer works with the present record.
        PostMessage(UM_DOMULTIPLEACTIONS);
    } else {
        ShowDocumentRecord();
        ChangeState(Showing);
    }
    RepaintBeam();
    SetFocus();
}

// Receives what the sheet reports. The first two messages are passed on to the main window and its
// answer is returned; the others end an edit, close the frame or both.
LRESULT CPFormView::OnFormMsg(WPARAM wParam, LPARAM lParam) {
    using namespace lumarc::rform;
    bool snapshotAgain = false;
    switch (wParam) {
    case kFormOpenReference:
    case kFormStatusText: {
        CWnd *main = AfxGetMainWnd();
        return main != nullptr ? main->SendMessage(UM_FORMMSG, wParam, lParam) : 0;
    }
    case kFormClosed:
        // The state must be read before ChangeState below overwrites it. The other windows and the
        // grid row are told only if the record was being edited.
        if (m_viewState == Editing)
            TellRecordChanged(true);
        ChangeState(Showing);
        CloseFrame();
        return 0;
    case kFormSaved:
        if (m_viewState == Editing)
            TellRecordChanged(true);
        ChangeState(Showing);
        break;
    case kFormReverted:
        // Reverting with no edit open means closing the window, so this returns before
        // ReturnToShowing could touch the destroyed view.
        if (m_viewState == Showing) {
            CloseFrame();
            return 0;
        }
        if (m_viewState == Editing) {
            // The grid row is not rewritten here, unlike after a save, because a revert stores
            // nothing new.
            TellRecordChanged(false);
            // A reverted record of a batch that carries its changes on is snapshotted anew.
            if (m_snapshotPending && m_propagate) {
                m_changes.RemoveAll();
                snapshotAgain = true;
            }
        }
        ChangeState(Showing);
        break;
    default:
        break;
    }
    ReturnToShowing(snapshotAgain);
    return 0;
}

int CPFormView::AskSaveChanges(UINT buttons) {
    CString type, field, value;
    // When no key field can be read, the question shows the same placeholder text for both the
    // field and its value.
    if (!GetCurrentEntityInfo(type, field, value, nullptr)) {
        field.LoadString(IDS_FORM_UNDEFINED);
        value = field;
    }
    CString format, question;
    format.LoadString(IDS_FORM_SAVE_CHANGES);
    question.Format(format, field.GetString(), value.GetString());
    return AfxMessageBox(question, buttons | MB_ICONQUESTION);
}

// Returns 1 when the caller may go on and 0 when the form must stay as it is, after Cancel or a
// refused save. Answering No reverts through the sheet and tells the other windows without
// rewriting the grid row.
int CPFormView::PromptSaveForm() {
    const int answer = AskSaveChanges(MB_YESNOCANCEL);
    if (answer == IDCANCEL)
        return 0;
    AdEntityPtr record = m_formSheet != nullptr ? m_formSheet->GetEntity() : nullptr;
    if (answer == IDYES) {
        if (record && record->IsEditable()) {
            // A refused save keeps the edit and what the person typed; the sheet has shown why.
            if (!m_formSheet->OnSaveForm())
                return 0;
            if (m_viewState == Editing)
                TellRecordChanged(true);
            ChangeState(Showing);
        }
    } else if (record) {
        m_formSheet->OnReverseForm();
        if (m_viewState == Editing)
            TellRecordChanged(false);
        ChangeState(Showing);
    }
    ReturnToShowing(false);
    return 1;
}

// Returns 1 when nothing stands in the way any more and 0 when the edit goes on. With no live
// sheet, or with neither a batch nor an edit, it answers 1 without asking. A nonzero wParam adds
// the Cancel button to the question.
LRESULT CPFormView::OnCommitForm(WPARAM wParam, LPARAM) {
    if (m_formSheet == nullptr || !::IsWindow(m_formSheet->GetSafeHwnd()) ||
        (m_batchAction == nullptr && m_viewState != Editing))
        return 1;
    const int answer = AskSaveChanges(wParam != 0 ? MB_YESNOCANCEL : MB_YESNO);
    if (answer == IDCANCEL)
        return 0;
    if (answer == IDNO) {
        OnEndMultipleActions();
        return 1;
    }
    OnActionsApply();
    // A refused apply leaves the record in its edit with the person's values: not committed.
    return m_viewState == Editing ? 0 : 1;
}

// Finds a field that identifies the record, for messages and lookups. With a preferred field only
// that one is tried; otherwise \"id\" and then \"dbid\". The type name is filled in even when the
// answer is FALSE because no field could be read.
BOOL CPFormView::GetCurrentEntityInfo(CString &entityDefName, CString &keyField, CString &keyValue,
                                      const wchar_t *preferred) {
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = document != nullptr ? document->GetEntity() : nullptr;
    if (!record)
        return FALSE;
    AdEntityDef *type = document->GetEntityDef();
    entityDefName = type != nullptr ? type->GetName() : CString();
    auto read = [&](const wchar_t *field) {
        return DeskpanesSilent<bool>([&] {
            // The value is read before either output is assigned, so a failed attempt leaves
            // keyField and keyValue as they were.
            keyValue = FieldTextOrThrow(*record, field);
            keyField = field;
            return true;
        });
    };
    if (preferred != nullptr)
        return read(preferred) ? TRUE : FALSE;
    return read(L"id") || read(L"dbid") ? TRUE : FALSE;
}

// Reads the id from the record on the sheet, not from the document's, and gives an empty text when
// there is no live sheet or no record.
CString CPFormView::GetCurrentDBID() {
    if (m_formSheet == nullptr || !::IsWindow(m_formSheet->GetSafeHwnd()))
        return CString();
    AdEntityPtr record = m_formSheet->GetEntity();
    if (!record)
        return CString();
    return DeskpanesSilent<CString>([&] { return FieldTextOrThrow(*record, L"dbid"); });
}

void CPFormView::UpdateRowFromEntity(AdEntityPtr record) {
    if (m_gridView == nullptr)
        return;
    m_gridView->UpdateRowFromEntity(record ? record : GetDocument()->GetEntity());
}

// ---- the host's menu tracking and the action list ----

void CPFormView::SetLastSelectedMenu(UINT id) {
    if (m_formSheet != nullptr && m_formSheet->IsMenuSelectionInAction())
        m_formSheet->SetLastSelectedMenu(id);
}

void CPFormView::SetMenuSelectionInAction(int inAction) {
    if (m_formSheet != nullptr)
        m_formSheet->SetMenuSelectionInAction(inAction);
}

// Tests the given id and, while a menu selection is being tracked, falls back to the last menu id
// the sheet remembered. The output is written only on success.
int CPFormView::IsValidActionMenuID(UINT id, UINT *valid) {
    UINT tested = id;
    int isValid = CActionList::IsValidActionMenuID(tested);
    if (!isValid && m_formSheet != nullptr && m_formSheet->IsMenuSelectionInAction()) {
        tested = m_formSheet->GetLastSelectedMenu();
        isValid = CActionList::IsValidActionMenuID(tested);
    }
    if (isValid && valid != nullptr)
        *valid = LOWORD(tested);
    return isValid;
}

CString CPFormView::GetActionDescription(UINT id) {
    // Ids below the range must be refused before the subtraction, which is unsigned and would wrap
    // to a huge number.
    if (m_actionList == nullptr || m_actionList->IsEmpty() || id < kActionCommandFirst)
        return CString();
    AdActionDefSetPtr actions = m_actionList->ActionDefs();
    // The command's offset in the range is the action's index: kActionCommandFirst + 2 gives index
    // 2, the third action, and is refused if the set holds only two.
    const long index = static_cast<long>(id - kActionCommandFirst);
    if (!actions || index >= actions->GetLength())
        return CString();
    AdActionDef *action = m_actionList->GetActionDef(index);
    return action != nullptr ? action->GetDescription() : CString();
}

// Fills the popup with the actions for the current selection. One row uses the document's record;
// several rows build the menu without a record. It returns 0 only when the selected rows mix
// record types, and then the popup stays unfilled.
int CPFormView::ProcessActionsPopup(int withModify, CMenu *popup) {
    if (m_gridView == nullptr || m_actionList == nullptr)
        return 1;
    CPFormDoc *document = GetDocument();
    AdEntityPtr record = document->GetEntity();
    CDWordArray rows;
    if (!m_gridView->IsMultipleSelection(&rows)) {
        m_actionList->UpdateList(record, 0);
        m_actionList->ConstructPopup(popup, withModify, record);
        return 1;
    }
    AdQueryDefPtr query = document->GetQueryDef();
    // Only a family query can list several record types, so for other queries the loop over the
    // rows is skipped.
    if (query && query->GetPrimaryEntity() != nullptr && query->GetPrimaryEntity()->IsFamily()) {
        // One action runs over every selected row: rows of differing types have none in common.
        CString first;
        for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
            CString type;
            m_gridView->GetDBIDfromRow(rows[i], type, nullptr);
            if (i == 0) {
                first = type;
            } else if (type.CompareNoCase(first) != 0) {
                // The first row sets the type and case is ignored: with rows of Defect, defect and
                // Task the third one stops the loop. The list is emptied so that no action of an
                // earlier selection remains on offer.
                m_actionList->UpdateList(nullptr, 0);
                return 0;
            }
        }
    }
    m_actionList->UpdateList(record, 1);
    m_actionList->ConstructPopup(popup, withModify, nullptr);
    return 1;
}

// ---- window messages ----

void CPFormView::OnSetFocus(CWnd *pOldWnd) {
    if (m_gridView != nullptr)
        m_gridView->SendMessage(UM_SETCOUNTS, 0, 0);
    CScrollView::OnSetFocus(pOldWnd);
}

void CPFormView::OnDestroy() {
    // A window closed while a batch runs (the host may close it without asking) ends the batch:
    // the record it left in edit is reverted and the session's batch value emptied.
    if (m_batchAction != nullptr)
        EndMultipleActions();
    if (m_formSheet != nullptr) {
        // A parent gets WM_DESTROY before its children are destroyed, so the sheet can still
        // handle this message. The batch above is ended first, while m_formSheet is still set.
        m_formSheet->SendMessage(kFormCmd, lumarc::rform::kFormViewDestroyed, 0);
        m_formSheet = nullptr;
    }
    // The cached sheets are child windows: they go with this window.
    m_formCache.RemoveAll();
    CScrollView::OnDestroy();
}

void CPFormView::OnSize(UINT nType, int cx, int cy) { CScrollView::OnSize(nType, cx, cy); }

// Handles painting without OnDraw. It fills in client coordinates, so the scroll position does not
// matter, and every state but Editing gets the show brush.
void CPFormView::OnPaint() {
    CPaintDC dc(this);
    MakeBackgroundBrush(m_showBrush, deskpanes::kFormShowBitmap);
    MakeBackgroundBrush(m_editBrush, deskpanes::kFormEditBitmap);
    CRect client;
    GetClientRect(&client);
    dc.FillRect(&client, m_viewState == Editing ? &m_editBrush : &m_showBrush);
}

// Answers 1 on each path, which tells MFC that the help request is handled. An id that is no
// action opens the default topic; an action with a description shows it in a pop-up at the cursor.
LRESULT CPFormView::OnCommandHelp(WPARAM, LPARAM lParam) {
    UINT command = 0;
    if (!IsValidActionMenuID(static_cast<UINT>(lParam), &command)) {
        LMHelp::LMShowHelp(kDefaultHelpTopic);
        return 1;
    }
    if (m_formSheet == nullptr)
        return 1;
    const CString text = GetActionDescription(command);
    if (text.IsEmpty())
        return 1;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // The pop-up belongs to itself: it is freed when it closes or when Create fails.
    (new LMToolHelpDlg(this))->Create(cursor, text);
    return 1;
}

BOOL CPFormView::OnCanRevertSkipAll(void *extra) {
    // The answer goes out through the int behind the pointer: nonzero when there is a sheet and
    // either a batch or an edit to end. TRUE only says that the command was handled.
    if (auto *out = static_cast<int *>(extra))
        *out = m_formSheet != nullptr && (m_batchAction != nullptr || m_viewState == Editing);
    return TRUE;
}

// ---- moving through the result ----

void CPFormView::OnViewFirst() { GetDocument()->ShowFirst(); }

void CPFormView::OnViewLast() { GetDocument()->ShowLast(); }

void CPFormView::OnViewNext() { GetDocument()->ShowNext(); }

void CPFormView::OnViewPrevious() { GetDocument()->ShowPrev(); }

void CPFormView::OnUpdateViewFirst(CCmdUI *pCmdUI) {
    // Moving is allowed only in the Showing state, so an open edit has to be saved or reverted
    // first. The three handlers below follow the same rule, each with the end of the result it
    // runs into.
    pCmdUI->Enable(m_viewState == Showing && !GetDocument()->IsFirstShown());
}

void CPFormView::OnUpdateViewLast(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_viewState == Showing && !GetDocument()->IsLastShown());
}

void CPFormView::OnUpdateViewNext(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_viewState == Showing && !GetDocument()->IsLastShown());
}

void CPFormView::OnUpdateViewPrevious(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_viewState == Showing && !GetDocument()->IsFirstShown());
}

void CPFormView::OnViewParentlinks() { AfxMessageBox(IDS_FORM_SHOW_PARENT_LINKS, MB_OK); }

void CPFormView::OnViewChildlinks() { AfxMessageBox(IDS_FORM_SHOW_CHILD_LINKS, MB_OK); }

void CPFormView::OnUpdateViewLinks(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_viewState == Showing || m_viewState == Editing);
}

// The report format the query's records print with - of the query's record type, the family
// for a family query, not of the record shown; every change is written by the dialog itself, so
// its answer does not matter here.
void CPFormView::OnPrintDefect() {
    // Taken as a CQueryDoc so that GetEntityDef is looked up in that class and not in CPFormDoc.
    CQueryDoc *query = GetDocument();
    LMPrintDefect dialog(GetSession(), query->GetEntityDef(), nullptr);
    dialog.DoModal();
}

// wParam picks the move: 0 first, 1 previous, 2 next, 3 last, 4 the record whose id text lParam
// points to. The result is 0 in every case, so the sender cannot tell from it whether a move took
// place.
LRESULT CPFormView::OnMoveToRecord(WPARAM wParam, LPARAM lParam) {
    if (m_viewState != Showing)
        return 0;
    switch (wParam) {
    case 0:
        OnViewFirst();
        break;
    case 1:
        OnViewPrevious();
        break;
    case 2:
        OnViewNext();
        break;
    case 3:
        OnViewLast();
        break;
    case 4:
        OnViewRow(reinterpret_cast<const wchar_t *>(lParam), nullptr);
        break;
    default:
        break;
    }
    return 0;
}

// Shows the record with the typed id and returns 1 once the form displays it. A record that the
// grid does not list is still shown, with a message saying so. Spaces around the id are dropped:
// \" 42 \" looks up \"42\".
int CPFormView::OnViewRow(const wchar_t *id, const wchar_t *) {
    CPFormDoc *document = GetDocument();
    AdEntityDef *type = document->GetEntityDef();
    if (id == nullptr || type == nullptr)
        return 0;
    CString typed(id);
    typed.Trim(L' ');
    if (!document->DisplayForm(typed, type->GetName(), 0)) {
        RepaintBeam();
        return 0;
    }
    if (m_gridView != nullptr && !m_gridView->ShowRowByDBID(document->GetDBID(), nullptr)) {
        CString message;
        AfxFormatString1(message, IDS_FORM_NOT_IN_RESULT, typed);
        AfxMessageBox(message, MB_OK);
    }
    SetFocus();
    return 1;
}

LRESULT CPFormView::OnGetCurrentID(WPARAM, LPARAM lParam) {
    auto *out = reinterpret_cast<CString *>(lParam);
    if (out == nullptr)
        return 0;
    *out = GetDocument()->GetCurrentID();
    // Cuts the site name off the front only: with site ABC, the id ABC00000042 becomes 00000042,
    // while an id with ABC further in stays whole.
    const CString site = GetSiteName(GetSession());
    if (!site.IsEmpty() && out->Find(site) == 0)
        *out = out->Mid(site.GetLength());
    return 0;
}

LRESULT CPFormView::OnIsLastShown(WPARAM, LPARAM lParam) {
    if (auto *out = reinterpret_cast<int *>(lParam))
        *out =
            m_batchAction != nullptr || m_viewState != Showing ? 1 : GetDocument()->IsLastShown();
    return 0;
}

LRESULT CPFormView::OnIsFirstShown(WPARAM, LPARAM lParam) {
    if (auto *out = reinterpret_cast<int *>(lParam))
        *out =
            m_batchAction != nullptr || m_viewState != Showing ? 1 : GetDocument()->IsFirstShown();
    return 0;
}

LRESULT CPFormView::OnMakeActionsPopup(WPARAM wParam, LPARAM lParam) {
    ProcessActionsPopup(static_cast<int>(wParam), reinterpret_cast<CMenu *>(lParam));
    return 1;
}

LRESULT CPFormView::OnMakeActionsPopupNoNum(WPARAM wParam, LPARAM lParam) {
    // The number setting is turned off only for this one popup and set back to 1 afterwards,
    // because the action list is shared with the numbered popup.
    if (m_actionList != nullptr)
        m_actionList->SetActionsPopupNumber(0);
    ProcessActionsPopup(static_cast<int>(wParam), reinterpret_cast<CMenu *>(lParam));
    if (m_actionList != nullptr)
        m_actionList->SetActionsPopupNumber(1);
    return 1;
}

LRESULT CPFormView::OnMakeActionsSetToNum(WPARAM, LPARAM) {
    if (m_actionList != nullptr)
        m_actionList->SetActionsPopupNumber(1);
    return 1;
}

LRESULT CPFormView::OnSetTKMActivity(WPARAM, LPARAM lParam) {
    const auto *activity = reinterpret_cast<const FormActivity *>(lParam);
    // Without an activity the grid gets null for both parts.
    if (m_gridView != nullptr)
        m_gridView->SetActivity(activity != nullptr ? activity->first : nullptr,
                                activity != nullptr ? activity->second : nullptr);
    return 1;
}

LRESULT CPFormView::OnSelectRecord(WPARAM, LPARAM lParam) {
    const auto *request = reinterpret_cast<const FormSelectRecord *>(lParam);
    if (m_gridView == nullptr || request == nullptr || request->value == nullptr)
        return 0;
    // During an edit the grid is asked first, and its answer is final unless it selected the
    // record and also set prompted. Only then, or when no edit is open, does OnViewRow bring the
    // record into the form.
    if (m_viewState == Editing) {
        int prompted = 0;
        const BOOL selected = m_gridView->SelectRecord(request->field, request->value, prompted);
        if (!selected || prompted == 0)
            return selected;
    }
    return OnViewRow(request->value, request->field);
}

// Copies the data of the grid's current row into the caller's object and returns 1. Every check
// comes before the first assignment, so on 0 the caller's object is unchanged.
LRESULT CPFormView::OnGetSelectedRecord(WPARAM, LPARAM lParam) {
    auto *out = reinterpret_cast<CRecordSelectionInfo *>(lParam);
    if (m_gridView == nullptr || out == nullptr)
        return 0;
    ROWCOL row = 0, col = 0;
    if (!m_gridView->GetCurrentCell(row, col))
        return 0;
    const CRecordSelectionInfo *info = m_gridView->PrepareSelectionInfo(static_cast<long>(row));
    if (info == nullptr)
        return 0;
    out->m_row = info->m_row;
    out->m_entityDefName = info->m_entityDefName;
    out->m_keyField = info->m_keyField;
    out->m_keyValue = info->m_keyValue;
    out->m_headline = info->m_headline;
    return 1;
}
