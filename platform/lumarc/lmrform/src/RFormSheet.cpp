// The form sheet: its controls laid out from the layout, the record shown in them, and the edit
// carried through to the store.
#include "RFormSheet.h"

#include "RFormTexts.h"

#include <AdUserDataFunctions.h>
#include <LMLogFont.h>
#include <lumarc/mfc/message_box.h>
#include <lumarc/mfc/message_map.h>

#include "lumarc/store/Schema.h"

#include <algorithm>

using namespace lumarc::rform;

// Shows one record in child controls and carries a person's edits back to the store. MakeControls
// builds the controls and keeps one slot per field; a slot's index gives its control ids, and
// OnCommand turns an id back into that index. Values go out through Fill and FillSlot and come
// back through ApplyEdits, which sets only the slots marked as modified before OnSaveForm commits.
// m_filling tells the sheet's own writes from typing, and m_pageStale puts off reading a page
// until it is shown. Create must come first, as it makes the window and the slots the rest works
// on.
IMPLEMENT_DYNAMIC(RFormSheet, CWnd)

BEGIN_MESSAGE_MAP(RFormSheet, CWnd)
ON_MESSAGE(kFormCmd, OnFormCmd)
END_MESSAGE_MAP()

namespace {

// Geometry of the sheet, in pixels of the headless screen.
constexpr int kMargin = 8;
constexpr int kBeamHeight = 20;
constexpr int kTabWidth = 96;
constexpr int kRowHeight = 22;
constexpr int kLabelWidth = 128;
constexpr int kControlWidth = 300;
constexpr int kReferenceWidth = 28;
constexpr int kMultiLineHeight = 64;
constexpr int kButtonWidth = 80;
constexpr int kGap = 4;

// Runs `body`; a failure of the store is shown to the person once and gives FALSE.
template <typename Body> BOOL Shown(Body &&body) {
    // TRUE says only that nothing was thrown. SetFieldValue and Commit also refuse by returning a
    // text, which their callers check separately. Exceptions not derived from CException pass
    // through.
    try {
        body();
        return TRUE;
    } catch (CException *failure) {
        failure->ReportError(MB_OK | MB_ICONEXCLAMATION);
        failure->Delete();
        return FALSE;
    }
}

void ShowRefusal(const CString &text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

CString WindowText(HWND window) {
    int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return CString(text.c_str());
}

// The entry chosen in a drop-down list ("" for none).
CString ChosenText(HWND combo) {
    LRESULT chosen = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (chosen < 0)
        return CString();
    LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0);
    // The length leaves out the terminating null, hence the + 1; an error answer of -1 counts as
    // 0, so there is room for the null even then.
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(chosen),
                   reinterpret_cast<LPARAM>(text.data()));
    return CString(text.c_str());
}

// Multi-line edits hold CR LF line ends; the record holds LF.
CString ToControlLines(const CString &text) {
    CString lines = text;
    // Pairs are reduced first so that a text already holding CR LF is not doubled; the second step
    // alone would turn its CR LF into CR CR LF.
    lines.Replace(L"\r\n", L"\n");
    lines.Replace(L"\n", L"\r\n");
    return lines;
}

CString ToRecordLines(const CString &text) {
    CString lines = text;
    lines.Replace(L"\r\n", L"\n");
    return lines;
}

