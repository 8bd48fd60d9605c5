// The record-form document (see CPFormDoc.h): the record the form shows, the form that shows its
// type, records loaded by id or opened read-only in windows of the form manager, one editing
// window per record, short typed numbers made into full ids, and records deleted.
#include "CPFormDoc.h"

#include "CPFormView.h"
#include "CScrollingMsgBox.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdFormDef.h>
#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>
#include <CPFormMgr.h>
#include <CPRegistry.h>

IMPLEMENT_DYNCREATE(CPFormDoc, CGridDoc)

BEGIN_MESSAGE_MAP(CPFormDoc, CGridDoc)
END_MESSAGE_MAP()

namespace {

// The longest store message the failed-delete box shows.
constexpr UINT kDeleteMessageLimit = 10000;

// The digits a record id's number is made of.
constexpr const wchar_t *kIdDigits = L"1234567890";

// A record type by name, or the record-type family of that name; throws when neither exists.
AdEntityDef *EntityDefOrFamily(AdSessionPtr session, const wchar_t *name) {
    try {
        return ::GetEntityDef(session, name);
    } catch (CException *notAType) {
        notAType->Delete();
    }
    return ::GetEntityDefFamily(session, name);
}

// The text of a record's field; a field that cannot be read leaves `value` as it was.
void ReadField(const AdEntityPtr &record, const wchar_t *field, CString &value) {
    DeskpanesSilent<int>([&] {
        AdFieldInfoPtr info = record->GetFieldValue(field);
        if (info)
            value = info->GetValue();
        return 0;
    });
}

// The form that shows a record type: its default form, else the first of its forms.
AdFormDef *FormOf(AdEntityDef *entityDef) {
    AdFormDef *form = DeskpanesSilent<AdFormDef *>([&] { return entityDef->GetDefaultFormDef(); });
    if (form != nullptr)
        return form;
    return DeskpanesSilent<AdFormDef *>([&]() -> AdFormDef * {
        AdFormDefSetPtr forms = entityDef->GetFormDefs();
        if (!forms || forms->GetLength() == 0)
            return nullptr;
        return forms->GetItem(0);
    });
}

// Whether a form has a layout to build a window from.
bool HasLayout(AdFormDef *form) {
    AdBlob *layout = form->GetBlob(1);
    return layout != nullptr && layout->GetSizeInBytes() > 0;
}

// A read-only window of a stored form; the flags are the form manager's own reading of one.
CWnd *OpenStoredForm(CPFormMgr &manager, const CString &typeName, const CString &formName,
                     AdSessionPtr session, AdEntityPtr record, CWnd *parent, int *ownWindow) {
    return manager.CreateStoredForm(typeName, formName, session, record, parent, 1, 0, 1, 0, 0,
                                    ownWindow, 1, 0);
}

// Tells the person that the record to delete is not in the database (any more).
void ReportRecordNotFound(const CString &dbid) {
    CString text;
    AfxFormatString1(text, IDS_RECORD_ID_NOT_FOUND, dbid);
    AfxMessageBox(text, MB_OK);
}

void BringForward(CFrameWnd *frame) {
    if (frame == nullptr)
        return;
    frame->BringWindowToTop();
    frame->ShowWindow(SW_SHOW);
}

} // namespace

CPFormDoc::CPFormDoc() = default;

// The item hears UM_UPDATETITLEBAR once: CGridDoc's destructor, which runs next, sends it while
// the item is still the command target.
CPFormDoc::~CPFormDoc() = default;

void CPFormDoc::Serialize(CArchive &) {}

void CPFormDoc::InstallRegistryValues() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    CPRegistry settings;
    if (settings.PushDirectory(L"Forms"))
        settings.SetValue(L"EditAfterMarkDup", static_cast<DWORD>(0), CPRegistry::KeepExisting);
}

BOOL CPFormDoc::OnOpenDocument(LPCTSTR lpszPathName) {
    const BOOL opened = CGridDoc::OnOpenDocument(lpszPathName);
    if (opened)
        SetupFormToLoad();
    return opened;
}

