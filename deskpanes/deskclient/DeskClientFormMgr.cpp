// The client's form manager and its form windows (see DeskClientFormMgr.h).
#include "DeskClientFormMgr.h"

#include "CPFormView.h"
#include "DeskpanesIds.h"

#include <AdMetadataFunctions.h>

using namespace lumarc::rform;

namespace {

// The child id of a sheet, in a form view or a window of its own.
constexpr UINT kSheetId = 1;

} // namespace

// Builds a form in a window of its own: first the window, then the sheet inside it, then the
// window's size from the sheet, and last the record. The window is shown only at the end, so it
// appears already filled. The object must come from new, since it deletes itself when its window
// is destroyed.
BOOL CDeskClientFormWnd::Create(AdSessionPtr session, AdEntityDef *entityDef, RFormLayout layout,
                                AdEntityPtr record, CWnd *parent) {
    // The owner is raised to its top-level window, so a form asked for from inside a pane belongs
    // to the whole main window. Without a parent the main window is used.
    CWnd *owner = parent != nullptr ? parent : AfxGetMainWnd();
    if (owner != nullptr && owner->GetTopLevelParent() != nullptr)
        owner = owner->GetTopLevelParent();
    CString title = entityDef->GetName();
    if (record != nullptr)
        title += L" " + record->GetDisplayName();
    if (!CreateEx(0, nullptr, title, WS_OVERLAPPEDWINDOW, 40, 40, 200, 200,
                  owner != nullptr ? owner->GetSafeHwnd() : nullptr, nullptr)) {
        delete this;
        return FALSE;
    }
    auto *sheet = new RFormSheet;
    if (!sheet->Create(session, entityDef, std::move(layout), this, kSheetId)) {
        delete sheet;
        // Destroying the window ends in PostNcDestroy, which deletes this object, so nothing of it
        // may be used afterwards and no delete follows.
        DestroyWindow();
        return FALSE;
    }
    m_sheet = sheet;
    CRect size;
    sheet->GetWindowRect(&size);
    SetWindowPos(nullptr, 0, 0, size.Width(), size.Height(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // SendMessage returns only after the sheet has handled the message, so the record held here
    // outlives the plain pointer. Without a record the sheet stays as it was created.
    if (record != nullptr)
        sheet->SendMessage(kFormCmd, kFormShow, reinterpret_cast<LPARAM>(record.get()));
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CDeskClientFormWnd::PostNcDestroy() { delete this; }

LRESULT CDeskClientFormWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kFormMsg)
        return CWnd::WindowProc(message, wParam, lParam);
    // DestroyWindow deletes this object, so the method returns without touching a member again.
    if (wParam == kFormClosed) {
        DestroyWindow();
        return 0;
    }
    if (wParam == kFormOpenReference || wParam == kFormStatusText) {
        CWnd *main = AfxGetMainWnd();
        // The code and its data pass on unchanged, and the main window's answer goes back to the
        // sheet. Other form notices are answered with 0.
        return main != nullptr ? main->SendMessage(UM_FORMMSG, wParam, lParam) : 0;
    }
    return 0;
}

CWnd *CDeskClientFormMgr::Make(Call &call, AdSessionPtr session, AdEntityDef *entityDef,
                               RFormLayout layout, AdEntityPtr record, CWnd *parent,
                               bool showRecord) {
    call.parent = CWnd::GetSafeHwndOf(parent);
    CWnd *made = nullptr;
    // A record-form view gets the sheet as its child. Any other parent, or none, gets a separate
    // window, and call.ownWindow notes that.
    if (parent != nullptr && parent->IsKindOf(RUNTIME_CLASS(CPFormView))) {
        auto *sheet = new RFormSheet;
        if (!sheet->Create(session, entityDef, std::move(layout), parent, kSheetId)) {
            delete sheet;
        } else {
            if (showRecord && record != nullptr)
                sheet->SendMessage(kFormCmd, kFormShow, reinterpret_cast<LPARAM>(record.get()));
            made = sheet;
        }
    } else {
        auto *window = new CDeskClientFormWnd;
        // After FALSE the window pointer must not be used, as the object has already deleted
        // itself.
        if (window->Create(session, entityDef, std::move(layout), record, parent)) {
            made = window;
            call.ownWindow = true;
        }
    }
    // The call is recorded after the attempt, so a failed one is listed too, with a null window
    // handle.
    call.made = CWnd::GetSafeHwndOf(made);
    m_calls.push_back(call);
    return made;
}

CWnd *CDeskClientFormMgr::CreateNamedForm(const wchar_t *formName, AdEntityPtr record,
                                          AdSessionPtr session, CWnd *parent, int) {
    Call call;
    call.formName = formName != nullptr ? formName : L"";
    // Without a record there is no record type to build a layout from, so the call is only noted.
    if (record == nullptr) {
        m_calls.push_back(call);
        return nullptr;
    }
    AdEntityDef *entityDef = record->GetEntityDef();
    call.entityDefName = entityDef->GetName();
    // An empty form name is replaced by the record type's name: for a type "Defect" the layout is
    // then named "Defect".
    RFormLayout layout = RFormLayout::EveryField(
        entityDef, call.formName.IsEmpty() ? call.entityDefName : call.formName);
    return Make(call, session, entityDef, std::move(layout), record, parent, true);
}

CWnd *CDeskClientFormMgr::CreateStoredForm(const wchar_t *entityDefName, const wchar_t *formName,
                                           AdSessionPtr session, AdEntityPtr record, CWnd *parent,
                                           int showRecord, int flag2, int flag3, int flag4,
                                           int flag5, int *ownWindow, int flag7, int flag8) {
    Call call;
    call.stored = true;
    // The entries follow the order of the parameters. The sixth tells only whether the caller
    // passed ownWindow, not what it pointed to.
    call.flags = {showRecord, flag2, flag3, flag4, flag5, ownWindow != nullptr ? 1 : 0,
                  flag7,      flag8};
    call.entityDefName = entityDefName != nullptr ? entityDefName : L"";
    call.formName = formName != nullptr ? formName : L"";
    // The caller's variable is cleared first, so it holds 0 even if a later step throws.
    if (ownWindow != nullptr)
        *ownWindow = 0;
    AdEntityDef *entityDef = GetEntityDef(session, call.entityDefName);
    RFormLayout layout = RFormLayout::StoredForm(entityDef, call.formName);
    CWnd *made = Make(call, session, entityDef, std::move(layout), record, parent, showRecord != 0);
    // Make has just added this call as the last entry, so back() is the one whose outcome is
    // reported.
    if (ownWindow != nullptr)
        *ownWindow = m_calls.back().ownWindow ? 1 : 0;
    return made;
}
