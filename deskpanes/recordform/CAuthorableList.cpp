// The named-list dialog's editable list box (see CAuthorableList.h).
#include "CAuthorableList.h"

namespace {

CString EntryText(const CListBox &list, int index) {
    CString text;
    list.GetText(index, text);
    return text;
}

} // namespace

void CAuthorableList::PostAdd(int index) {
    if (m_members != nullptr)
        m_members->Add(EntryText(*this, index));
}

// The new entry is already in the box at this index, so its text is read back from there;
// inserting at the same index moves the later members up one.
void CAuthorableList::PostInsert(int index) {
    if (m_members != nullptr)
        m_members->InsertAt(index, EntryText(*this, index));
}

// An index outside the array, or one into an empty array, is ignored here, whereas PostModify
// throws for it.
void CAuthorableList::PostDelete(int index) {
    if (m_members != nullptr && m_members->GetSize() > 0 && index >= 0 &&
        index < m_members->GetSize())
        m_members->RemoveAt(index);
}

void CAuthorableList::PostModify(int index) {
    if (m_members == nullptr)
        return;
    if (index < 0 || index >= m_members->GetSize())
        AfxThrowInvalidArgException();
    m_members->SetAt(index, EntryText(*this, index));
}