CQueryDoc::ExecuteStatus CPFormDoc::ExecuteQuery(CCmdTarget *item) {
    const ExecuteStatus status = CGridDoc::ExecuteQuery(item);
    if (status != Failed)
        SetupFormToLoad();
    return status;
}

CPFormView *CPFormDoc::GetFormView() {
    return static_cast<CPFormView *>(GetView(RUNTIME_CLASS(CPFormView)));
}

// ---- the record type and its form ----

int CPFormDoc::SetupFormToLoad() { return SetupFormToLoad(m_record, m_entityDef); }

int CPFormDoc::SetupFormToLoad(AdEntityPtr &record, AdEntityDef *&entityDef) {
    AdSessionPtr session = GetSession();
    if (record) {
        entityDef = record->GetEntityDef();
    } else if (m_resultSet) {
        CString name;
        const bool read = DeskpanesReported<bool>([&] {
            int status = AD_ROW_NONE;
            m_resultSet->MoveTo(1, status);
            m_resultSet->GetRowEntityDefName(name);
            return true;
        });
        if (!read)
            return 0;
        AdEntityDef *rowType =
            DeskpanesReported<AdEntityDef *>([&] { return EntityDefOrFamily(session, name); });
        if (rowType == nullptr)
            return 0;
        entityDef = rowType;
    } else {
        AdQueryDefPtr query = GetQueryDef();
        AdEntityDef *primary = query ? query->LookupPrimaryEntity() : nullptr;
        if (primary == nullptr || primary->IsFamily())
            return 0;
        entityDef = primary;
    }

    m_formName.Empty();
    AdFormDef *form = entityDef != nullptr ? FormOf(entityDef) : nullptr;
    if (form != nullptr && HasLayout(form)) {
        m_formName = form->GetName();
        m_formsInDb = 1;
        return !m_formName.IsEmpty();
    }
    if (m_resultSet)
        AfxMessageBox(IDS_NO_FORM_FOR_TYPE, MB_OK);
    m_formsInDb = 0;
    return 0;
}

CWnd *CPFormDoc::StartForm(AdEntityPtr record, AdEntityDef *entityDef, CWnd *parent) {
    if (parent == nullptr)
        parent = AfxGetMainWnd();
    CPFormMgr *manager = GetFormMgr();
    if (manager == nullptr || !record)
        return nullptr;
    AdSessionPtr session = GetSession();
    if (m_formsInDb == 0)
        return DeskpanesReported<CWnd *>(
            [&] { return manager->CreateNamedForm(m_formName, record, session, parent, 0); });
    AdEntityDef *ownType = record->GetEntityDef();
    if (ownType == entityDef)
        return DeskpanesReported<CWnd *>([&] {
            return OpenStoredForm(*manager, entityDef->GetName(), m_formName, session, record,
                                  parent, nullptr);
        });
    AdFormDef *ownForm =
        DeskpanesReported<AdFormDef *>([&] { return ownType->GetDefaultFormDef(); });
    return DeskpanesReported<CWnd *>(
        [&] { return OpenRecordInForm(*manager, session, record, ownForm, parent, nullptr); });
}

CWnd *OpenRecordInForm(CPFormMgr &manager, AdSessionPtr session, AdEntityPtr record,
                       AdFormDef *form, CWnd *parent, int *ownWindow) {
    // A record of a type without a stored form is still opened: in a form of every field.
    if (form == nullptr || !HasLayout(form))
        return manager.CreateNamedForm(L"", record, session, parent, 0);
    return OpenStoredForm(manager, record->GetEntityDef()->GetName(), form->GetName(), session,
                          record, parent, ownWindow);
}

// ---- loading a record ----