// How an attachment reads on the form: its file name and size (the value's text is its id, file
// name, size and description, one per line).
CString AttachmentLine(const CString &value) {
    std::wstring text(value.GetString());
    std::vector<std::wstring> parts;
    for (size_t start = 0;;) {
        size_t end = text.find(L'\n', start);
        parts.push_back(text.substr(start, end == std::wstring::npos ? end : end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    // The lines "7", "log.txt", "2048", "trace" read as "log.txt (2048 bytes)". A value of fewer
    // than three lines is shown unchanged.
    if (parts.size() < 3)
        return value;
    CString line;
    line.Format(L"%s (%s bytes)", parts[1].c_str(), parts[2].c_str());
    return line;
}

bool ShownMultiLine(AdFieldType_t type) {
    return type == AD_FIELD_MULTILINE_TEXT || type == AD_FIELD_REFERENCE_LIST ||
           type == AD_FIELD_ATTACHMENTS;
}

// Kinds of field that a person never types into.
bool NeverTyped(AdFieldType_t type) {
    return type == AD_FIELD_ATTACHMENTS || type == AD_FIELD_DISPLAY_ID || type == AD_FIELD_STATE ||
           type == AD_FIELD_DBID || type == AD_FIELD_MASTERSHIP || type == AD_FIELD_HISTORY;
}

HWND MakeControl(HWND parent, const wchar_t *kind, const wchar_t *text, DWORD style, int x, int y,
                 int width, int height, int id) {
    // The control starts hidden unless the caller adds WS_VISIBLE; field controls leave it out and
    // wait for ShowPage. For a child window the menu argument carries its id.
    return ::CreateWindowExW(0, kind, text, WS_CHILD | style, x, y, width, height, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

} // namespace

RFormSheet::RFormSheet() = default;

RFormSheet::~RFormSheet() = default;

// MFC calls this last in the window's destruction, so a sheet must be made with new and not be
// touched once its window is gone.
void RFormSheet::PostNcDestroy() { delete this; }

BOOL RFormSheet::Create(AdSessionPtr session, AdEntityDef *entityDef, RFormLayout layout,
                        CWnd *parent, UINT id) {
    if (entityDef == nullptr || parent == nullptr)
        return FALSE;
    m_session = session;
    m_entityDef = entityDef;
    m_layout = std::move(layout);
    // The 100 by 100 size is provisional; MakeControls works out the real one. The order of the
    // calls below matters: the font can be sent only to controls that exist, and ShowPage reads
    // the page flags that MakeControls sets up.
    if (!CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent->GetSafeHwnd(),
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id))))
        return FALSE;
    MakeControls();
    SetupPageFont();
    ShowPage(0);
    Fill(-1);
    return TRUE;
}

void RFormSheet::MakeControls() {
    HWND sheet = GetSafeHwnd();
    const std::vector<RFormPage> &pages = m_layout.Pages();
    // A row is 8 + 128 + 4 + 300 + 4 + 28 + 8 = 480 pixels wide. The page buttons need 8 + 100 per
    // page, so from five pages on (508) they set the width.
    int width = kMargin + kLabelWidth + kGap + kControlWidth + kGap + kReferenceWidth + kMargin;
    width = std::max(width, kMargin + static_cast<int>(pages.size()) * (kTabWidth + kGap));
    m_beam = MakeControl(sheet, L"Static", L"", WS_VISIBLE | SS_LEFT, kMargin, kGap,
                         width - 2 * kMargin, kBeamHeight, RFORM_IDC_BEAM);
    int top = kGap + kBeamHeight + kGap;
    for (size_t p = 0; p < pages.size(); ++p)
        MakeControl(sheet, L"Button", pages[p].caption, WS_VISIBLE | BS_PUSHBUTTON,
                    kMargin + static_cast<int>(p) * (kTabWidth + kGap), top, kTabWidth, kRowHeight,
                    RFORM_IDC_FIRST_PAGE + static_cast<int>(p));
    top += kRowHeight + 2 * kGap;

    int pageHeight = 0;
    m_slots.clear();
    for (size_t p = 0; p < pages.size(); ++p) {
        int y = top;
        for (const CString &name : pages[p].fields) {
            FieldSlot slot;
            slot.name = name;
            slot.page = static_cast<int>(p);
            AdFieldDef *field = m_entityDef->GetFieldDef(name, 0);
            // A name the record type does not know is treated as plain text. `field` is then null,
            // so its uses below are guarded, by slot.choices for the choice list.
            slot.type = field != nullptr ? field->GetFieldType() : AD_FIELD_TEXT;
            if (field != nullptr && slot.type == AD_FIELD_TEXT && field->IsChoiceListDefined()) {
                slot.choices = true;
                slot.limitToList = field->Def().limitToList;
            }
            slot.multiLine = ShownMultiLine(slot.type);
            // Counted over all pages, because OnCommand finds the slot from the id alone. Index 2
            // gives label 1004, control 1005 and reference button 5002; with 2000 fields the last
            // control id is 1001 + 2 * 1999 = 4999, just below the reference buttons.
            int index = static_cast<int>(m_slots.size());
            int x = kMargin + kLabelWidth + kGap;
            slot.label = MakeControl(sheet, L"Static", name, SS_LEFT, kMargin, y, kLabelWidth,
                                     kRowHeight, RFORM_IDC_FIRST_LABEL + 2 * index);
            int height = slot.multiLine ? kMultiLineHeight : kRowHeight;
            int controlId = RFORM_IDC_FIRST_CONTROL + 2 * index;
            if (slot.choices) {
                DWORD style =
                    WS_TABSTOP | WS_VSCROLL | CBS_HASSTRINGS |
                    (slot.limitToList ? CBS_DROPDOWNLIST : CBS_DROPDOWN | CBS_AUTOHSCROLL);
                slot.control = MakeControl(sheet, L"ComboBox", L"", style, x, y, kControlWidth,
                                           height, controlId);
                CStringArray members;
                field->GetChoiceList(members);
                // The empty entry lets a person take a value away.
                ::SendMessageW(slot.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L""));
                for (INT_PTR i = 0; i < members.GetSize(); ++i)
                    ::SendMessageW(slot.control, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(members[i].GetString()));
            } else {
                DWORD style =
                    WS_TABSTOP | ES_LEFT |
                    (slot.multiLine ? ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL
                                    : ES_AUTOHSCROLL);
                slot.control =
                    MakeControl(sheet, L"Edit", L"", style, x, y, kControlWidth, height, controlId);
                if (field != nullptr && slot.type == AD_FIELD_TEXT && field->GetMaxLength() > 0)
                    ::SendMessageW(slot.control, EM_LIMITTEXT,
                                   static_cast<WPARAM>(field->GetMaxLength()), 0);
            }
            if (slot.type == AD_FIELD_REFERENCE)
                slot.reference =
                    MakeControl(sheet, L"Button", LoadText(kOpenReferenceCaption), BS_PUSHBUTTON,
                                x + kControlWidth + kGap, y, kReferenceWidth, kRowHeight,
                                RFORM_IDC_FIRST_REFERENCE + index);
            m_slots.push_back(slot);
            y += height + kGap;
        }
        // Pages share the same area, so the tallest one places the buttons. Two single-line fields
        // and one multi-line field take 2 * 26 + 68 = 120 pixels, which puts the buttons at 58 +
        // 120 + 4 = 182.
        pageHeight = std::max(pageHeight, y - top);
    }
    m_pageStale.assign(pages.size(), false);

    int buttonsTop = top + pageHeight + kGap;
    const std::pair<int, Text> buttons[] = {{RFORM_IDC_SAVE, kSaveCaption},
                                            {RFORM_IDC_APPLY, kApplyCaption},
                                            {RFORM_IDC_REVERT, kRevertCaption},
                                            {RFORM_IDC_CLOSE, kCloseCaption}};
    int x = kMargin;
    for (const auto &[id, caption] : buttons) {
        MakeControl(sheet, L"Button", LoadText(caption), WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x,
                    buttonsTop, kButtonWidth, kRowHeight, id);
        x += kButtonWidth + kGap;
    }
    SetWindowPos(nullptr, 0, 0, width, buttonsTop + kRowHeight + kMargin,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void RFormSheet::ShowPage(int page) {
    // OnCommand passes on any id from 200 to 299, which can lie beyond the last page, and a layout
    // may have no page at all; both are ignored.
    if (page < 0 || page >= static_cast<int>(m_layout.Pages().size()))
        return;
    m_currentPage = page;
    for (FieldSlot &slot : m_slots) {
        int show = slot.page == page ? SW_SHOW : SW_HIDE;
        for (HWND window : {slot.label, slot.control, slot.reference})
            if (window != nullptr)
                ::ShowWindow(window, show);
    }
    if (m_pageStale[static_cast<size_t>(page)]) {
        m_pageStale[static_cast<size_t>(page)] = false;
        Fill(page);
    }
}

int RFormSheet::PageOfField(const wchar_t *fieldName) const {
    for (const FieldSlot &slot : m_slots)
        if (slot.name.CompareNoCase(fieldName) == 0)
            return slot.page;
    return -1;
}

HWND RFormSheet::FieldControl(const wchar_t *fieldName) const {
    for (const FieldSlot &slot : m_slots)
        if (slot.name.CompareNoCase(fieldName) == 0)
            return slot.control;
    return nullptr;
}

CString RFormSheet::FieldText(const wchar_t *fieldName) const {
    for (const FieldSlot &slot : m_slots)
        if (slot.name.CompareNoCase(fieldName) == 0)
            return slot.choices && slot.limitToList ? ChosenText(slot.control)
                                                    : WindowText(slot.control);
    return CString();
}

// Asked of the record each time rather than kept in a flag, so the answer follows an action begun
// or ended outside the sheet.
BOOL RFormSheet::IsEditing() const { return m_record != nullptr && m_record->IsEditable(); }

// Overwrites what was typed on the pages it fills and clears their modified flags, so edits not
// yet applied there are lost.
void RFormSheet::Fill(int page) {
    for (FieldSlot &slot : m_slots) {
        if (page >= 0 && slot.page != page)
            continue;
        FillSlot(slot);
    }
    UpdateBeamAndButtons();
}

// Sets both the text of a control and whether it takes input. Input needs a record in an action, a
// kind of field a person types into, and a requiredness other than AD_LEAVE_ALONE. takesInput is
// assigned last in the try block, so a failed read leaves the control closed to typing.
void RFormSheet::FillSlot(FieldSlot &slot) {
    CString value;
    BOOL takesInput = FALSE;
    if (m_record != nullptr) {
        // A field the record type lost since the form was drawn shows nothing and takes nothing.
        try {
            AdFieldInfoPtr info = m_record->GetFieldValue(slot.name);
            if (slot.type == AD_FIELD_ATTACHMENTS) {
                CStringArray values;
                info->GetValue(values);
                for (INT_PTR i = 0; i < values.GetSize(); ++i)
                    value += (i ? L"\n" : L"") + AttachmentLine(values[i]);
            } else {
                value = info->GetValue();
            }
            takesInput = m_record->IsEditable() && !NeverTyped(slot.type) &&
                         info->GetRequiredness() != AD_LEAVE_ALONE;
        } catch (CException *failure) {
            failure->Delete();
        }
    }
    // Changing an edit's text sends EN_CHANGE to OnCommand before the call returns, so the flag
    // has to be up around the writes.
    m_filling = true;
    if (slot.choices) {
        LRESULT found = ::SendMessageW(slot.control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(value.GetString()));
        // A value missing from a list-only drop-down selects entry 0, the empty one MakeControls
        // adds first. The record keeps its value all the same, since an unmodified slot is not
        // written back. A drop-down that takes any text shows such a value in its edit part.
        if (slot.limitToList) {
            ::SendMessageW(slot.control, CB_SETCURSEL, found == CB_ERR ? 0 : found, 0);
        } else {
            ::SendMessageW(slot.control, CB_SETCURSEL, found == CB_ERR ? -1 : found, 0);
            ::SetWindowTextW(slot.control, value);
        }
        ::EnableWindow(slot.control, takesInput);
    } else {
        ::SetWindowTextW(slot.control, slot.multiLine ? ToControlLines(value) : value);
        ::SendMessageW(slot.control, EM_SETREADONLY, !takesInput, 0);
    }
    // Follows the value, not the edit state: a reference can be opened while the record is only
    // being read.
    if (slot.reference != nullptr)
        ::EnableWindow(slot.reference, !value.IsEmpty());
    slot.modified = false;
    m_filling = false;
}

void RFormSheet::UpdateBeamAndButtons() {
    CString beam;
    if (m_record != nullptr) {
        try {
            beam = m_record->GetDisplayName();
            if (m_entityDef->IsType(AD_STATE_BASED_TYPE)) {
                CString state = m_record->LookupStateName();
                if (!state.IsEmpty())
                    beam += L"  " + state;
            }
        } catch (CException *failure) {
            failure->Delete();
        }
    }
    ::SetWindowTextW(m_beam, beam);
    BOOL editing = IsEditing();
    // Close is left out, so the sheet can be closed whether or not an edit is under way.
    for (int id : {RFORM_IDC_SAVE, RFORM_IDC_APPLY, RFORM_IDC_REVERT})
        ::EnableWindow(::GetDlgItem(GetSafeHwnd(), id), editing);
}

// The beam is made with CreateWindowExW and has no CWnd of its own, so FromHandle gives a
// temporary object that MFC later frees; fetch it for each use and do not store it.
CWnd *RFormSheet::BeamWnd() { return m_beam != nullptr ? CWnd::FromHandle(m_beam) : nullptr; }

void RFormSheet::EnableBeamEdit(int enable) {
    m_beamEdit = enable != 0;
    ::EnableWindow(m_beam, m_beamEdit);
}

void RFormSheet::SetupPageFont() {
    SetupDefaultLogFont(m_pageFont);
    m_font.DeleteObject();
    if (!m_font.CreateFontIndirect(&m_pageFont))
        return;
    // The controls only borrow the font handle, so m_font has to live as long as they use it.
    SendMessageToDescendants(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_font)),
                             TRUE);
}

