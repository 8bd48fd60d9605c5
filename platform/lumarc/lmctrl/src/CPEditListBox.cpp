// The in-place editable list box (see CPEditListBox.h).
#include "CPEditListBox.h"

#include <memory>

// The edit a person types an entry's text into. Enter and Escape end it before the dialog sees
// them (a dialog would take them for OK and Cancel); losing the focus keeps what was typed.
class CPEditListBox::InPlaceEdit : public CEdit {
public:
    explicit InPlaceEdit(CPEditListBox &owner) : m_owner(owner) {}

    BOOL PreTranslateMessage(MSG *pMsg) override {
        if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd &&
            (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
            // EndEdit deletes this object, so nothing after the call may touch a member.
            m_owner.EndEdit(pMsg->wParam == VK_RETURN);
            return TRUE;
        }
        return CEdit::PreTranslateMessage(pMsg);
    }

protected:
    afx_msg void OnKillFocus(CWnd *pNewWnd) {
        CEdit::OnKillFocus(pNewWnd);
        // Destroying a focused edit brings this handler in again; EndEdit then finds no open edit
        // and returns at once.
        m_owner.EndEdit(TRUE);
    }
    afx_msg UINT OnGetDlgCode() { return CEdit::OnGetDlgCode() | DLGC_WANTALLKEYS; }
    DECLARE_MESSAGE_MAP()

private:
    CPEditListBox &m_owner;
};

BEGIN_MESSAGE_MAP(CPEditListBox::InPlaceEdit, CEdit)
ON_WM_KILLFOCUS()
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

IMPLEMENT_DYNAMIC(CPEditListBox, CListBox)

BEGIN_MESSAGE_MAP(CPEditListBox, CListBox)
ON_WM_LBUTTONDBLCLK()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPEditListBox::CPEditListBox(int features) : m_features(features) {}

// OnDestroy normally leaves m_edit null; the delete matters when the object goes while its window
// still exists, since the base destructor no longer reaches this class's OnDestroy.
CPEditListBox::~CPEditListBox() { delete m_edit; }

CEdit *CPEditListBox::GetInPlaceEdit() const { return m_edit; }

// The base refuses nothing and ignores the notifications. PreAdd and PreModify may rewrite the
// text, as EndEdit stores the string after the call, but must not empty it: the check for that has
// already run.
BOOL CPEditListBox::PreAdd(CString &) { return TRUE; }
void CPEditListBox::PostAdd(int) {}
void CPEditListBox::PostInsert(int) {}
BOOL CPEditListBox::PreDelete(int) { return TRUE; }
void CPEditListBox::PostDelete(int) {}
BOOL CPEditListBox::PreModify(int, CString &) { return TRUE; }
void CPEditListBox::PostModify(int) {}

BOOL CPEditListBox::PreTranslateMessage(MSG *pMsg) {
    // Keys of child windows pass through here too, so these tests keep a Delete typed into the
    // open edit from deleting an entry.
    if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd && m_edit == nullptr &&
        IsWindowEnabled()) {
        const int selected = GetCurSel();
        switch (pMsg->wParam) {
        case VK_INSERT:
            if (m_features & kAllowAdd) {
                BeginEdit(selected >= 0 ? selected : GetCount(), true);
                return TRUE;
            }
            break;
        // In an empty list GetCurSel and GetCount() - 1 are both -1; the selected >= 0 test leaves
        // that Down to the list box.
        case VK_DOWN:
            // Down from the last entry moves onto the new entry below it.
            if ((m_features & kAllowAdd) && selected >= 0 && selected == GetCount() - 1) {
                BeginEdit(GetCount(), true);
                return TRUE;
            }
            break;
        case VK_DELETE:
            if (m_features & kAllowDelete) {
                DeleteSelected();
                return TRUE;
            }
            break;
        case VK_F2:
            if (selected >= 0)
                BeginEdit(selected, false);
            return TRUE;
        default:
            break;
        }
    }
    return CListBox::PreTranslateMessage(pMsg);
}

void CPEditListBox::OnLButtonDblClk(UINT nFlags, CPoint point) {
    Default();
    if (m_edit != nullptr || !IsWindowEnabled())
        return;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        // The bottom edge is outside an entry: with three entries of height 16 from the top, y =
        // 47 hits entry 2 and y = 48 hits none, which starts a new one.
        CRect item;
        if (SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) !=
                LB_ERR &&
            item.PtInRect(point)) {
            if (m_editMode & kEditOnDoubleClick)
                BeginEdit(i, false);
            // A hit ends the search even when the edit mode opens nothing, so a double click on an
            // entry never adds one.
            return;
        }
    }
    // Below the last entry: a new one at the end.
    if (m_features & kAllowAdd)
        BeginEdit(count, true);
    (void)nFlags;
}