BOOL CPFormDoc::DisplayForm(const CString &id, const wchar_t *entityDefName, int reload) {
    CPFormView *view = GetFormView();
    if (id.IsEmpty() || view == nullptr || entityDefName == nullptr ||
        view->GetViewState() == CPFormView::Editing)
        return 0;
    // Only a record actually held counts as shown: after a lookup that found nothing the id is
    // looked up again.
    if (reload == 0 && id == m_currentId && m_record)
        return 1;
    AdSessionPtr session = GetSession();
    AdEntityDef *entityDef =
        DeskpanesReported<AdEntityDef *>([&] { return EntityDefOrFamily(session, entityDefName); });
    if (entityDef == nullptr)
        return 0;

    // A lookup that finds nothing, by a throw or a null record, tries the id as a short number.
    AdEntityPtr record =
        DeskpanesSilent<AdEntityPtr>([&] { return CUtils(session).GetEntity(entityDef, id); });
    if (!record) {
        CString full;
        ConstructID(full, id);
        record =
            DeskpanesSilent<AdEntityPtr>([&] { return ::GetEntity(session, entityDef, full); });
        if (!record) {
            CString text;
            AfxFormatString1(text, IDS_RECORD_NOT_FOUND, id);
            AfxMessageBox(text, MB_OK);
            return 0;
        }
    }
    m_record = record;
    SetID();
    view->OnUpdate(nullptr, kHintRecordLoaded, nullptr);
    return 1;
}

BOOL CPFormDoc::DisplayReadOnlyForm(const CString &id, const wchar_t *entityDefName) {
    if (id.IsEmpty() || entityDefName == nullptr)
        return 0;
    CPFormView *view = GetFormView();
    if (view != nullptr && view->GetViewState() == CPFormView::Editing &&
        view->GetCurrentDBID() == id) {
        AfxMessageBox(IDS_VIEW_WHILE_EDITING, MB_OK);
        return 0;
    }
    if (!OKtoModify(id)) {
        AfxMessageBox(IDS_RECORD_ACTIVE_ELSEWHERE, MB_OK);
        return 0;
    }
    AdSessionPtr session = GetSession();
    AdEntityDef *entityDef = nullptr;
    AdEntityPtr record = DeskpanesReported<AdEntityPtr>([&] {
        entityDef = EntityDefOrFamily(session, entityDefName);
        return CUtils(session).GetEntity(entityDef, id);
    });
    if (!record)
        return 0;
    SetupFormToLoad(record, entityDef);
    return StartForm(record, entityDef, nullptr) != nullptr;
}

void CPFormDoc::SetID() {
    SetupFormToLoad();
    m_currentId.Empty();
    // No record, no ids: a lookup that found nothing leaves nothing to read.
    if (m_record) {
        ReadField(m_record, L"id", m_currentId);
        ReadField(m_record, L"dbid", m_dbid);
    }
    if (m_currentId.IsEmpty())
        m_currentId = m_dbid;
}

int CPFormDoc::ConstructID(CString &full, CString typed) {
    const CString prefix = DeskpanesSilent<CString>([&] { return ::GetSiteName(GetSession()); });
    const int prefixLength = prefix.GetLength();
    if (typed.GetLength() >= prefixLength && typed.Left(prefixLength).CollateNoCase(prefix) == 0)
        typed = typed.Mid(prefixLength);
    // The current id after the site prefix: a run of digits, then whatever follows it.
    const CString rest = m_currentId.GetLength() > prefixLength
                             ? m_currentId.Right(m_currentId.GetLength() - prefixLength)
                             : CString();
    const CString digits = rest.SpanIncluding(kIdDigits);
    const CString suffix = rest.Mid(digits.GetLength());
    while (typed.GetLength() < digits.GetLength())
        typed.Insert(0, L'0');
    full = prefix + typed + suffix;
    return 1;
}

// ---- one editing window per record ----