void RFormSheet::SetEntityModified(int modified) {
    m_entityModified = modified != 0;
    // The two directions differ: 1 raises only the sheet's own flag and gives a save nothing more
    // to write, while 0 also clears the slots' flags, so ApplyEdits skips what was typed before.
    if (!m_entityModified)
        for (FieldSlot &slot : m_slots)
            slot.modified = false;
}

BOOL RFormSheet::IsEntityModified() const {
    // Covers values already set into the record: ApplyEdits clears a slot's flag once its value is
    // accepted, yet nothing is saved until the commit succeeds.
    if (m_entityModified)
        return TRUE;
    return std::any_of(m_slots.begin(), m_slots.end(),
                       [](const FieldSlot &slot) { return slot.modified; });
}

void RFormSheet::RefreshCurrentPageOnly() {
    // With page 1 of three shown, the flags become true, false, true; ShowPage reads pages 0 and 2
    // when they are next opened.
    for (size_t p = 0; p < m_pageStale.size(); ++p)
        m_pageStale[p] = static_cast<int>(p) != m_currentPage;
    Fill(m_currentPage);
}

void RFormSheet::ShowRecord(AdEntity *record) {
    // The same record shown again while the person edits it keeps what they typed.
    if (record != nullptr && record == m_record.get() && IsEditing() && IsEntityModified()) {
        UpdateBeamAndButtons();
        return;
    }
    m_record = AdEntityPtr(record);
    m_entityModified = false;
    std::fill(m_pageStale.begin(), m_pageStale.end(), false);
    Fill(-1);
}