void CPEditListBox::OnDestroy() {
    EndEdit(FALSE);
    CListBox::OnDestroy();
}

// The callers make sure no edit is open, since m_edit is overwritten here. With three entries a
// new entry may take index 0 to 3, a change only 0 to 2.
BOOL CPEditListBox::BeginEdit(int index, bool newEntry) {
    const int count = GetCount();
    if (index < 0 || index > count || (!newEntry && index == count))
        return FALSE;
    const int height = static_cast<int>(SendMessage(LB_GETITEMHEIGHT, 0, 0));
    CRect client;
    GetClientRect(&client);
    CRect place(client.left, 0, client.right, height > 0 ? height : 16);
    if (index < count) {
        SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&place));
    } else if (count > 0) {
        CRect last;
        SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(count - 1),
                    reinterpret_cast<LPARAM>(&last));
        place = last;
        // One entry height further down: a last entry at 32 to 48 puts the edit at 48 to 64.
        place.OffsetRect(0, last.Height());
    }
    CString text;
    if (!newEntry)
        GetText(index, text);
    auto edit = std::make_unique<InPlaceEdit>(*this);
    if (!edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, place, this,
                      kInPlaceEditId))
        return FALSE;
    edit->SetWindowText(text);
    edit->SetSel(0, -1);
    // The members are set before SetFocus because the focus change sends messages at once, and a
    // handler that calls EndEdit must find them complete.
    m_edit = edit.release();
    m_editIndex = index;
    m_editIsNew = newEntry;
    m_edit->SetFocus();
    return TRUE;
}

BOOL CPEditListBox::EndEdit(BOOL accept) {
    if (m_edit == nullptr || m_ending)
        return FALSE;
    m_ending = true;
    CString text;
    m_edit->GetWindowText(text);
    std::unique_ptr<InPlaceEdit> edit(m_edit);
    m_edit = nullptr;
    // Destroying the edit takes its focus away; the edit is already forgotten, so that does not
    // end it a second time.
    if (::IsWindow(edit->m_hWnd))
        edit->DestroyWindow();
    edit.reset();
    m_ending = false;
    if (::IsWindow(m_hWnd) && GetFocus() != this)
        SetFocus();
    // The edit's state is copied and cleared before any Pre* or Post* call, so an override finds
    // no edit open.
    const int index = m_editIndex;
    const bool isNew = m_editIsNew;
    m_editIndex = -1;
    m_editIsNew = false;
    // An entry is never empty: an empty text adds nothing and keeps an entry's old text.
    if (!accept || text.IsEmpty() || !::IsWindow(m_hWnd))
        return FALSE;
    if (isNew) {
        if (!PreAdd(text))
            return FALSE;
        // The count is read again after PreAdd. With three entries, index 3 adds at the end, while
        // index 1 inserts and moves the old entry 1 to 2. PostAdd gets the index AddString
        // answered, which a sorted list may choose itself.
        if (index >= GetCount()) {
            const int added = AddString(text);
            if (added < 0)
                return FALSE;
            SetCurSel(added);
            PostAdd(added);
        } else {
            if (InsertString(index, text) < 0)
                return FALSE;
            SetCurSel(index);
            PostInsert(index);
        }
        return TRUE;
    }
    if (index >= GetCount())
        return FALSE;
    CString old;
    GetText(index, old);
    // An unchanged text answers FALSE without asking PreModify.
    if (old == text || !PreModify(index, text))
        return FALSE;
    // A list box has no call to change an entry's text, so the entry is deleted and inserted
    // again. That loses its item data and the selection, hence both are put back before
    // PostModify.
    const DWORD_PTR data = GetItemData(index);
    DeleteString(static_cast<UINT>(index));
    InsertString(index, text);
    SetItemData(index, data);
    SetCurSel(index);
    PostModify(index);
    return TRUE;
}

BOOL CPEditListBox::DeleteSelected() {
    const int selected = GetCurSel();
    if (selected < 0 || !PreDelete(selected))
        return FALSE;
    if (DeleteString(static_cast<UINT>(selected)) < 0)
        return FALSE;
    const int count = GetCount();
    // The selection stays at the same position, or moves to the new last entry: of three, deleting
    // 0 selects the old 1, deleting 2 selects 1.
    if (count > 0)
        SetCurSel(selected < count ? selected : count - 1);
    PostDelete(selected);
    return TRUE;
}