int CPFormDoc::OKtoModify(const wchar_t *id) {
    const CString wanted = id != nullptr ? CString(id) : m_currentId;
    CDocTemplate *docTemplate = GetDocTemplate();
    if (docTemplate == nullptr)
        return TRUE;
    POSITION pos = docTemplate->GetFirstDocPosition();
    while (pos != nullptr) {
        auto *other = DYNAMIC_DOWNCAST(CPFormDoc, docTemplate->GetNextDoc(pos));
        if (other == nullptr || other == this)
            continue;
        CPFormView *view = other->GetFormView();
        if (view == nullptr || other->GetEntityDef() != GetEntityDef() ||
            view->GetViewState() != CPFormView::Editing)
            continue;
        if (other->m_dbid == wanted || other->m_currentId == wanted) {
            BringForward(view->GetParentFrame());
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CPFormDoc::CanCloseFrame(CFrameWnd *pFrame) {
    CPFormView *view = GetFormView();
    if (view == nullptr)
        return CGridDoc::CanCloseFrame(pFrame);
    if (view->GetViewState() == CPFormView::Editing) {
        BringForward(view->GetParentFrame());
        int mayClose = 0;
        if (m_pTreeQuery != nullptr)
            m_pTreeQuery->OnCmdMsg(UM_FORMMSG, kFormMsgMayClose, &mayClose, nullptr);
        if (mayClose != 0)
            return TRUE;
        if (AfxMessageBox(IDS_DISCARD_CHANGES, MB_OKCANCEL) != IDOK)
            return FALSE;
        view->SendMessage(WM_COMMAND, kCommandRevertSkipAll);
    }
    if (pFrame != view->GetParentFrame())
        return TRUE;
    return CGridDoc::CanCloseFrame(pFrame);
}

// ---- the other windows of a record ----

void CPFormDoc::UpdateAllViews(CView *pSender, LPARAM lHint, CObject *pHint) {
    if (pSender == nullptr || lHint == 0) {
        CDocument::UpdateAllViews(pSender, lHint, pHint);
        return;
    }
    // The sender's own document already shows what it saved: only the other windows of the
    // same record hear of it.
    CDocTemplate *docTemplate = GetDocTemplate();
    if (docTemplate == nullptr)
        return;
    POSITION pos = docTemplate->GetFirstDocPosition();
    while (pos != nullptr) {
        auto *other = DYNAMIC_DOWNCAST(CPFormDoc, docTemplate->GetNextDoc(pos));
        if (other == nullptr || other == this)
            continue;
        if (other->m_currentId == m_currentId && other->GetEntityDef() == GetEntityDef())
            other->CDocument::UpdateAllViews(pSender, lHint, pHint);
    }
}

// ---- deleting ----

int CPFormDoc::DeleteEntity(AdActionDef *action, const CString &dbid) {
    AdSessionPtr session = GetSession();
    CUtils utils(session);
    CPFormView *view = GetFormView();
    if (dbid.IsEmpty() || (view != nullptr && view->GetViewState() == CPFormView::Editing))
        return 0;
    CWaitCursor wait;
    try {
        m_record = nullptr;
        m_record = utils.GetEntity(m_entityDef, dbid);
        if (!m_record) {
            ReportRecordNotFound(dbid);
            return 0;
        }
        SetID();
        if (m_record->IsDeleted())
            return 0;
        ::DeleteEntity(session, m_record, action);
        if (view != nullptr)
            view->OnUpdate(nullptr, kHintRecordDeleted, nullptr);
        return 1;
    } catch (CException *failed) {
        // A record that can no longer be found (deleted meanwhile: the store removes its row) is
        // named; anything else is the store's refusal, shown with its own text.
        if (!m_record) {
            ReportRecordNotFound(dbid);
        } else {
            CString message;
            failed->GetErrorMessage(message.GetBuffer(kDeleteMessageLimit + 1),
                                    kDeleteMessageLimit + 1);
            message.ReleaseBuffer();
            CString heading;
            heading.LoadString(IDS_DELETE_FAILED_HEADING);
            CScrollingMsgBox box(message, heading, view);
            box.DoModal();
        }
        failed->Delete();
    }
    return 0;
}