// A null `record` means the one already shown. A record already in an action is taken as it is;
// one that is not goes through its first legal action of the modify kind. Either way the controls
// are filled again, which drops typing not yet applied.
int RFormSheet::StartEdit(AdEntity *record) {
    if (record != nullptr && record != m_record.get())
        ShowRecord(record);
    if (m_record == nullptr)
        return 0;
    if (!m_record->IsEditable()) {
        AdEntityPtr shown = m_record;
        BOOL started = Shown([&] {
            AdActionDef *modify = nullptr;
            AdActionDefSetPtr legal = GetLegalActionDefs(m_session, shown);
            for (int i = 0; legal != nullptr && i < legal->GetLength() && modify == nullptr; ++i)
                if (legal->GetItem(i)->GetType() == AD_ACTION_KIND_MODIFY)
                    modify = legal->GetItem(i);
            if (modify == nullptr) {
                CString text;
                text.Format(LoadText(kNoModifyAction), shown->GetDisplayName().GetString());
                ShowRefusal(text);
                return;
            }
            EditEntity(m_session, shown, modify);
        });
        // Both tests are needed: without a modify action the body returns normally after its
        // message, so `started` is TRUE although the record is not editable.
        if (!started || !m_record->IsEditable()) {
            Fill(-1);
            return 0;
        }
    }
    m_entityModified = false;
    Fill(-1);
    return 1;
}

BOOL RFormSheet::ApplyEdits() {
    // Goes in layout order and stops at the first refusal. If A, B and C were changed and B is
    // refused, A is in the record with its flag cleared, B and C stay modified, and the next save
    // resumes with B.
    for (FieldSlot &slot : m_slots) {
        if (!slot.modified)
            continue;
        CString value;
        if (slot.choices && slot.limitToList) {
            value = ChosenText(slot.control);
        } else {
            value = WindowText(slot.control);
            if (slot.multiLine)
                value = ToRecordLines(value);
        }
        CString refusal;
        if (!Shown([&] { refusal = m_record->SetFieldValue(slot.name, value); }))
            return FALSE;
        if (!refusal.IsEmpty()) {
            // The page is shown first so that the person sees the field the message is about. The
            // focus is set after the box has closed, since the box takes it while open.
            ShowPage(slot.page);
            ShowRefusal(refusal);
            ::SetFocus(slot.control);
            return FALSE;
        }
        slot.modified = false;
        m_entityModified = true;
    }
    return TRUE;
}

// Each step can refuse by an exception, shown by Shown, or by a returned text. Both end in 0
// before the refill below, so the controls still hold what was typed and the person can correct
// it.
int RFormSheet::OnSaveForm() {
    if (!IsEditing())
        return 0;
    if (!ApplyEdits())
        return 0;
    CString refusal;
    if (!Shown([&] { refusal = m_record->Commit(); }))
        return 0;
    if (!refusal.IsEmpty()) {
        ShowRefusal(refusal);
        return 0;
    }
    m_entityModified = false;
    // Reads the values back from the record and sets the controls and buttons to its state after
    // the commit.
    Fill(-1);
    return 1;
}

void RFormSheet::OnReverseForm() {
    if (m_record != nullptr && m_record->IsEditable())
        Shown([&] { m_record->Revert(); });
    // Reached even when the revert failed; the controls then show whatever the record holds.
    m_entityModified = false;
    std::fill(m_pageStale.begin(), m_pageStale.end(), false);
    Fill(-1);
}

int RFormSheet::Apply() {
    if (!IsEditing()) {
        Notify(kFormUnchanged, reinterpret_cast<LPARAM>(m_record.get()));
        return 0;
    }
    if (!OnSaveForm())
        return 0;
    CString status;
    status.Format(LoadText(kSavedStatus), m_record->GetDisplayName().GetString());
    // Notify sends and waits for the answer, so the text need only live until the call returns.
    Notify(kFormStatusText, reinterpret_cast<LPARAM>(status.GetString()));
    Notify(kFormSaved, reinterpret_cast<LPARAM>(m_record.get()));
    return 1;
}

void RFormSheet::CloseSheet() {
    // Asks whenever the record is in an action, even with nothing typed. Cancel or a refused save
    // leaves the sheet open, and the parent hears nothing of a close.
    if (IsEditing()) {
        CString question;
        question.Format(LoadText(kAskSaveChanges), m_record->GetDisplayName().GetString());
        int answer = AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES && !OnSaveForm())
            return;
        if (answer == IDNO)
            OnReverseForm();
    }
    // The window is not destroyed here. The parent may do that while it handles this message,
    // which deletes the sheet, so no member may be touched afterwards.
    Notify(kFormClosed, reinterpret_cast<LPARAM>(m_record.get()));
}

void RFormSheet::OpenReference(size_t index) {
    if (index >= m_slots.size() || m_record == nullptr)
        return;
    const FieldSlot &slot = m_slots[index];
    CString target;
    CString recordId;
    Shown([&] {
        target = m_record->GetFieldReferencedEntityDefName(slot.name);
        recordId = m_record->GetFieldValue(slot.name)->GetValue();
    });
    // Also the way out when a read above failed: recordId is assigned last and is then still
    // empty.
    if (recordId.IsEmpty())
        return;
    RFormReference reference{target.GetString(), recordId.GetString()};
    Notify(kFormOpenReference, reinterpret_cast<LPARAM>(&reference));
}

LRESULT RFormSheet::Notify(WPARAM code, LPARAM data) {
    CWnd *parent = GetParent();
    if (m_viewGone || parent == nullptr)
        return 0;
    return parent->SendMessage(kFormMsg, code, data);
}

BOOL RFormSheet::SetButtonCaption(const RFormButtonCaption *caption) {
    // Only the Revert button can be renamed; another button number or a missing caption gives
    // FALSE.
    if (caption == nullptr || caption->caption == nullptr || caption->button != kRevertButton)
        return FALSE;
    ::SetWindowTextW(::GetDlgItem(GetSafeHwnd(), RFORM_IDC_REVERT), caption->caption);
    return TRUE;
}

LRESULT RFormSheet::OnFormCmd(WPARAM code, LPARAM data) {
    auto *record = reinterpret_cast<AdEntity *>(data);
    switch (code) {
    case kFormShow:
        ShowRecord(record);
        return 1;
    case kFormViewDestroyed:
        // The flag is not taken back, so from here on Notify drops every message. With no record,
        // Fill(-1) then empties the controls and disables Save, Apply and Revert.
        m_viewGone = true;
        m_record = nullptr;
        Fill(-1);
        return 1;
    case kFormStartEdit:
        return StartEdit(record);
    case kFormSetCaption:
        return SetButtonCaption(reinterpret_cast<const RFormButtonCaption *>(data));
    case kFormApply:
        return Apply();
    default:
        return 0;
    }
}

BOOL RFormSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    UINT notice = HIWORD(wParam);
    // Labels have even ids and controls odd ones, so the low bit picks out the controls. Id 1005
    // gives (1005 - 1001) / 2 = slot 2.
    if (id >= RFORM_IDC_FIRST_CONTROL && id < RFORM_IDC_FIRST_REFERENCE && (id & 1)) {
        size_t index = static_cast<size_t>(id - RFORM_IDC_FIRST_CONTROL) / 2;
        // Notes only that something changed; ApplyEdits reads the text later. A drop-down sends
        // CBN_SELCHANGE before its edit part shows the new entry, so reading it here would give
        // the old text.
        bool changed = notice == EN_CHANGE || notice == CBN_SELCHANGE || notice == CBN_EDITCHANGE;
        if (changed && !m_filling && index < m_slots.size())
            m_slots[index].modified = true;
        return TRUE;
    }
    if (notice != BN_CLICKED)
        return CWnd::OnCommand(wParam, lParam);
    if (id >= RFORM_IDC_FIRST_PAGE && id < RFORM_IDC_FIRST_PAGE + 100) {
        ShowPage(id - RFORM_IDC_FIRST_PAGE);
        return TRUE;
    }
    // There is no upper bound here; OpenReference ignores an index beyond the slots.
    if (id >= RFORM_IDC_FIRST_REFERENCE) {
        OpenReference(static_cast<size_t>(id - RFORM_IDC_FIRST_REFERENCE));
        return TRUE;
    }
    switch (id) {
    // Both buttons do the same: they save and report, and neither closes the sheet itself.
    case RFORM_IDC_SAVE:
    case RFORM_IDC_APPLY:
        Apply();
        return TRUE;
    case RFORM_IDC_REVERT:
        if (IsEditing()) {
            OnReverseForm();
            CString status;
            status.Format(LoadText(kRevertedStatus), m_record->GetDisplayName().GetString());
            Notify(kFormStatusText, reinterpret_cast<LPARAM>(status.GetString()));
            Notify(kFormReverted, reinterpret_cast<LPARAM>(m_record.get()));
        }
        return TRUE;
    case RFORM_IDC_CLOSE:
        CloseSheet();
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}
